// The keys the game keeps in the preference store between runs, and the rules that read and
// write them where more than one screen shares a rule.
#pragma once

#include <string>

namespace br {

class SceneObject;
class Toggle;
template <class T>
class Ref;

namespace PrefKeys {
/// Best single-player score (integer).
inline constexpr const char* kHighScore = "HS";
/// Name typed for the best score (text).
inline constexpr const char* kHighScoreName = "HSName";
/// Highest level index recorded (integer); the top of the start-level choice.
inline constexpr const char* kHighestLevel = "HLVL";
/// Level index the next single-player game starts at (integer).
inline constexpr const char* kStartLevel = "StartLvl";
/// Music choice: 0 on, 1 off (integer).
inline constexpr const char* kMusic = "Music";
/// 0 shows the introduction and hints, 1 does not (integer).
inline constexpr const char* kInstructions = "Instructions";
/// 0 shakes the picture when something explodes, 1 keeps it still (integer; absent shakes).
inline constexpr const char* kScreenShake = "ScreenShake";
}  // namespace PrefKeys

/// The largest level index a stored key may hold (far beyond any level list).
inline constexpr int kMaxLevelIndex = 100000;

/// Scores are shown with at least five digits: 7 shows as "00007", 123456 as "123456".
std::string FormatScore(int score);

/// The highest-level rule at the end of a game: moves "HLVL" up only in jumps of more than
/// `saveInterval` levels (first game: 0 or 5), then sets "StartLvl" to it.
void RecordLevelReached(int currentLevel, int saveInterval);

/// Start-level slider maximum for the options: "HLVL", or 1 before any game has ended.
int StartLevelChoiceMaximum();

/// The first toggle under the panel's children, in child order, hidden ones included; null for no
/// panel or no toggle.
Toggle* FirstToggle(const Ref<SceneObject>& panel);

/// An options panel's first toggle means "show the instructions": it shows on for "Instructions"
/// 0 (an absent key reads 0), and saves 0 when on, 1 when off. A panel without one does nothing.
void ShowInstructionsChoice(const Ref<SceneObject>& optionsPanel);
void SaveInstructionsChoice(const Ref<SceneObject>& optionsPanel);

}  // namespace br
