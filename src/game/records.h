// The rules that read and write the game's stored preferences (their keys: names/pref_keys.h)
// where more than one screen shares a rule.
#pragma once

#include <string>

#include "names/pref_keys.h"

namespace br {

class SceneObject;
class Toggle;
template <class T>
class Ref;

/// The largest level index a stored key may hold (far beyond any level list).
inline constexpr int kMaxLevelIndex = 100000;

/// The records of the set in play: the best score ("HS"), its name ("HSName"), the highest level
/// ("HLVL") and the start level ("StartLvl"). The shipped set keeps them under those keys, as the
/// game always has; any other set under "Set.<stem>." and the same key, so no set's records touch
/// another's; a level tried from the editor keeps none (they read as absent and writes are
/// dropped).
namespace SetRecords {
/// The key the set in play keeps `key` under; empty when it keeps none.
std::string KeyFor(const char* key);
/// The key the kept set of this file stem keeps `key` under (`key` itself for an empty stem, the
/// shipped set).
std::string KeyOf(const std::string& stem, const char* key);
bool Has(const char* key);
/// 0 when absent.
int GetInt(const char* key);
void SetInt(const char* key, int value);
void SetString(const char* key, const std::string& value);
}  // namespace SetRecords

/// Scores are shown with at least five digits: 7 shows as "00007", 123456 as "123456".
std::string FormatScore(int score);

/// The highest-level rule at the end of a game: moves "HLVL" up only in jumps of more than
/// `saveInterval` levels (first game: 0 or 5), then sets "StartLvl" to it, the level the next game
/// starts at: level 0 when "HLVL" lies outside the `levelCount` levels of the list, as the next game
/// would start there anyway.
void RecordLevelReached(int currentLevel, int saveInterval, int levelCount);

/// Start-level slider maximum for the options: "HLVL", or 1 before any game has ended.
int StartLevelChoiceMaximum();

/// The first toggle under the panel's children, in child order, hidden ones included; null for no
/// panel or no toggle.
Toggle* FirstToggle(const Ref<SceneObject>& panel);

/// An options panel's first toggle means "show the instructions": it shows on for `key` 0 (an
/// absent key reads 0), and saves 0 when on, 1 when off. A panel without one does nothing. The
/// single-player game's key is "Instructions"; the duel keeps its own ("DuelIntro").
void ShowInstructionsChoice(const Ref<SceneObject>& optionsPanel, const char* key = PrefKeys::kInstructions);
void SaveInstructionsChoice(const Ref<SceneObject>& optionsPanel, const char* key = PrefKeys::kInstructions);

}  // namespace br
