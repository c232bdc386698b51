/*
 * Carries a duel from the scene check to the result card. OnCreate empties the records and
 * subscribes to both limit lines; OnBegin then adds a ball and a player record per paddle, draws
 * the lives and spawns the level pair. A cleared level and a brick at a limit line both lead to
 * EndGame, which stops time, fills the card from the player records and destroys the field. IsTop,
 * a test on the paddle's name, decides which side's labels, level and bricks are meant throughout.
 */
#include "two_player/game_manager_mp.h"

#include <set>

#include "game/records.h"
#include "names/animator_params.h"
#include "names/layer_names.h"
#include "names/object_names.h"
#include "names/sounds.h"
#include "names/tags.h"
#include "platform/audio.h"
#include "platform/config.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/report.h"
#include "platform/ui.h"
#include "play/field_bounds.h"
#include "two_player/ball_behaviour_mp.h"
#include "two_player/bricks_mp.h"
#include "two_player/paddles_mp.h"

namespace br {

Ref<GameManagerMP> GameManagerMP::Instance;

// The match is case-sensitive and may sit anywhere in the name. A null paddle counts as not top,
// so loops over records test for null before they trust a false.
bool GameManagerMP::IsTop(const SceneObject* paddle) {
  return paddle && paddle->Name().find(NameParts::kTop) != std::string::npos;
}

// The result points into `currentLives`, so it must not be kept across a push_back or clear of
// that vector.
PlayerStore* GameManagerMP::RecordOf(const SceneObject* paddle) {
  for (PlayerStore& r : currentLives)
    if (r.Player.Get() == paddle) return &r;
  return nullptr;
}

// Fallback for UpdateScore when the object itself has no record. It needs distinct paddle names,
// which Validate demands; with equal names the first record would win.
PlayerStore* GameManagerMP::RecordNamed(const std::string& name) {
  for (PlayerStore& r : currentLives)
    if (r.Player && r.Player->Name() == name) return &r;
  return nullptr;
}

// Gives null for every ball once DestroyBalls has run, because the records are cleared there.
BallStore* GameManagerMP::BallRecordOf(const SceneObject* ball) {
  for (BallStore& b : selectedBalls)
    if (b.Ball.Get() == ball) return &b;
  return nullptr;
}

// ---- Scene data ---------------------------------------------------------------------------------

namespace {
// Every object of a level template that takes part as a brick must be one of the duel's bricks:
// the hit rules, the added bricks and the cleared test all read BrickPropertiesMP.
void CheckBricks(const Ref<SceneObject>& level, std::string_view field, size_t index,
                 const std::function<void(std::string_view, std::string_view)>& fail) {
  // An unset slot is reported by Validate itself, so it is no second failure here.
  if (!level) return;
  int bricksLayer = LayerNumber(LayerNames::kBricks);
  const_cast<SceneObject&>(*level).ForEachInTree(
      [&](SceneObject& o) {
        // The tag alone makes a brick, but the layer needs a collider too: an untagged, purely
        // visual child on the bricks layer passes.
        bool brick = o.HasTag(Tags::kBricks) || (o.Layer() == bricksLayer && o.Get<Collider>());
        if (brick && !o.Get<BrickPropertiesMP>())
          fail(field, "item " + std::to_string(index) + ": \"" + o.Path() +
                          "\" is a brick (tag or layer \"Bricks\") without BrickPropertiesMP");
      },
      true);
}
}  // namespace

// Failures do not stop the check, so one run can report several fields. Only the paddle tests are
// chained, because reading Paddles[0] and Paddles[1] needs the size test to have passed.
void GameManagerMP::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  if (Paddles.size() != 2) {
    fail("Paddles", "the duel needs exactly two paddles, found " + std::to_string(Paddles.size()));
  } else if (!Paddles[0] || !Paddles[1]) {
    fail("Paddles", "both paddles must be set");
  } else {
    bool top0 = IsTop(Paddles[0].Get()), top1 = IsTop(Paddles[1].Get());
    if (Paddles[0]->Name() == Paddles[1]->Name())
      fail("Paddles", "the two paddles are both named \"" + Paddles[0]->Name() + "\"; their names must differ");
    else if (top0 && top1)
      fail("Paddles", "both paddle names contain \"Top\"; exactly one (the top player's) must");
    else if (!top0 && !top1)
      fail("Paddles", "neither paddle name contains \"Top\"; the top player's must");
  }
  if (Level.empty()) fail("Level", "the duel needs at least one level pair");
  if (Level.size() != LevelTop.size())
    fail("LevelTop",
         "has " + std::to_string(LevelTop.size()) + " levels but Level has " + std::to_string(Level.size()));
  // The index must fit both arrays, as LoadLevel uses it for the two halves. In the message the
  // size becomes an int before 1 is taken off; with empty arrays the unsigned value would wrap
  // instead of giving -1.
  if (currentLevel < 0 || currentLevel >= static_cast<int>(Level.size()) ||
      currentLevel >= static_cast<int>(LevelTop.size()))
    fail("currentLevel", std::to_string(currentLevel) + " is outside the level arrays (0 to " +
                             std::to_string(static_cast<int>(std::min(Level.size(), LevelTop.size())) - 1) + ")");
  for (size_t i = 0; i < Level.size(); ++i) {
    if (!Level[i]) fail("Level", "item " + std::to_string(i) + " is not set");
    CheckBricks(Level[i], "Level", i, fail);
  }
  for (size_t i = 0; i < LevelTop.size(); ++i) {
    if (!LevelTop[i]) fail("LevelTop", "item " + std::to_string(i) + " is not set");
    CheckBricks(LevelTop[i], "LevelTop", i, fail);
  }
  // What the two templates must be is their fields' role (register.cpp); here, that they are set.
  if (!ballPrefab) fail("ballPrefab", "the duel needs a ball template");
  if (!BrickPrefab) fail("BrickPrefab", "the duel needs the template of added bricks");
  if (sprites.size() < 5) fail("sprites", "the duel needs five icons (ghost, shrink, bomb, add-bricks, double)");
  for (auto [name, limit] : {std::pair{"levelLimiter", &levelLimiter}, std::pair{"levelLimiterTop", &levelLimiterTop}})
    if (!*limit || !(*limit)->Get<LevelMPLimit>()) fail(name, "must be an object with LevelMPLimit");
  // Init subscribes to each field's line, so a shared line would leave one side without its own.
  if (levelLimiter && levelLimiter == levelLimiterTop)
    fail("levelLimiterTop", "must not be the same line as levelLimiter");
}

// ---- Start --------------------------------------------------------------------------------------

void GameManagerMP::OnCreate() {
  gameId = ConfigValue("ads.gameId");
  // A run may pick its level pair (`--level N`); one outside the arrays keeps the scene's.
  if (std::string forced = ConfigValue("game.level"); !forced.empty()) {
    int n = std::atoi(forced.c_str());
    // With 3 bottom and 2 top levels, 1 is accepted, while 2 is logged and the scene's pair stays.
    if (n >= 0 && n < static_cast<int>(Level.size()) && n < static_cast<int>(LevelTop.size()))
      currentLevel = n;
    else
      Log("No level pair " + forced + " in the duel; playing pair " + std::to_string(currentLevel));
  }
  if (Instance && Instance.Get() != this)
    Destroy(&Object());
  else
    Instance = this;
  Init();
}

void GameManagerMP::Init() {
  Audio::Post(Sounds::kMusicStop, &Object());
  Audio::Post(Sounds::kStopThemes, &Object());
  // OnBegin only appends, so both lists have to be empty before it runs.
  selectedBalls.clear();
  currentLives.clear();
  for (const Ref<SceneObject>* limit : {&levelLimiter, &levelLimiterTop})
    if (*limit)
      if (auto* l = (*limit)->Get<LevelMPLimit>())
        l->levelMPCollide.Subscribe(this, &GameManagerMP::LevelPlayerCollide);
}

void GameManagerMP::OnBegin() {
  Ads::Initialize(gameId, testMode, this);
  for (const Ref<SceneObject>& paddle : Paddles) {
    if (!paddle) continue;
    bool top = IsTop(paddle.Get());
    Vec2 p = paddle->transform.Position();
    if (ballPrefab) {
      // The ball starts 0.2 from its paddle on the side of the field's middle: a bottom paddle at
      // y = -4 gets it at -3.8, a top one at 4 gets it at 3.8.
      SceneObject& ball = Spawn(*ballPrefab, Vec2{p.x, top ? p.y - 0.2f : p.y + 0.2f}, 0);
      if (auto* clamp = ball.Get<ClampToScreen>()) clamp->mainCam = mainCam;
      selectedBalls.push_back({paddle, &ball});
    }
    // The player record is made even without a ball template, so lives and scores do not depend on
    // the ball.
    PlayerStore record;
    record.Player = paddle;
    record.CurrentLives = MaxLives;
    record.LifeCounter = top ? lifeCounterTopDisplay : lifeCounterDisplay;
    record.ScoreField = top ? scoreFieldTop : scoreField;
    currentLives.push_back(record);
  }
  // Walks `currentLives`, so it has to follow the loop that fills it.
  InitLifeDisplay();
  LoadLevel(currentLevel);
  // The stored value 0 means music on; the options menu stops the music at 1.
  if (Prefs::GetInt(PrefKeys::kMusic) == 0) {
    // A theme that fails to play must not keep the match from starting or the first report from
    // going out.
    try {
      Audio::Post(Sounds::kPlayThemes, &Object());
    } catch (...) {
    }
  }
  PublishReport();
}

// Player 1 is the bottom paddle and player 2 the top one. Adding 0 leaves the counters as they
// are; only EndGame raises them.
void GameManagerMP::PublishReport() const {
  int p1 = 0, p2 = 0;
  for (const PlayerStore& r : currentLives) {
    if (!r.Player) continue;
    (IsTop(r.Player.Get()) ? p2 : p1) = r.Score;
  }
  Report::Set("p1_score", int64_t{p1});
  Report::Set("p2_score", int64_t{p2});
  Report::Add("matches", 0);
  Report::Add("p1_wins", 0);
  Report::Add("p2_wins", 0);
}

void GameManagerMP::OnDestroy() {
  Audio::Post(Sounds::kStopThemes, &Object());
  // Only the registered manager clears the pointer; a duplicate being destroyed must leave the
  // live one in place.
  if (Instance.Get() == this) Instance = nullptr;
}

// ---- Lives and score ----------------------------------------------------------------------------

namespace {
// Life containers and icons live in the UI: their positions are reference units of the screen.
Vec2 PointOf(SceneObject& o) {
  // PointOf and PlaceAt choose their coordinates by the same test. Both must keep agreeing, or an
  // icon would be placed in different units from those its box was measured in.
  if (UiRect* r = o.Get<UiRect>()) return r->ReferencePivot();
  return o.transform.Position();
}
void PlaceAt(SceneObject& o, Vec2 p) {
  if (UiRect* r = o.Get<UiRect>())
    r->MovePivotTo(p);
  else
    o.transform.SetPosition(p);
}
}  // namespace

void GameManagerMP::InitLifeDisplay() {
  if (!lifePrefab) return;
  for (PlayerStore& record : currentLives) {
    if (!record.LifeCounter) continue;
    SceneObject& box = *record.LifeCounter;
    if (box.ChildCount() > 0) {
      // Icons are gathered first and destroyed afterwards, so the tree does not change while it is
      // being walked.
      std::vector<SceneObject*> icons;
      box.ForEachInTree([&](SceneObject& o) {
        if (o.Name().find(NameParts::kLifeIcon) != std::string::npos) icons.push_back(&o);
      });
      for (SceneObject* icon : icons) Destroy(icon);
    }
    Vec2 c = PointOf(box);
    if (IsTop(record.Player.Get())) {
      // The life in play has no icon, so 3 lives show 2. The row grows leftward from the box: i =
      // 1 lands 88 units left of it and i = 2 lands 132 left.
      for (int i = 1; i <= record.CurrentLives - 1; ++i)
        PlaceAt(Spawn(*lifePrefab, &box.transform), {c.x - (44.f * i + 44.f), c.y});
    } else {
      float previous = c.x;
      for (int i = 1; i <= record.CurrentLives - 1; ++i) {
        SceneObject& icon = Spawn(*lifePrefab, &box.transform);
        PlaceAt(icon, {c.x + previous + 44.f, c.y});
        previous = PointOf(icon).x;
      }
    }
  }
}

void GameManagerMP::UpdateScore(SceneObject* player, int score) {
  PlayerStore* record = RecordOf(player);
  // An object that is not a recorded paddle can still find its record by name; a null player
  // updates no label.
  if (!record) record = player ? RecordNamed(player->Name()) : nullptr;
  if (record && record->ScoreField) record->ScoreField->SetText(FormatScore(score));
  // The report reads the stored Score, not the argument, so the caller must store the new score
  // first or the report lags behind the label.
  PublishReport();
}

// Removes only the last icon; CurrentLives is the caller's to change.
void GameManagerMP::UpdateLife(PlayerStore& record) {
  if (!record.LifeCounter || record.LifeCounter->ChildCount() == 0) return;
  Destroy(record.LifeCounter->Child(record.LifeCounter->ChildCount() - 1));
}

void GameManagerMP::IncreaseLife(PlayerStore& record) {
  if (!lifePrefab || !record.LifeCounter || record.LifeCounter->ChildCount() == 0) return;
  Vec2 c = PointOf(*record.LifeCounter);
  PlaceAt(Spawn(*lifePrefab, &record.LifeCounter->transform), {c.x + 32, c.y});
}

// ---- Levels -------------------------------------------------------------------------------------

void GameManagerMP::LoadLevel(int index) {
  // The shrunk state belongs to the paddles and not to a level, so it is reset here, even when the
  // index turns out to be bad.
  for (const Ref<SceneObject>& paddle : Paddles)
    if (paddle)
      if (auto* p = paddle->Get<Player1BehaviourMP>(); p && p->animator) p->animator->SetBool(AnimatorParams::kShrunk, false);
  if (index < 0 || index >= static_cast<int>(Level.size()) || index >= static_cast<int>(LevelTop.size())) {
    Log("No level pair " + std::to_string(index) + " in the duel");
    return;
  }
  // The templates stay untouched and copies are played. An unset half gives null and is skipped
  // below.
  SceneObject* bottom = Level[index] ? &Spawn(*Level[index]) : nullptr;
  SceneObject* top = LevelTop[index] ? &Spawn(*LevelTop[index]) : nullptr;
  // Both halves report to the same handler, so whichever empties first ends the match.
  for (SceneObject* level : {bottom, top})
    if (level)
      if (auto* l = level->Get<LevelMP>()) l->levelMPCleared.Subscribe(this, &GameManagerMP::ClearedLevel);
}

Routine GameManagerMP::LoadLevelAfter() {
  co_await Wait(0.5);
  // `currentLevel` is read after the wait, so a change made during that half second counts.
  LoadLevel(currentLevel);
}

void GameManagerMP::AddBrick(SceneObject* player) {
  PlayerStore* opponent = nullptr;
  // The opponent is the first record with another paddle, which is the right one only because
  // there are two players.
  for (PlayerStore& r : currentLives)
    if (r.Player.Get() != player) {
      opponent = &r;
      break;
    }
  if (!opponent || !BrickPrefab) return;
  bool top = IsTop(opponent->Player.Get());
  SceneObject* level = FindWithTag(top ? Tags::kLevelTop : Tags::kLevels);
  int kind = Random::Range(1, 7);
  if (!level) return;
  std::vector<BrickPropertiesMP*> bricks = level->FindAllInDescendants<BrickPropertiesMP>();
  // The new brick is placed relative to the last one, so an emptied level has no anchor and gets
  // nothing.
  if (bricks.empty()) return;
  Transform& last = bricks.back()->transform();
  Vec2 lastWorld = last.Position();
  Vec2 at;
  // Bottom rows run left to right in steps of 1.05: after x = 1.05 comes 2.1, and since 2.1 is
  // above 2 the next brick starts a row at -2.1, 0.2 lower. Top rows mirror this, running right to
  // left and starting each new row 0.2 higher. The top test reads local x while the placement uses
  // world x, which fits a level turned half a turn, where world -2.1 is local 2.1.
  if (top)
    at = last.LocalPosition().x > 2.0f ? Vec2{2.1f, lastWorld.y + 0.2f} : Vec2{lastWorld.x - 1.05f, lastWorld.y};
  else
    at = lastWorld.x > 2.0f ? Vec2{-2.1f, lastWorld.y - 0.2f} : Vec2{lastWorld.x + 1.05f, lastWorld.y};
  // The template keeps the colour, so the copy made next carries it.
  if (auto* view = BrickPrefab->Get<SpriteView>())
    view->SetColor(top ? Color{0.6963f, 1, 0, 1} : Color{0, 0.6487f, 1, 1});
  SceneObject& brick = Spawn(*BrickPrefab, at, top ? 180.f : 0.f, &level->transform);
  auto* props = brick.Get<BrickPropertiesMP>();
  SceneObject* icon = brick.FindChild(ChildNames::kIcon);
  SpriteView* iconView = icon ? icon->Get<SpriteView>() : nullptr;
  // A brick without an icon view, or a sprite list that is too short, loses only the picture; the
  // effect is still set.
  auto setIcon = [&](size_t i) {
    if (iconView && i < sprites.size()) iconView->SetSprite(sprites[i]);
  };
  if (!props) return;
  // Kinds 1 to 5 set one effect each. The icons are ordered ghost, shrink, bomb, add-bricks,
  // double, so kind 3 takes sprite 3 and kind 4 takes sprite 2.
  switch (kind) {
    case 1:
      props->isGhost = true, setIcon(0);
      break;
    case 2:
      props->isShrink = true, setIcon(1);
      break;
    case 3:
      props->isAddBricks = true, setIcon(3);
      break;
    case 4:
      props->dropBomb = true, setIcon(2);
      break;
    case 5:
      props->isDouble = true, setIcon(4);
      break;
    default:
      // Any other kind is a plain brick; clearing the flags drops whatever effect the template
      // carries.
      props->isGhost = props->isShrink = props->isAddBricks = props->dropBomb = props->isDouble = false;
      break;
  }
}

void GameManagerMP::LevelPlayerCollide(LevelMP* level) {
  try {
    // A brick with no level above it arrives as null. The throw goes to the handler below, which
    // logs it, so the match ends either way.
    if (!level) throw std::runtime_error("no level");
    level->CancelCalls();
  } catch (const std::exception&) {
    Log("ERROR cancel invoke in LevelPlayerCollide");
  }
  EndGame();
}

// Which level emptied is ignored: clearing it ends the match, but the scores decide the winner.
void GameManagerMP::ClearedLevel(LevelMP*) {
  ShowAd();
  EndGame();
}

void GameManagerMP::EndGame() {
  Audio::Post(Sounds::kGameOver, &Object());
  // Time stays stopped behind the card; the menu's Restart and MainMenu set the scale back to 1.
  Time::SetScale(0);
  int p1 = 0, p2 = 0;
  bool found1 = false, found2 = false;
  for (const PlayerStore& r : currentLives) {
    if (!r.Player) continue;
    if (!IsTop(r.Player.Get()) && !found1) p1 = r.Score, found1 = true;
    if (IsTop(r.Player.Get()) && !found2) p2 = r.Score, found2 = true;
  }
  // Player 1 needs a strictly higher score, so 500 to 500 goes to player 2.
  bool p1Wins = p1 > p2;
  const char* text = p1Wins ? "Player 1 Wins!" : "Player 2 Wins!";
  if (winner) winner->SetText(text);
  if (winnerTop) winnerTop->SetText(text);
  if (p1Score) p1Score->SetText(FormatScore(p1));
  if (p2Score) p2Score->SetText(FormatScore(p2));
  if (gameOver) gameOver->SetActive(true);
  // The player records survive this clean-up, so a second call in the same match still shows the
  // same scores.
  DestroyLevels();
  DestroyBalls();
  // Both ends of a match may fire in one frame; the run report counts the match once.
  if (!ended_) {
    ended_ = true;
    Report::Add("matches", 1);
    Report::Add(p1Wins ? "p1_wins" : "p2_wins", 1);
  }
  PublishReport();
  ShowAd();
}

// LoadLevel keeps no reference to the levels it spawns, so the tags are the only way to find them.
// A new kind of field object needs one of these tags, or a parent that has one, to disappear with
// the match.
void GameManagerMP::DestroyLevels() {
  for (const char* tag : {Tags::kBricks, Tags::kLevels, Tags::kLevelTop, Tags::kCollectible})
    for (SceneObject* o : FindAllWithTag(tag)) Destroy(o);
}

void GameManagerMP::DestroyBalls() {
  for (SceneObject* o : FindAllWithTag(Tags::kBall)) Destroy(o);
  // Cleared along with the balls, so that no record is left for a destroyed one.
  selectedBalls.clear();
}

// ---- Advertising ----------------------------------------------------------------------------------

void GameManagerMP::ShowAd() {
  Log("Showing Ad: " + gameId);
  Ads::Show(gameId, this);
}

void GameManagerMP::LoadAd() {
  Log("Loading Ad: " + gameId);
  Ads::Load(gameId, this);
}

// A failed load or show is only logged: nothing is retried and the match does not wait for it.
void GameManagerMP::OnAdLoadFailed(std::string_view adUnitId, AdLoadError error, std::string_view message) {
  Log("Error loading Ad Unit: " + std::string(adUnitId) + " - " + ErrorName(error) + " - " + std::string(message));
}

void GameManagerMP::OnAdShowFailed(std::string_view adUnitId, AdShowError error, std::string_view message) {
  Log("Error showing Ad Unit " + std::string(adUnitId) + ": " + ErrorName(error) + " - " + std::string(message));
}

}  // namespace br
