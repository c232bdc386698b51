#include "app/autoplay.h"

#include <algorithm>
#include <cmath>

#include "app/autoplay_tracking.h"
#include "engine/input/input_system.h"
#include "game/game_manager.h"
#include "menus/menu_options.h"
#include "menus/menu_script.h"
#include "names/tags.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "platform/report.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "play/collectible.h"
#include "play/player_behaviour.h"
#include "two_player/game_manager_mp.h"

namespace br {

namespace {
constexpr long long kPadFinger = 7;
constexpr long long kTapFinger = 8;
// Height of the finger on the touch pad: above the action button, which would take the press.
constexpr float kFingerY = -3.3f;
}  // namespace

struct AutoplaySystem::State {
  explicit State(uint64_t seed) : rng(seed) {}
  Rng rng;
  bool padDown = false;
  autoplay::Tracking follow;  // the ball being played
  double idleSince = -1;   // unscaled time at which the balls came to rest
  double panelSince = -1;  // unscaled time at which a panel asked for a decision
  int tapStage = 0;        // 0 none, 1 pressed (release next frame)
  Vec2 tapAt;
  int nameStage = 0;         // high-score entry: 0 focus the input, 1 type, 2 save
  double playingSince = -1;  // unscaled time at which this scene's play began
  bool pausedOnce = false;   // each game gets one look at the pause menu
  bool savePressed = false;  // the name's save button was pressed, not yet seen taken
  bool gameOverSeen = false;
  int lastScore = -1;  // the score, and when it last changed (unscaled time)
  double scoreSince = -1;
  bool wantRestart = false;  // the pause menu is being opened to restart a stuck game
  float launchX = 0;         // world x to launch resting balls from
};

AutoplaySystem::AutoplaySystem(uint64_t seed) : s_(std::make_unique<State>(seed)) {
  DuelReset();
  Report::Add("stuck_restarts", 0);  // in every autoplay report, so that a clean run shows its 0
  Report::Add("level_wraps", 0);
  Report::Add("stuck_panels", 0);
}
AutoplaySystem::~AutoplaySystem() = default;

void AutoplaySystem::SceneLoaded() {
  uint64_t seed = s_->rng.Next();
  s_ = std::make_unique<State>(seed);
  DuelReset();
}

Rng& AutoplaySystem::s_rng() { return s_->rng; }

void AutoplaySystem::Noted(std::string_view key) {
  if (figureSink_) figureSink_(key);
}

namespace {

using autoplay::Active;
using autoplay::ButtonFor;
using autoplay::ToScreen;

// A single player: a fair aim that misjudges a little, and now and then a late reaction, so that
// balls are lost, games end and the name entry and new game are played.
constexpr autoplay::Temper kTemper{0.12f, 0.05f, 0.2f, 0.1f, 0.4f, 1.0f};
// The paddle gives a ball 6 units a second of sideways speed for each unit it meets it off centre
// (its push of 300 over one 0.02 s physics step, on a ball of mass 1).
constexpr float kPaddlePush = 6;

// How far the paddle's centre can go either side.
float PaddleReach(SceneObject& paddle) {
  Camera* cam = Camera::Main();
  return (cam ? cam->HalfExtents().x : 2.8125f) - autoplay::PaddleHalfWidth(paddle);
}

const char* const kNames[] = {"Ada", "Kit", "Juno", "Milo", "Pip", "Remy", "Zoe", "Nico"};

}  // namespace

// Presses a widget where a finger would: the centre of its rectangle, released next frame.
bool AutoplaySystem::Tap(SceneObject* target) {
  State& s = *s_;
  UiRect* rect = target ? target->Get<UiRect>() : nullptr;
  InputSystem* input = InputSystem::Current();
  if (!rect || !input) return false;
  s.tapAt = rect->ScreenRect().Center();
  input->InjectPointer(kTapFinger, TouchPhase::Began, s.tapAt);
  s.tapStage = 1;
  // One line per press, so that a soak run's log reads like the session it played.
  Log("autoplay: press " + target->Path() + " at frame " + std::to_string(Time::FrameCount()));
  return true;
}

// The opening menu: a first look at the options (saved as they are), then the game selection and
// the single-player game (continued, when one was left unfinished).
void AutoplaySystem::OpeningMenu(MenuOptions& menu) {
  State& s = *s_;
  double now = Time::Unscaled();
  if (s.panelSince < 0) s.panelSince = now;
  if (now - s.panelSince < 1.0) return;
  s.panelSince = now;
  if (Active(menu.optionsPanel)) {
    Tap(ButtonFor(menu.optionsPanel.Get(), "SaveOptions"));
    visitedOptions_ = true;
  } else if (Active(menu.selectGame)) {
    // The duel first; it comes back here after a match, and then the single-player game: the one
    // left unfinished when "Continue" offers it, as a player would.
    SceneObject* resume = leftDuel_ ? ButtonFor(menu.selectGame.Get(), "ContinueGame") : nullptr;
    Tap(resume ? resume : ButtonFor(menu.selectGame.Get(), leftDuel_ ? "NewGame" : "NewGameMulti"));
  } else {
    Tap(ButtonFor(nullptr, visitedOptions_ ? "SelectGame" : "OpenOptions"));
  }
}

// Panels that wait for the player, answered with their own buttons. True while one is up.
bool AutoplaySystem::AnswerPanels(GameManager& gm) {
  State& s = *s_;
  MenuScript* menu = MenuScript::Instance.Get();
  SceneObject* hints = nullptr;
  for (HintManager* h : FindAllComponents<HintManager>())
    if (Active(h->hintPanel)) hints = h->hintPanel.Get();
  TextInput* name = gm.highScoreName.Get();
  bool naming = Active(gm.HSPanel) && name && name->interactable;
  bool paused = menu && Active(menu->uiPanel);
  bool options = menu && Active(menu->optionsPanel);
  bool credits = menu && Active(menu->credits);
  if (s.savePressed && name && !name->interactable) {
    // The entry took the name (it closes once saved): what a soak run's records are checked against.
    s.savePressed = false;
    Report::Add("names_saved", 1);
    Report::Set("last_saved_name", name->text);
    Report::Set("last_saved_score", int64_t{gm.Score()});
    Noted("names_saved");
    Noted("last_saved_name");
    Noted("last_saved_score");
  }
  if (Active(gm.gameOver) && !s.gameOverSeen) {
    // Each game's end, so that the stored records can be checked against the rules afterwards.
    s.gameOverSeen = true;
    gameOvers_ += (gameOvers_.empty() ? "" : " ") + std::to_string(gm.currentLevel) + ":" + std::to_string(gm.Score());
    Report::Set("game_overs_level_score", gameOvers_);
    Noted("game_overs_level_score");
  }
  bool any = naming || Active(gm.gameOver) || Active(gm.startAgain) || Active(gm.intro) || hints || paused || options ||
             credits;
  PanelsUp(any);
  if (!any) return false;
  InputSystem* input = InputSystem::Current();
  if (s.padDown) {
    input->InjectPointer(kPadFinger, TouchPhase::Ended, ToScreen(gm.Paddle->transform.Position()));
    s.padDown = false;
    return true;
  }
  // Pause a moment as a person would, then answer.
  double now = Time::Unscaled();
  if (s.panelSince < 0) s.panelSince = now;
  if (now - s.panelSince < (s.nameStage > 0 ? 0.5 : 1.5)) return true;
  s.panelSince = now;
  // The name entry first, while a finger can reach it: its field, the name typed, its button.
  if (naming) {
    bool reachable = s.nameStage == 1 || (s.nameStage == 0 ? autoplay::Reachable(&name->Object()) != nullptr
                                                           : ButtonFor(gm.HSPanel.Get(), "SaveHS") != nullptr);
    if (reachable) {
      if (s.nameStage == 0) {
        Tap(&name->Object());
      } else if (s.nameStage == 1) {
        std::string typed = kNames[s.rng.Range(0, static_cast<int>(std::size(kNames)))];
        input->InjectText(typed);
      } else {
        s.savePressed = Tap(ButtonFor(gm.HSPanel.Get(), "SaveHS"));
      }
      s.nameStage = (s.nameStage + 1) % 3;
      return true;
    }
  } else {
    s.nameStage = 0;
  }
  // Then the other cards in this order, each answered with its own button: the first one a finger
  // can reach is pressed, and a card under another waits until that one is answered.
  SceneObject* pause = menu ? menu->uiPanel.Get() : nullptr;
  struct Answer {
    bool up;
    SceneObject* card;
    const char* method;
    bool* visited;  // set once the card is answered
  };
  const Answer answers[] = {
      {Active(gm.gameOver), gm.gameOver.Get(), "NewGame", nullptr},
      {Active(gm.startAgain), gm.startAgain.Get(), "Continue", nullptr},
      {Active(gm.intro), gm.intro.Get(), "CloseIntroPanel", nullptr},
      {hints != nullptr, hints, "HideHints", nullptr},
      {options, options ? menu->optionsPanel.Get() : nullptr, "SaveOptions", &visitedGameOptions_},
      {credits, credits ? menu->credits.Get() : nullptr, "CloseCreditPanel", &visitedCredits_},
      {paused && !visitedGameOptions_ && !s.wantRestart, pause, "OpenOptions", nullptr},
      {paused && !visitedCredits_ && !s.wantRestart, pause, "OpenCreditPanel", nullptr},
      {paused, pause, s.wantRestart ? "Restart" : "Continue", nullptr},
  };
  for (const Answer& a : answers) {
    if (!a.up || !Tap(ButtonFor(a.card, a.method))) continue;
    if (a.visited) *a.visited = true;
    break;
  }
  return true;
}

void AutoplaySystem::PanelsUp(bool up) {
  double now = Time::Unscaled();
  if (!up) {
    panelsUpSince_ = -1;
    panelsStuck_ = false;
    return;
  }
  if (panelsUpSince_ < 0) panelsUpSince_ = now;
  // Every card is answered in a few seconds (a name takes six): a minute means the player can
  // press nothing that takes the game on.
  if (panelsStuck_ || now - panelsUpSince_ < 60) return;
  panelsStuck_ = true;
  Report::Add("stuck_panels", 1);
  Noted("stuck_panels");
  Log("autoplay: cards have held the game up for a minute at frame " + std::to_string(Time::FrameCount()));
}

void AutoplaySystem::NoteLevel(const GameManager& gm) {
  int level = gm.currentLevel, count = static_cast<int>(gm.Level.size());
  int64_t clears = Report::GetInt("levels_cleared");
  if (level != levelSeen_) {
    // Cleared from the last level straight on to the first: the list went round.
    if (levelSeen_ == count - 1 && level == 0 && clears > clearsAtLevel_) {
      Report::Add("level_wraps", 1);
      Noted("level_wraps");
    }
    levelSeen_ = level;
    clearsAtLevel_ = clears;
  } else if (count == 1 && clears > clearsAtLevel_) {
    // A set of one level: each clear goes on from its last level to its first, the same one.
    Report::Add("level_wraps", clears - clearsAtLevel_);
    Noted("level_wraps");
    clearsAtLevel_ = clears;
  }
  if (!gm.IsPlaying() || level < 0 || level >= count) return;
  if (levelsPlayed_.size() < static_cast<size_t>(count)) levelsPlayed_.resize(count, false);
  if (levelsPlayed_[level]) return;
  levelsPlayed_[level] = true;
  std::string played;
  for (int i = 0; i < count; ++i)
    if (levelsPlayed_[i]) played += (played.empty() ? "" : " ") + std::to_string(i);
  Report::Set("levels_played", played);
  Noted("levels_played");
}

// Reads the field after the frame's updates and queues the next frame's touches.
void AutoplaySystem::AfterFrameEnd(float) {
  State& s = *s_;
  InputSystem* input = InputSystem::Current();
  if (!input) return;
  if (s.tapStage == 1) {
    input->InjectPointer(kTapFinger, TouchPhase::Ended, s.tapAt);
    s.tapStage = 0;
    return;
  }
  for (MenuOptions* menu : FindAllComponents<MenuOptions>()) {
    cameFromMenu_ = true;
    OpeningMenu(*menu);
    return;
  }
  if (GameManagerMP* duel = GameManagerMP::Instance.Get()) {
    DuelFrame(*duel);
    return;
  }
  GameManager* gm = GameManager::Instance.Get();
  if (!gm) return;
  double now = Time::Unscaled();
  // The game stores its best when a level is cleared and when a game ends: the best score at those
  // moments is what the stored "HS" must end up as (from an empty store).
  int64_t cleared = Report::GetInt("levels_cleared") + Report::GetInt("games_over");
  if (cleared != recordsSeen_) {
    recordsSeen_ = cleared;
    if (gm->Score() > bestRecorded_) bestRecorded_ = gm->Score();
    Report::Set("best_score_recorded", int64_t{bestRecorded_});
    Noted("best_score_recorded");
  }

  NoteLevel(*gm);
  if (!gm->Paddle) return;
  // A level begun again (its cat lost) or a game ended is play going on, however long the score
  // stood still before (a raft steered with the cogs scores nothing until the cat lands).
  if (Active(gm->startAgain) || Active(gm->gameOver)) s.scoreSince = now;
  if (AnswerPanels(*gm)) return;
  s.panelSince = -1;

  // Once a game, a look at the pause menu after a while of play. A game whose score has not moved
  // for a long while (a ball caught in an endless vertical bounce) is restarted from that menu,
  // as a person would.
  if (s.playingSince < 0) s.playingSince = now;
  if (gm->Score() != s.lastScore) {
    s.lastScore = gm->Score();
    s.scoreSince = now;
  }
  bool stuck = gm->IsPlaying() && now - s.scoreSince > 60;
  if (stuck && !s.wantRestart) {
    s.wantRestart = true;
    s.pausedOnce = false;
    Report::Add("stuck_restarts", 1);
    Noted("stuck_restarts");
  }
  if (!s.pausedOnce && (now - s.playingSince > 20 || s.wantRestart)) {
    if (s.padDown) {
      input->InjectPointer(kPadFinger, TouchPhase::Ended, ToScreen(gm->Paddle->transform.Position()));
      s.padDown = false;
      return;
    }
    s.pausedOnce = true;
    if (Tap(ButtonFor(nullptr, "OpenMenu"))) return;
  }

  Camera* cam = Camera::Main();
  float halfWidth = cam ? cam->HalfExtents().x - 0.1f : 2.7f;
  Vec2 paddle = gm->Paddle->transform.Position();
  float paddleY = paddle.y + 0.22f;

  // Resting balls: lift the finger and tap the pad again to launch.
  if (!gm->IsPlaying()) {
    if (s.idleSince < 0) {
      s.idleSince = now;
      // A ball caught by a sticky paddle goes back up the column it came down, and an empty
      // column would send it there for good: with the finger still down, slide under a brick
      // first, as a person would, and launch from there.
      s.launchX = autoplay::RandomBrickX(s.rng, paddle.x);
      float reach = PaddleReach(*gm->Paddle);
      s.launchX = std::clamp(s.launchX + s.rng.Range(-0.3f, 0.3f), -reach, reach);
    }
    if (s.padDown && std::fabs(paddle.x - s.launchX) > 0.05f && now - s.idleSince < 2.5) {
      input->InjectPointer(kPadFinger, TouchPhase::Moved, ToScreen({s.launchX, kFingerY}));
      return;
    }
    if (s.padDown && now - s.idleSince > 0.3) {
      input->InjectPointer(kPadFinger, TouchPhase::Ended, ToScreen(paddle));
      s.padDown = false;
      return;
    }
    if (!s.padDown && now - s.idleSince > 0.6 + s.rng.Value() * 0.4) {
      // Launch a little off centre so the first bounce is not the same every time.
      Vec2 at = ToScreen({paddle.x + s.rng.Range(-0.4f, 0.4f), kFingerY});
      input->InjectPointer(kPadFinger, TouchPhase::Began, at);
      s.padDown = true;
      s.idleSince = -1;
    }
    return;
  }
  s.idleSince = -1;

  // Pick the ball that will reach the paddle first.
  std::vector<autoplay::BallSighting> balls;
  for (SceneObject* ball : FindAllWithTag(Tags::kBall)) {
    Body* body = ball->Get<Body>();
    BallBehaviour* b = ball->Get<BallBehaviour>();
    if (!body || !b || !b->isInPlay) continue;
    Vec2 p = ball->transform.Position(), v = body->Velocity();
    balls.push_back({ball, p, v, v.y < -1e-3f, std::fabs(p.x - paddle.x)});
  }
  autoplay::Approach next = autoplay::FirstToArrive(balls, paddleY, halfWidth, paddle.x);
  float bestTime = next.time, bestX = next.x;
  bool falling = next.Coming();
  // A new approach: misjudge it a little, and react a little late.
  s.follow.Follow(next, s.rng, kTemper);
  s.follow.reaction -= Time::UnscaledDelta();
  // Where the paddle meets the ball steers it: towards a brick, or the cog that moves the raft.
  float paddleHalf = autoplay::PaddleHalfWidth(*gm->Paddle);
  float target = autoplay::PaddleTarget(next, paddleY, s.follow, paddleHalf, kPaddlePush, halfWidth);
  float within = autoplay::kAimWithin * paddleHalf;
  // Near a side the paddle cannot get past the ball: meet it from the other side instead, and
  // let the wall send it back, rather than bouncing it straight up and down for good.
  float reach = PaddleReach(*gm->Paddle);
  if (std::fabs(target) > reach) target = 2 * bestX - target;

  // A good bonus close to the paddle is worth a detour when the ball is far away; bombs are
  // dodged, but never so far that a ball about to land misses the paddle.
  for (SceneObject* bonus : FindAllWithTag(Tags::kCollectible)) {
    Collectible* c = bonus->Get<Collectible>();
    if (!c) continue;
    Vec2 p = bonus->transform.Position();
    if (p.y > paddleY + 2.2f || p.y < paddleY - 0.2f) continue;
    if (c->isBomb) {
      if (std::fabs(p.x - target) < 0.75f) target += (p.x < target ? 0.8f : -0.8f);
      if (falling && bestTime < 1.2f) target = std::clamp(target, bestX - within, bestX + within);
    } else if (bestTime > 1.4f) {
      target = p.x;
    }
  }
  if (s.follow.reaction > 0 && s.padDown) return;
  target = std::clamp(target, -halfWidth, halfWidth);

  Vec2 at = ToScreen({target, kFingerY});
  input->InjectPointer(kPadFinger, s.padDown ? TouchPhase::Moved : TouchPhase::Began, at);
  s.padDown = true;
}

}  // namespace br
