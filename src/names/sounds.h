// The audio engine's names the game uses: events, the switch and its values, the states and their
// values, the real-time parameters. The sound bank (assets/audio/soundbank.json) defines each;
// tests check that it does.
#pragma once

namespace br {

namespace Sounds {
inline constexpr const char* kPlayThemes = "Play_Themes";
inline constexpr const char* kStopThemes = "Stop_Themes";
inline constexpr const char* kMusicStop = "Music_Stop";
inline constexpr const char* kMusicStart = "Music_Start";
inline constexpr const char* kStopAll = "Stop_All";
inline constexpr const char* kPlayCredit = "Play_Credit";
inline constexpr const char* kStopCredit = "Stop_Credit";
inline constexpr const char* kGameOver = "Game_Over";
inline constexpr const char* kPlayLoseBall = "Play_Lose_Ball";
inline constexpr const char* kPlayExplosion = "Play_Explosion";
/// The falling bonus's sound, and its end when the bonus is caught.
inline constexpr const char* kCollectItem = "Collect_Item";
inline constexpr const char* kStopCollect = "Stop_Collect";
inline constexpr const char* kPlayGainBonus = "Play_Gain_Bonus";
/// The paddle's motor.
inline constexpr const char* kMovePaddle = "Move_Paddle";
inline constexpr const char* kStopPaddle = "Stop_Paddle";
inline constexpr const char* kFireGun = "Fire_Gun";
inline constexpr const char* kBallHit = "Ball_Hit";
inline constexpr const char* kPlayCrusher = "Play_Crusher";
inline constexpr const char* kStopCrusher = "Stop_Crusher";
inline constexpr const char* kPlayCatSqueals = "Play_Cat_Squeals";
inline constexpr const char* kPlayCatSaved = "Play_Cat_Saved";
inline constexpr const char* kTryAgain = "Try_Again";
inline constexpr const char* kPlaySqueak = "Play_Squeak";
/// The clock of a descending level.
inline constexpr const char* kPlayTick = "Play_Tick";
inline constexpr const char* kPlayTock = "Play_Tock";

/// Every event above.
inline constexpr const char* kAll[] = {kPlayThemes,   kStopThemes,  kMusicStop,     kMusicStart,   kStopAll,
                                       kPlayCredit,   kStopCredit,  kGameOver,      kPlayLoseBall, kPlayExplosion,
                                       kCollectItem,  kStopCollect, kPlayGainBonus, kMovePaddle,   kStopPaddle,
                                       kFireGun,      kBallHit,     kPlayCrusher,   kStopCrusher,  kPlayCatSqueals,
                                       kPlayCatSaved, kTryAgain,    kPlaySqueak,    kPlayTick,     kPlayTock};
}  // namespace Sounds

namespace SoundSwitches {
/// Set on a bouncing object: what it bounced off.
inline constexpr const char* kMaterial = "Material";
inline constexpr const char* kAll[] = {kMaterial};
}  // namespace SoundSwitches

/// The values of the "Material" switch.
namespace Material {
inline constexpr const char* kPropeller = "Propeller";
inline constexpr const char* kWall = "Wall";
inline constexpr const char* kPaddle = "Paddle";
inline constexpr const char* kCogs = "Cogs";
inline constexpr const char* kBrick = "Brick";
inline constexpr const char* kAll[] = {kPropeller, kWall, kPaddle, kCogs, kBrick};
}  // namespace Material

namespace SoundStates {
/// Whether the balls are spiked.
inline constexpr const char* kBallState = "Ball_State";
/// The opening menu's mood.
inline constexpr const char* kGameState = "Game_State";
inline constexpr const char* kAll[] = {kBallState, kGameState};
}  // namespace SoundStates

/// The values of the "Ball_State" state.
namespace BallState {
inline constexpr const char* kRegular = "Regular";
inline constexpr const char* kSuper = "Super";
inline constexpr const char* kAll[] = {kRegular, kSuper};
}  // namespace BallState

/// The values of the "Game_State" state.
namespace GameState {
inline constexpr const char* kMellow = "Mellow";
inline constexpr const char* kAll[] = {kMellow};
}  // namespace GameState

namespace SoundParameters {
/// How fast a descending level's clock ticks.
inline constexpr const char* kTimerSpeed = "Timer_Speed";
/// How hard the paddle's motor runs.
inline constexpr const char* kMotorSpeed = "Motor_Speed";
inline constexpr const char* kAll[] = {kTimerSpeed, kMotorSpeed};
}  // namespace SoundParameters

}  // namespace br
