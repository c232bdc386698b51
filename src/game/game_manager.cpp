#include "game/game_manager.h"

#include <algorithm>
#include <cmath>

#include "game/level_set_library.h"
#include "game/records.h"
#include "names/level_sets.h"
#include "names/animator_params.h"
#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/report.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"
#include "play/screen_shake.h"

namespace br {

Ref<GameManager> GameManager::Instance;

// ---- Start ------------------------------------------------------------------------------------

void GameManager::OnCreate() {
  gameId = ConfigValue("ads.gameId");
  if (Instance && Instance.Get() != this) {
    Destroy(&Object());
  } else {
    Instance = this;
    GameRules::Instance = this;
  }
  Init();
}

void GameManager::Init() {
  Audio::Post(Sounds::kMusicStop, &Object());
  Audio::Post(Sounds::kStopThemes, &Object());
  PlaySetInPlay();
  if (SetRecords::Has(PrefKeys::kHighScore)) highScore = SetRecords::GetInt(PrefKeys::kHighScore);
  if (SetRecords::Has(PrefKeys::kStartLevel)) currentLevel = SetRecords::GetInt(PrefKeys::kStartLevel);
  // A run may start at a chosen level (`--level N`) without touching the stored start level.
  std::string forced = ConfigValue("game.level");
  if (!forced.empty()) currentLevel = std::atoi(forced.c_str());
  if (currentLevel < 0 || currentLevel >= static_cast<int>(Level.size())) {
    Log("Stored start level " + std::to_string(currentLevel) + " is outside the " + std::to_string(Level.size()) +
        " levels; starting at level 0");
    currentLevel = 0;
    // What is stored is the level used, so the next start finds a level of the list.
    if (forced.empty()) Prefs::SetInt(PrefKeys::kStartLevel, currentLevel);
  }
  ballInstances_ = 0;
  currentLives_ = MaxLives;
  if (TakeContinueRequest()) {
    if (std::optional<Checkpoint> c = ReadCheckpointOfThisSet(); c && c->level < static_cast<int>(Level.size())) {
      continued_ = true;
      resume_ = *c;
      currentLevel = c->level;
      score_ = c->score;
      currentLives_ = c->lives;
    } else if (c) {
      // A checkpoint of another level list: no game of this one goes on from it.
      Log("Checkpoint: level " + std::to_string(c->level) + " is outside the " + std::to_string(Level.size()) +
          " levels; removed, and a new game starts instead");
      RemoveCheckpoint();
    }
  }
  if (levelLimiter)
    if (auto* limit = levelLimiter->Get<LevelLimitScript>())
      limit->levelCollide.Subscribe(this, &GameManager::LevelPlayerCollide);
}

void GameManager::PlaySetInPlay() {
  // The scene's own list is the shipped set; any other set's levels take its place.
  LevelSetLibrary::PlayStoredChoice();
  const SetInPlay& play = LevelSets::InPlay();
  if (play.set.Empty()) return;
  try {
    std::vector<SceneObject*> levels = LevelSets::BuildLevels(play.set);
    Level.assign(levels.begin(), levels.end());
  } catch (const LevelSetError& e) {
    // Read and checked when it was chosen; only data changed under the running game gets here.
    Log(std::string("Level sets: ") + e.what() + "; playing " + LevelSetNames::kShipped);
    LevelSets::Play(SetInPlay{LevelSet(), true, play.homeScene, true});
  }
}

void GameManager::OnBegin() {
  Ads::Initialize(gameId, testMode, this);
  InitLifeDisplay();
  if (highScoreField) highScoreField->SetText(FormatScore(highScore));
  LoadLevel(currentLevel);
  CreateFirstBall();
  if (continued_) ResumeEffects();
  attempt_ = Figures();  // the first attempt begins with the balls just made
  if (Prefs::GetInt(PrefKeys::kMusic) == 0) {
    try {
      Audio::Post(Sounds::kPlayThemes, &Object());
    } catch (...) {
    }
  }
  if ((!Prefs::HasKey(PrefKeys::kInstructions) || Prefs::GetInt(PrefKeys::kInstructions) == 0) && currentLevel <= 0 &&
      intro)
    intro->SetActive(true);
  UpdateScore();
}

void GameManager::CreateFirstBall() {
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (!paddle || !paddle->ballPrefab || !Paddle) return;
  Vec2 p = Paddle->transform.Position();
  SceneObject& ball = Spawn(*paddle->ballPrefab, Vec2{p.x, p.y + 0.2f}, 0);
  paddle->selectedBall = &ball;
  if (auto* b = ball.Get<BallBehaviour>()) b->player = Paddle;
  if (auto* clamp = ball.Get<ClampToScreen>()) clamp->mainCam = mainCam;
  ballInstances_ += 1;
}

void GameManager::OnFrame() {
  PublishReport();
}

void GameManager::PublishReport() const {
  // Another set's run says which set it played; the shipped set's report is as it always was.
  if (!LevelSetLibrary::PlayingShipped()) {
    Report::Set("levelset", LevelSetLibrary::PlayingName());
    Report::Add("lives_lost", 0);
  }
  Report::Set("score", int64_t{score_});
  Report::Set("level", int64_t{currentLevel});
  Report::Set("lives", int64_t{currentLives_});
  Report::Add("levels_cleared", 0);
  Report::Add("games_over", 0);
}

void GameManager::OnDestroy() {
  Audio::Post(Sounds::kStopThemes, &Object());
  if (Instance.Get() == this) {
    Instance = nullptr;
    GameRules::Instance = nullptr;
  }
}

void GameManager::OnQuit() {
  SetRecords::SetInt(PrefKeys::kHighScore, highScore);
  // The window closed or the game was quit mid-game: it can be continued.
  KeepCheckpoint();
}

// ---- Lives and score --------------------------------------------------------------------------

Vec2 GameManager::UiPoint(SceneObject& obj) const {
  UiRect* rect = obj.Get<UiRect>();
  if (!rect) return obj.transform.Position();
  Rect r = rect->ReferenceRect();
  // The pivot is a fraction of the size: a rectangle starting at (100, 50), 200 by 40, with pivot
  // (0.5, 0.5) gives (200, 70).
  return r.min + Vec2{r.Size().x * rect->pivot.x, r.Size().y * rect->pivot.y};
}

void GameManager::PlaceLifeIcon(SceneObject& icon, Vec2 point) const {
  UiRect* rect = icon.Get<UiRect>();
  if (!rect) {
    icon.transform.SetPosition(point);
    return;
  }
  // The icon's pivot goes to the point: position is measured from the anchor in the parent.
  Rect parent = rect->ParentRect() ? rect->ParentRect()->ReferenceRect() : Rect{{0, 0}, kUiReference};
  Vec2 anchorPoint = parent.min + Vec2{parent.Size().x * rect->anchor.x, parent.Size().y * rect->anchor.y};
  // For a 400 by 100 parent at the origin and an anchor of (0.5, 0.5), the anchor point is (200,
  // 50), so the point (244, 50) is stored as (44, 0).
  rect->SetAnchoredPosition(point - anchorPoint);
}

void GameManager::InitLifeDisplay() {
  if (!lifeCounterDisplay || !lifePrefab) return;
  SceneObject& box = *lifeCounterDisplay;
  if (box.ChildCount() > 0) {
    std::vector<SceneObject*> icons;
    box.ForEachInTree([&](SceneObject& o) {
      if (o.Name().find(NameParts::kLifeIcon) != std::string::npos) icons.push_back(&o);
    });
    for (SceneObject* icon : icons) Destroy(icon);
  }
  Vec2 d = UiPoint(box);
  float previousX = d.x;
  for (int k = 1; k <= currentLives_ - 1; ++k) {
    SceneObject& icon = Spawn(*lifePrefab, &box.transform);
    float x = d.x + previousX + 44;
    PlaceLifeIcon(icon, {x, d.y});
    previousX = x;
  }
  ShowLifeCount();
}

// Changes the icons only. Neither this nor IncreaseLife touches CurrentLives, so the caller has to
// keep that count in step.
void GameManager::UpdateLife() {
  if (!lifeCounterDisplay || lifeCounterDisplay->ChildCount() == 0) return;
  Destroy(lifeCounterDisplay->Child(lifeCounterDisplay->ChildCount() - 1));
  ShowLifeCount();
}

void GameManager::IncreaseLife() {
  if (!lifeCounterDisplay || !lifePrefab || lifeCounterDisplay->ChildCount() == 0) return;
  Vec2 d = UiPoint(*lifeCounterDisplay);
  SceneObject& icon = Spawn(*lifePrefab, &lifeCounterDisplay->transform);
  PlaceLifeIcon(icon, {d.x + 32, d.y});
  ShowLifeCount();
}

void GameManager::ShowLifeCount() {
  if (!lifeCounterDisplay) return;
  // Callers may have destroyed icons just before this, and those can still be listed as children;
  // counting them would make the number too high.
  std::vector<SceneObject*> icons;
  for (int i = 0; i < lifeCounterDisplay->ChildCount(); ++i)
    if (SceneObject* icon = lifeCounterDisplay->Child(i); !icon->IsDestroying()) icons.push_back(icon);
  // A row of hearts longer than the room runs into the score: past that, one heart and a count.
  bool counted = lifeIconRoom > 0 && static_cast<int>(icons.size()) > lifeIconRoom;
  // With room for 4, four icons all show, while a fifth leaves only the first visible beside "×5".
  // The others are disabled, not removed, so they reappear when the count drops back to 4.
  for (size_t i = 0; i < icons.size(); ++i)
    for (UiImage* image : icons[i]->GetAll<UiImage>()) image->SetEnabled(!counted || i == 0);
  if (!lifeCount) return;
  lifeCount->Object().SetActive(counted);
  if (counted) lifeCount->SetText("\u00d7" + std::to_string(icons.size()));
}

void GameManager::UpdateScore() {
  if (scoreField) scoreField->SetText(FormatScore(score_));
  PublishReport();
}

void GameManager::SaveHighScore() {
  if (SetRecords::GetInt(PrefKeys::kHighScore) >= score_) return;
  highScore = score_;
  if (highScoreField) highScoreField->SetText(FormatScore(highScore));
  SetRecords::SetInt(PrefKeys::kHighScore, highScore);
  SetRecords::SetString(PrefKeys::kHighScoreName, highScoreName ? highScoreName->text : std::string());
}

void GameManager::CancelGuns() {
  if (Paddle) {
    for (const char* gun : {ChildNames::kGunLeft, ChildNames::kGunRight})
      if (SceneObject* g = Paddle->FindChild(gun)) g->SetActive(false);
    if (PlayerBehaviour* p = Paddle->Get<PlayerBehaviour>()) p->CancelCalls();
  }
  isShooting_ = false;
}

void GameManager::StopAllBalls() {
  for (SceneObject* ball : FindAllWithTag(Tags::kBall)) {
    if (auto* b = ball->Get<BallBehaviour>()) b->isInPlay = false;
    if (auto* body = ball->Get<Body>()) body->SetVelocity({0, 0});
    isPlaying_ = false;
  }
}

// ---- What the play objects report -------------------------------------------------------------

void GameManager::AddScore(int points) { score_ = AddSaturated(score_, points); }

void GameManager::BallsLaunched() { isPlaying_ = true; }

void GameManager::BallHeld() { isPlaying_ = false; }

void GameManager::ExtraBallReleased() { ballInstances_ += 1; }

void GameManager::ExtraBallLost() { ballInstances_ -= 1; }

void GameManager::TakeLife() {
  if (currentLives_ > 0 && !LevelSetLibrary::PlayingShipped()) Report::Add("lives_lost", 1);
  currentLives_ = std::max(0, currentLives_ - 1);
  ShakeThePicture(Shakes::kLifeLost);
}

// Once the game is over, what was still under way in its last frame (more bricks entering the
// limit line, a ball or a bonus still falling, a hazard running out) changes nothing: one game
// ends once, with one sound and one advertisement.
void GameManager::LastBallLost() {
  if (over_) return;
  TakeLife();
  UpdateLife();
  if (currentLives_ <= 0) EndGame();
}

void GameManager::LifeBonusCaught() {
  currentLives_ += 1;
  InitLifeDisplay();
}

void GameManager::BombCaught() {
  if (over_) return;
  TakeLife();
  InitLifeDisplay();
}

void GameManager::GunsArmed() { isShooting_ = true; }

// ---- Levels -------------------------------------------------------------------------------------

void GameManager::LoadLevel(int index) {
  if (PlayerBehaviour* p = PlayerBehaviour::Instance.Get(); p && p->animator) p->animator->SetBool(AnimatorParams::kShrunk, false);
  if (index < 0 || index >= static_cast<int>(Level.size()) || !Level[index]) {
    Log("No level " + std::to_string(index) + " in the level list");
    return;
  }
  attempt_ = Figures();
  attempt_.level = index;
  SceneObject& level = Spawn(*Level[index]);
  if (auto* l = level.Get<br::Level>()) l->levelCleared.Subscribe(this, &GameManager::ClearedLevel);
  for (auto& subscribe : HazardSubscribers()) subscribe(level, *this);
}

Routine GameManager::LoadLevelAfter() {
  co_await Wait(0.5);
  // A game that ended meanwhile (the try-again stop and the last ball in one step) loads nothing.
  if (over_) co_return;
  LoadLevel(currentLevel);
}

void GameManager::ClearedLevel(br::Level* level) {
  SaveHighScore();
  CancelGuns();
  StopAllBalls();
  if (level) level->levelCleared.Unsubscribe(this, &GameManager::ClearedLevel);
  DestroyLevels();
  currentLevel += 1;
  if (currentLevel > static_cast<int>(Level.size()) - 1) currentLevel = 0;
  // How long another set's first clear took the run, and at what cost (the built-in player's
  // verdict on a level is made of these).
  if (!LevelSetLibrary::PlayingShipped() && Report::GetInt("levels_cleared") == 0) {
    Report::Set("first_clear_seconds", std::round(Time::Unscaled() * 1000) / 1000);
    Report::Set("lives_lost_before_clear", Report::GetInt("lives_lost"));
  }
  Report::Add("levels_cleared", 1);
  StartRoutine(LoadLevelAfter());
  if (currentLevel == 5) ShowAd();
}

void GameManager::LevelPlayerCollide(br::Level* level) {
  // Every brick entering the line raises this, a whole row in one step: each costs a life until
  // the game is over, and none after.
  if (over_) return;
  try {
    if (!level) throw std::runtime_error("no level");
    level->CancelCalls();
  } catch (const std::exception&) {
    Log("ERROR cancel invoke in LevelPlayerCollide");
  }
  if (isShooting_) CancelGuns();
  TakeLife();
  Log("Current lives from Level collide " + std::to_string(currentLives_));
  InitLifeDisplay();
  if (currentLives_ <= 0) {
    EndGame();
    return;
  }
  DestroyLevels();
  StopAllBalls();
  LoadLevel(currentLevel);
}

void GameManager::CatCrushed(br::Level* level) {
  if (over_) return;
  if (level) level->CancelCalls();
  TakeLife();
  InitLifeDisplay();
  if (currentLives_ <= 0) {
    EndGame();
    return;
  }
  DestroyLevels();
  Time::SetScale(0);
  if (startAgain) startAgain->SetActive(true);
  StopAllBalls();
  ShowAd();
  StartRoutine(LoadLevelAfter());
}

void GameManager::EndGame() {
  if (over_) return;
  over_ = true;
  // The game that went on from the checkpoint is finished with it.
  if (continued_) RemoveCheckpoint();
  Audio::Post(Sounds::kGameOver, &Object());
  SaveHighScore();
  DestroyLevels();
  DestroyBalls();
  if (HSPanel) HSPanel->SetActive(SetRecords::GetInt(PrefKeys::kHighScore) <= score_);
  if (gameOver) gameOver->SetActive(true);
  // The game-over card wins over a try-again stop begun in the same step: that stop is over.
  if (startAgain && startAgain->IsActive()) {
    startAgain->SetActive(false);
    Time::SetScale(1);
  }
  RecordLevelReached(currentLevel, saveInterval, static_cast<int>(Level.size()));
  Report::Add("games_over", 1);
  PublishReport();
  ShowAd();
  gameEnded.Raise();
}

void GameManager::DestroyLevels() {
  // Shots in flight go with the level: none is left over the next one.
  for (const char* tag : {Tags::kBricks, Tags::kLevels, Tags::kCollectible, Tags::kProjectiles})
    for (SceneObject* o : FindAllWithTag(tag)) Destroy(o);
}

void GameManager::DestroyBalls() {
  for (SceneObject* o : FindAllWithTag(Tags::kBall)) Destroy(o);
}

// ---- Advertising ----------------------------------------------------------------------------------

void GameManager::ShowAd() {
  Log("Showing Ad: " + gameId);
  Ads::Show(gameId, this);
}

void GameManager::LoadAd() {
  Log("Loading Ad: " + gameId);
  Ads::Load(gameId, this);
}

void GameManager::OnAdLoadFailed(std::string_view adUnitId, AdLoadError error, std::string_view message) {
  Log("Error loading Ad Unit: " + std::string(adUnitId) + " - " + ErrorName(error) + " - " + std::string(message));
}

void GameManager::OnAdShowFailed(std::string_view adUnitId, AdShowError error, std::string_view message) {
  Log("Error showing Ad Unit " + std::string(adUnitId) + ": " + ErrorName(error) + " - " + std::string(message));
}

// ---- Checkpoint ---------------------------------------------------------------------------------

Checkpoint GameManager::Figures() const {
  Checkpoint c;
  c.set = SetInPlayName();
  c.level = currentLevel;
  c.score = score_;
  c.lives = std::max(1, currentLives_);
  c.balls.clear();
  for (SceneObject* o : FindAllWithTag(Tags::kBall))
    if (const BallBehaviour* b = o->Get<BallBehaviour>(); b && !o->IsDestroying())
      c.balls.push_back({b->isSpiked, b->isSticky, b->isGhost});
  if (c.balls.empty()) c.balls.push_back({});  // a new first ball comes with the level
  const PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  c.gunStreams = isShooting_ && paddle ? std::max(1, paddle->PendingCalls("Shoot")) : 0;
  return c;
}

void GameManager::ResumeEffects() {
  PlayerBehaviour* paddle = PlayerBehaviour::Instance.Get();
  if (!paddle || !paddle->ballPrefab || !Paddle) return;
  // The extra balls wait on the paddle with the first one, as they do between two levels.
  for (size_t i = 1; i < resume_.balls.size(); ++i) {
    Vec2 p = Paddle->transform.Position();
    SceneObject& extra = Spawn(*paddle->ballPrefab, Vec2{p.x, p.y + 0.2f}, 0);
    if (auto* b = extra.Get<BallBehaviour>()) b->player = Paddle;
    if (auto* clamp = extra.Get<ClampToScreen>()) clamp->mainCam = mainCam;
    ExtraBallReleased();
  }
  std::vector<SceneObject*> balls = FindAllWithTag(Tags::kBall);
  bool spiked = false;
  for (size_t i = 0; i < balls.size() && i < resume_.balls.size(); ++i) {
    if (BallBehaviour* b = balls[i]->Get<BallBehaviour>()) {
      b->isSpiked = resume_.balls[i].spiked;
      b->isSticky = resume_.balls[i].sticky;
      b->isGhost = resume_.balls[i].ghost;
      spiked = spiked || b->isSpiked;
    }
  }
  if (spiked) Audio::SetState(SoundStates::kBallState, BallState::kSuper);
  for (int i = 0; i < resume_.gunStreams && paddle; ++i) paddle->ArmGuns();
}

void GameManager::KeepCheckpoint() {
  if (over_ || !SetInPlayKeepsRecords()) return;
  // Within an attempt, what it began with; with no level in play (the next one on its way, or the
  // try-again stop), what the coming attempt begins with.
  bool inPlay = false;
  for (SceneObject* level : FindAllWithTag(Tags::kLevels)) inPlay = inPlay || !level->IsDestroying();
  WriteCheckpoint(inPlay ? attempt_ : Figures());
}

// ---- Hazard hooks -------------------------------------------------------------------------------------

std::vector<GameManager::HazardSubscriber>& GameManager::HazardSubscribers() {
  // Built on the first call, so code in other files can add subscribers during static
  // initialization in any order. One added after a level was spawned misses that level.
  static std::vector<HazardSubscriber> subscribers;
  return subscribers;
}

}  // namespace br
