// A running single-player scene from the real scene data, with the stored records set first.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "game/game_manager.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "play/ball_behaviour.h"
#include "support/audio_probe.h"
#include "support/scene_fixture.h"

namespace br::test {

class GameSceneTest : public ::testing::Test {
 protected:
  /// Loads "GameScene" after `records` has written the preference store, and runs one frame.
  void Start(const std::function<void()>& records = {}) {
    scene = std::make_unique<TestScene>();
    if (records) records();
    scene->Load("GameScene");
    scene->Frames(1);
  }
  void TearDown() override { Time::SetScale(1); }

  GameManager& gm() { return *GameManager::Instance; }
  SceneObject* CurrentLevel() {
    auto levels = FindAllWithTag("Levels");
    return levels.empty() ? nullptr : levels.front();
  }
  int LifeIcons() {
    int n = 0;
    for (int i = 0; i < gm().lifeCounterDisplay->ChildCount(); ++i)
      if (!gm().lifeCounterDisplay->Child(i)->IsDestroying()) ++n;
    return n;
  }
  SceneObject& FirstBall() { return *FindWithTag("Ball"); }
  /// Breaks nothing, just removes every brick: the level reports itself cleared on its next frame.
  void RemoveBricks() {
    for (SceneObject* b : FindAllWithTag("Bricks")) Destroy(b);
  }
  /// Puts a ball in flight inside the bottom sensor.
  void DropBall(SceneObject& ball) {
    gm().BallsLaunched();
    ball.Get<BallBehaviour>()->isInPlay = true;
    ball.transform.SetPosition({0, -5.2f});
    ball.Get<Body>()->SetVelocity({0, -4});
  }

  std::unique_ptr<TestScene> scene;
};

}  // namespace br::test
