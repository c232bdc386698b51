// The single-player game: lives, score and best score, the balls in play, the level sequence,
// the four ways a level ends, the end of the game with its stored records, advertisements and
// the theme music. Everything else in the game scene reaches it through `Instance`; the play
// objects below it, through the `GameRules` it implements.
#pragma once

#include <vector>

#include "game/checkpoint.h"
#include "game/level.h"
#include "platform/ads.h"
#include "platform/scene.h"
#include "platform/time.h"
#include "play/game_rules.h"

namespace br {

class Label;
class TextInput;
namespace test {
struct GameSetup;
}

class GameManager : public GameRules, public AdsInitListener, public AdLoadListener, public AdShowListener {
 public:
  /// The live manager; empty outside the game scene.
  static Ref<GameManager> Instance;

  // Also scene data, declared with the play objects' view of the game (GameRules): `mainCam`,
  // `Paddle`, the templates `collectible` and `Bullet`.

  bool IsPlaying() const override { return isPlaying_; }
  bool isShooting() const override { return isShooting_; }
  int BallInstances() const override { return ballInstances_; }
  int MaxLives = 3;
  /// Lives left, the one in use included.
  int CurrentLives() const { return currentLives_; }
  Ref<Label> scoreField;
  Ref<Label> highScoreField;
  Ref<TextInput> highScoreName;
  /// Template of one life icon.
  Ref<SceneObject> lifePrefab;
  /// The ordered level list (templates); index 0 is the first level.
  std::vector<Ref<SceneObject>> Level;
  /// Carries the limit line's `LevelLimitScript`.
  Ref<SceneObject> levelLimiter;
  /// Panels: try again, game over, high-score entry, instructions.
  Ref<SceneObject> startAgain;
  Ref<SceneObject> gameOver;
  Ref<SceneObject> HSPanel;
  Ref<SceneObject> intro;
  /// Index into `Level` of the level in play.
  int currentLevel = 0;
  /// Advertising identifier (configuration), also the ad unit.
  std::string gameId;
  bool testMode = false;
  /// How far a game must pass the stored highest level before it is rewritten.
  static constexpr int saveInterval = 5;
  /// Container whose children are the life icons.
  Ref<SceneObject> lifeCounterDisplay;
  /// How many life icons the HUD has room for; with more spare lives only the first icon shows,
  /// followed by `lifeCount` ("×N"). 0: every icon shows.
  int lifeIconRoom = 0;
  Ref<Label> lifeCount;
  /// The running score: 0 when the scene starts, only ever added to.
  int Score() const { return score_; }
  int highScore = 0;
  /// The game has ended: the game-over card is up, and nothing takes a life or ends it again.
  bool IsOver() const { return over_; }
  /// Raised once, when the game ends (after the game-over card is shown).
  Event<> gameEnded;
  /// This game went on from the stored checkpoint (the opening menu's "Continue").
  bool Continued() const { return continued_; }
  /// Stores the game, left unfinished, as the checkpoint to continue from: the level in play with
  /// the score, lives and lasting effects it began with (between two levels, or at the try-again
  /// stop, the level to come with what it will begin with). A game that is over keeps none.
  void KeepCheckpoint();

  void OnCreate() override;
  void OnBegin() override;
  void OnFrame() override;
  void OnDestroy() override;
  void OnQuit() override;

  // What the play objects and the cat rescue report (GameRules says what each means). The five
  // figures above change only through these and the manager's own level outcomes.
  void AddScore(int points) override;
  void BallsLaunched() override;
  void BallHeld() override;
  void ExtraBallReleased() override;
  void ExtraBallLost() override;
  void LastBallLost() override;
  void LifeBonusCaught() override;
  void BombCaught() override;
  void GunsArmed() override;

  void InitLifeDisplay();
  void UpdateLife();
  void IncreaseLife();
  void UpdateScore() override;
  void CancelGuns() override;
  void ClearedLevel(br::Level* level);
  void LevelPlayerCollide(br::Level* level);
  void CatCrushed(br::Level* level);
  void EndGame();
  void SaveHighScore();
  void LoadLevel(int index);
  Routine LoadLevelAfter();
  static void DestroyLevels();
  static void DestroyBalls();
  void ShowAd();
  void LoadAd();

  /// Level kinds that raise hazard events (crusher, fire, ocean) add a subscriber here; each is
  /// called with every new level so it can hook `CatCrushed` to the hazard below it.
  using HazardSubscriber = std::function<void(SceneObject& level, GameManager& manager)>;
  static std::vector<HazardSubscriber>& HazardSubscribers();

  // Advertising listener callbacks: only failures are logged.
  void OnAdLoadFailed(std::string_view adUnitId, AdLoadError error, std::string_view message) override;
  void OnAdShowFailed(std::string_view adUnitId, AdShowError error, std::string_view message) override;

 private:
  /// Tests start from any figures through it (tests/support/game_setup.h).
  friend struct test::GameSetup;

  bool isPlaying_ = false;
  bool isShooting_ = false;
  int ballInstances_ = 0;
  int currentLives_ = 0;
  int score_ = 0;
  bool over_ = false;
  bool continued_ = false;
  // What the game continues from, and what the attempt in play began with.
  Checkpoint resume_, attempt_;

  void Init();
  /// Takes the levels of the set in play (platform/level_sets.h) in place of the scene's own list.
  void PlaySetInPlay();
  /// One life less, never below 0; the picture shakes with it.
  void TakeLife();
  void StopAllBalls();
  void CreateFirstBall();
  /// The reference-unit point of a UI object's pivot (the container and icons live in the UI).
  Vec2 UiPoint(SceneObject& obj) const;
  void PlaceLifeIcon(SceneObject& icon, Vec2 referencePoint) const;
  /// Shows the icons the HUD has room for and the count label for the rest; the container keeps
  /// one icon per spare life either way.
  void ShowLifeCount();
  void PublishReport() const;
  /// The game as it stands now, as a checkpoint.
  Checkpoint Figures() const;
  /// A continued game's balls and guns as its checkpoint had them.
  void ResumeEffects();
};

}  // namespace br
