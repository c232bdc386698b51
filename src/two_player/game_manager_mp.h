// The two-player duel on one screen: one record per player and per ball, the first balls, both
// life displays and score labels, both levels, the bricks added to a player's level when the
// opponent breaks bricks, the end of the match with its winner, music and advertisements.
#pragma once

#include <string>
#include <vector>

#include "platform/ads.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/time.h"

namespace br {

class Label;
class Camera;
class LevelMP;

/// One player: the paddle, lives, life icons, score and the bricks counted toward the next
/// brick added to the opponent.
struct PlayerStore {
  Ref<SceneObject> Player;
  int CurrentLives = 0;
  Ref<SceneObject> LifeCounter;
  int Score = 0;
  Ref<Label> ScoreField;
  int BrickCounter = 0;
};

/// One ball and the paddle that owns it.
struct BallStore {
  Ref<SceneObject> Paddle;
  Ref<SceneObject> Ball;
};

class GameManagerMP : public Behaviour, public AdsInitListener, public AdLoadListener, public AdShowListener {
 public:
  /// The live manager; empty outside the duel.
  static Ref<GameManagerMP> Instance;

  /// Icons of added bricks: ghost, shrink, bomb, add-bricks, double.
  std::vector<Sprite> sprites;
  /// While true a sticky ball does not stick (nothing in the duel sets it).
  bool isShooting = false;
  int MaxLives = 3;
  Ref<Label> scoreField;
  Ref<Label> scoreFieldTop;
  Ref<Camera> mainCam;
  /// The two paddles; the order of `currentLives`.
  std::vector<Ref<SceneObject>> Paddles;
  Ref<SceneObject> lifePrefab;
  /// Falling bombs of the bottom and of the top player's level.
  Ref<SceneObject> collectible;
  Ref<SceneObject> collectibleTop;
  /// Level templates per index: the bottom player's and the top player's.
  std::vector<Ref<SceneObject>> Level;
  std::vector<Ref<SceneObject>> LevelTop;
  /// The two limit lines (each with `LevelMPLimit`).
  Ref<SceneObject> levelLimiter;
  Ref<SceneObject> levelLimiterTop;
  Ref<SceneObject> gameOver;
  /// The level pair a match plays.
  int currentLevel = 0;
  std::string gameId;
  bool testMode = false;
  /// Every ball of the match with its owner, in order of creation.
  std::vector<BallStore> selectedBalls;
  /// One record per paddle, in the order of `Paddles`.
  std::vector<PlayerStore> currentLives;
  Ref<SceneObject> ballPrefab;
  /// The brick `AddBrick` adds; it has a child "icon" with a sprite.
  Ref<SceneObject> BrickPrefab;
  /// Game-over card: both scores and the winner.
  Ref<Label> p1Score;
  Ref<Label> p2Score;
  Ref<Label> winner;
  /// The same winner text in the top player's half of the card, which reads from their end
  /// (optional).
  Ref<Label> winnerTop;
  Ref<SceneObject> lifeCounterDisplay;
  Ref<SceneObject> lifeCounterTopDisplay;

  void OnCreate() override;
  void OnBegin() override;
  void OnDestroy() override;
  void Validate(const std::function<void(std::string_view, std::string_view)>& fail) const override;

  void InitLifeDisplay();
  /// Shows `score` in the player's label (at least five digits); does not store it.
  void UpdateScore(SceneObject* player, int score);
  /// Adds one brick of a random kind to the level of the player who is not `player`.
  void AddBrick(SceneObject* player);
  void ClearedLevel(LevelMP* level);
  void EndGame();
  void ShowAd();
  void LoadAd();
  void UpdateLife(PlayerStore& record);
  void IncreaseLife(PlayerStore& record);
  static void DestroyLevels();

  /// The paddle's name marks the top player.
  static bool IsTop(const SceneObject* paddle);
  /// The first record of this paddle (by identity), or null.
  PlayerStore* RecordOf(const SceneObject* paddle);
  /// The first record whose paddle has this name, or null.
  PlayerStore* RecordNamed(const std::string& name);
  /// The first ball record of this ball, or null.
  BallStore* BallRecordOf(const SceneObject* ball);

  void OnAdLoadFailed(std::string_view adUnitId, AdLoadError error, std::string_view message) override;
  void OnAdShowFailed(std::string_view adUnitId, AdShowError error, std::string_view message) override;

 private:
  void Init();
  void LoadLevel(int index);
  void LevelPlayerCollide(LevelMP* level);
  void DestroyBalls();
  Routine LoadLevelAfter();
  void PublishReport() const;
  bool ended_ = false;  // this match has been counted in the run report
};

}  // namespace br
