// The game scene from the real scene data with its level taken away, so each test puts its own
// balls, bricks, bonuses and projectiles (copies of the real templates) on an empty field and
// lets the physics bring them together. Frames are one physics step (0.02 s) long.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/game_manager.h"
#include "play/touch_controls.h"
#include "platform/audio.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "play/brick_properties.h"
#include "play/collectible.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"
#include "support/audio_probe.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br::test {

/// Watches the contacts of the object it sits on, after the behaviours before it on that object
/// have handled them (a brick's look at the moment of its breaking hit, for one).
class ContactProbe : public Behaviour {
 public:
  struct Hit {
    std::string other;
    std::string sprite;  ///< own sprite when the contact was handled
    Vec2 velocity;       ///< own velocity as reported
  };
  /// Shared, so that a test can still read it once the object is gone.
  std::shared_ptr<std::vector<Hit>> hits = std::make_shared<std::vector<Hit>>();
  void OnContact(const Contact& c) override {
    Hit h{c.other->Name(), "", c.velocity};
    if (auto* view = Get<SpriteView>()) h.sprite = view->sprite.Name();
    hits->push_back(h);
  }
  bool Touched(const std::string& name) const {
    for (auto& h : *hits)
      if (h.other == name) return true;
    return false;
  }
};

inline void RegisterProbe() {
  static bool once = [] {
    ComponentRegistry().Add<ContactProbe>("ContactProbe");
    return true;
  }();
  (void)once;
}

class PlayField : public ::testing::Test {
 protected:
  static constexpr double kStep = 0.02;

  void SetUp() override {
    RegisterProbe();
    scene = std::make_unique<TestScene>();
    Prefs::SetInt("Instructions", 1);  // no introduction panel over the touch pad
    scene->Load("GameScene");
    Step();
    GameManager::DestroyLevels();
    // The first ball goes too; a test's own ball stands for it (BallInstances stays 1).
    for (SceneObject* b : FindAllWithTag("Ball")) Destroy(b);
    Step();
    AudioOf(*scene).ClearPosted();
    scene->ClearLog();
  }
  void TearDown() override { Time::SetScale(1); }

  GameManager& gm() { return *GameManager::Instance; }
  SceneObject& Paddle() { return *gm().Paddle; }
  PlayerBehaviour& Player() { return *PlayerBehaviour::Instance; }
  AudioSystem& Audio() { return AudioOf(*scene); }

  /// Frames of exactly one physics step each.
  void Step(int n = 1) { scene->Frames(n, kStep); }
  /// Steps until `done` holds (checked after each step); false when it never did.
  bool StepUntil(const std::function<bool()>& done, int maxSteps = 100) {
    return scene->FramesUntil(done, maxSteps, kStep);
  }

  SceneObject& Copy(const char* templateName, Vec2 at) {
    SceneObject* t = FindTemplate(templateName);
    if (!t) throw std::logic_error(std::string("no template ") + templateName);
    return Spawn(*t, at, 0);
  }
  /// A ball on the paddle's account, at `at` with velocity `v`; in flight or waiting.
  SceneObject& Ball(Vec2 at, Vec2 v, bool inPlay = true) {
    SceneObject& ball = Copy("Ball", at);
    ball.Get<BallBehaviour>()->player = gm().Paddle;
    ball.Get<BallBehaviour>()->isInPlay = inPlay;
    ball.Get<Body>()->SetVelocity(v);
    return ball;
  }
  SceneObject& Brick(Vec2 at, const char* templateName = "Brick") { return Copy(templateName, at); }
  SceneObject& Bonus(Vec2 at, Vec2 v) {
    SceneObject& b = Copy("Bonus", at);
    b.Get<Body>()->SetVelocity(v);
    return b;
  }
  /// A plain static box with a tag: something for a ball to hit.
  SceneObject& Box(const std::string& name, const std::string& tag, Vec2 at, Vec2 size) {
    SceneObject& o = scene->Create(name);
    o.SetTag(tag);
    o.transform.SetPosition(at);
    o.Add<BoxCollider>().size = size;
    return o;
  }

  static BallBehaviour& B(SceneObject& ball) { return *ball.Get<BallBehaviour>(); }
  static Vec2 V(SceneObject& o) { return o.Get<Body>()->Velocity(); }
  static Vec2 P(SceneObject& o) { return o.transform.Position(); }
  static std::string SpriteOf(SceneObject& o) { return o.Get<SpriteView>()->sprite.Name(); }

  /// Sends a ball of `damage` straight up into the brick from just below it; true once the brick
  /// counted the hit. The ball is removed afterwards.
  bool HitFromBelow(SceneObject& brick, int damage = 1, bool spiked = false) {
    auto* props = brick.Get<BrickProperties>();
    int before = props->hitpoints;
    Ref<BrickProperties> watch(props);
    Vec2 at = P(brick);
    SceneObject& ball = Ball({at.x, at.y - 0.35f}, {0, 6});
    B(ball).damage = damage;
    B(ball).isSpiked = spiked;
    gm().BallsLaunched();
    bool hit = StepUntil([&] { return !watch || brick.IsDestroying() || watch->hitpoints != before; }, 10);
    lastBallPosition = P(ball);
    Destroy(&ball);
    return hit;
  }
  Vec2 lastBallPosition;

  int Posted(const std::string& event, uint64_t emitterId) {
    int n = 0;
    for (auto& p : Audio().Posted())
      if (p.name == event && p.emitterId == emitterId) ++n;
    return n;
  }
  int Posted(const std::string& event) { return PostCount(*scene, event); }
  int LifeIcons() {
    int n = 0;
    for (int i = 0; i < gm().lifeCounterDisplay->ChildCount(); ++i)
      if (!gm().lifeCounterDisplay->Child(i)->IsDestroying()) ++n;
    return n;
  }

  std::unique_ptr<TestScene> scene;
};

inline void ExpectNear(Vec2 actual, Vec2 expected, float tolerance, const char* what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

}  // namespace br::test
