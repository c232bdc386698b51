// The duel from the real scene data. Most tests take the levels away and put their own bricks,
// balls and bombs (copies of the real templates) on the field, on the account of one paddle or
// the other, and let the physics bring them together. Frames are one physics step (0.02 s) long.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/ui.h"
#include "support/audio_probe.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"
#include "two_player/ball_behaviour_mp.h"
#include "two_player/bricks_mp.h"
#include "two_player/game_manager_mp.h"
#include "two_player/menu_script_mp.h"
#include "two_player/paddles_mp.h"

namespace br::test {

/// Placed after a brick's own behaviour: the brick's look as its hit handler left it, even on
/// the breaking hit (the brick is gone once the frame ends).
class LookProbe : public Behaviour {
 public:
  std::shared_ptr<std::vector<std::string>> looks = std::make_shared<std::vector<std::string>>();
  void OnContact(const Contact&) override { looks->push_back(Get<SpriteView>()->sprite.Name()); }
};

class Duel : public ::testing::Test {
 protected:
  static constexpr double kStep = 0.02;

  void SetUp() override {
    static bool registered = [] {
      ComponentRegistry().Add<LookProbe>("LookProbe");
      return true;
    }();
    (void)registered;
    scene.reset();  // one engine at a time: the old one goes before the new one starts
    Time::SetScale(1);
    scene = std::make_unique<TestScene>();
    Prefs::SetInt("DuelIntro", 1);  // no how-to card over the field
    scene->Load("MultiPlayer");
    Step();
  }
  void TearDown() override { Time::SetScale(1); }

  /// Takes both levels and the first balls away (the records of the balls too).
  void EmptyField() {
    GameManagerMP::DestroyLevels();
    for (SceneObject* b : FindAllWithTag("Ball")) Destroy(b);
    gm().selectedBalls.clear();
    Step();
    AudioOf(*scene).ClearPosted();
    scene->ClearLog();
  }

  GameManagerMP& gm() { return *GameManagerMP::Instance; }
  SceneObject& Bottom() { return *gm().Paddles[0]; }
  SceneObject& Top() { return *gm().Paddles[1]; }
  PlayerStore& Rec(SceneObject& paddle) { return *gm().RecordOf(&paddle); }
  static Player1BehaviourMP& Pad(SceneObject& paddle) { return *paddle.Get<Player1BehaviourMP>(); }

  void Step(int n = 1) { scene->Frames(n, kStep); }
  bool StepUntil(const std::function<bool()>& done, int maxSteps = 100) {
    return scene->FramesUntil(done, maxSteps, kStep);
  }

  SceneObject& Copy(const char* templateName, Vec2 at, float rotation = 0, Transform* parent = nullptr) {
    SceneObject* t = FindTemplate(templateName);
    if (!t) throw std::logic_error(std::string("no template ") + templateName);
    return Spawn(*t, at, rotation, parent);
  }
  /// A ball in flight on `owner`'s account, recorded as its creators record one.
  SceneObject& Ball(SceneObject& owner, Vec2 at, Vec2 v) {
    SceneObject& ball = Copy("BallMP", at);
    ball.Get<BallBehaviourMP>()->isInPlay = true;
    ball.Get<Body>()->SetVelocity(v);
    gm().selectedBalls.push_back({&owner, &ball});
    Pad(owner).isPlaying = true;
    return ball;
  }
  /// A level root of one half (tag and name as the level templates have them).
  SceneObject& LevelRoot(bool top, Vec2 at = {}) {
    SceneObject& root = scene->Create(top ? "TestLevelTop" : "TestLevel");
    root.SetTag(top ? "LevelTop" : "Levels");
    root.transform.SetPosition(at);
    if (top) root.transform.SetLocalRotation(180);
    root.Add<LevelMP>();
    return root;
  }
  SceneObject& Brick(Vec2 at, SceneObject& level, const char* templateName = "BrickMP") {
    return Copy(templateName, at, 0, &level.transform);
  }
  /// Sends a ball of `owner` into the brick from the owner's side; true once the brick counted it.
  bool Hit(SceneObject& brick, SceneObject& owner, int damage = 1) {
    auto* props = brick.Get<BrickPropertiesMP>();
    int before = props->hitpoints;
    Ref<BrickPropertiesMP> watch(props);
    bool top = GameManagerMP::IsTop(&owner);
    Vec2 at = brick.transform.Position();
    SceneObject& ball = Ball(owner, {at.x, at.y + (top ? 0.3f : -0.3f)}, {0, top ? -6.f : 6.f});
    ball.Get<BallBehaviourMP>()->damage = damage;
    bool hit = StepUntil([&] { return !watch || brick.IsDestroying() || watch->hitpoints != before; }, 10);
    lastBall = &ball;
    return hit;
  }
  Ref<SceneObject> lastBall;

  /// Destroyed, or asked to be at the end of this frame (a held Ref outlives its object).
  static bool Gone(const Ref<SceneObject>& o) { return !o || o->IsDestroying(); }
  static Vec2 P(SceneObject& o) { return o.transform.Position(); }
  static Vec2 V(SceneObject& o) { return o.Get<Body>()->Velocity(); }
  int Posted(const std::string& event, const SceneObject* on = nullptr) { return PostCount(*scene, event, on); }
  int Alive(const char* tag) {
    int n = 0;
    for (SceneObject* o : FindAllWithTag(tag))
      if (!o->IsDestroying()) ++n;
    return n;
  }

  std::unique_ptr<TestScene> scene;
};

inline void ExpectNear(Vec2 actual, Vec2 expected, float tolerance, const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

}  // namespace br::test
