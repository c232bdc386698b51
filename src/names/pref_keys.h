// The keys the game keeps in the preference store between runs.
#pragma once

namespace br {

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
/// 0 opens "How to duel" before each match, 1 does not (integer; absent opens it: the first match
/// of an installation). The duel's own choice, apart from the single-player "Instructions".
inline constexpr const char* kDuelIntro = "DuelIntro";
/// 0 shakes the picture at the heavy blows (blasts, bombs, lost lives, the crusher), 1 keeps it
/// still (integer; absent shakes).
inline constexpr const char* kScreenShake = "ScreenShake";
/// How the mouse steers on a desktop: 0 the paddle follows the pointer and a click launches, 1
/// the mouse is a finger, held down on the pad to drag it (integer; absent follows).
inline constexpr const char* kMouseMode = "MouseMode";
/// The level set the player chose: its file stem in the data folder's levelsets/ (text); absent
/// or empty plays the shipped set.
inline constexpr const char* kLevelSet = "LevelSet";
/// Every other set keeps its best score, its name, highest level and start level under the same
/// keys as the shipped set, after this and its stem: "Set.Rooftops.HS".
inline constexpr const char* kSetRecordsPrefix = "Set.";
}  // namespace PrefKeys

}  // namespace br
