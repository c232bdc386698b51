// One physics step of a busy field: 200 static bricks under a level root, 5 fast balls, 20 falling
// bodies, walls and two trigger areas. Target: under 100 µs a step.
#include <benchmark/benchmark.h>

#include "bench_support.h"

#include <memory>

#include "app/runner.h"
#include "engine/core/engine.h"
#include "engine/physics/physics_world.h"
#include "platform/physics.h"
#include "platform/schema.h"

namespace br {
namespace {

struct Field {
  std::unique_ptr<Engine> engine;
  PhysicsWorld* world = nullptr;

  Field() {
    engine = bench::HeadlessEngine();
    world = engine->System<PhysicsWorld>();

    auto box = [](SceneObject& o, Vec2 size, float bounce) -> BoxCollider& {
      auto& c = o.Add<BoxCollider>();
      c.size = size;
      c.bounciness = bounce;
      c.friction = 0;
      return c;
    };
    auto wall = [&](const char* name, Vec2 at, Vec2 size) {
      SceneObject& w = CreateObject(name);
      w.transform.SetPosition(at);
      box(w, size, 1);
    };
    wall("Left", {-3.05f, 0}, {0.5f, 12});
    wall("Right", {3.05f, 0}, {0.5f, 12});
    wall("Top", {0, 4.45f}, {7, 0.5f});
    wall("Floor", {0, -5.5f}, {7, 0.5f});

    SceneObject& limit = CreateObject("Limit");
    limit.transform.SetPosition({0, -3});
    auto& edge = limit.Add<EdgeCollider>();
    edge.points = {{-2.8f, 0}, {2.8f, 0}};
    edge.isTrigger = true;

    // 200 bricks in 40 rows of 5, 1.05 apart across and 0.2 down: a dense, tall level.
    SceneObject& level = CreateObject("Level");
    level.transform.SetPosition({0, 0});
    int bricks = LayerNumber("Bricks");
    for (int row = 0; row < 40; ++row)
      for (int col = 0; col < 5; ++col) {
        SceneObject& b = CreateObject("Brick", &level.transform);
        b.SetLayer(bricks);
        b.transform.SetLocalPosition({-2.1f + 1.05f * col, 4.0f - 0.1f * row});
        box(b, {1.0f, 0.08f}, 0);
      }

    for (int i = 0; i < 5; ++i) {
      SceneObject& ball = CreateObject("Ball");
      ball.transform.SetPosition({-2.f + i, -2.f});
      auto& body = ball.Add<Body>();
      body.gravityScale = 0;
      body.continuous = true;
      auto& c = ball.Add<CircleCollider>();
      c.radius = 0.1f;
      c.bounciness = 1;
      c.friction = 0;
      body.SetVelocity(Vec2{7, 0}.Rotated(60.f + 13.f * i));
    }
    for (int i = 0; i < 20; ++i) {
      SceneObject& bonus = CreateObject("Bonus");
      bonus.transform.SetPosition({-2.5f + 0.26f * i, -3.5f + 0.1f * (i % 5)});
      auto& body = bonus.Add<Body>();
      body.mass = 0.5f;
      body.gravityScale = 0.3f;
      box(bonus, {0.3f, 0.15f}, 0.2f);
    }
    // Settle into the steady state the step is measured in.
    for (int i = 0; i < 50; ++i) engine->RunFrame(0.02);
  }
};

void BM_PhysicsStep(benchmark::State& state) {
  Field f;
  for (auto _ : state) f.world->PhysicsStep(0.02f);
  state.counters["colliders"] = static_cast<double>(f.world->ColliderCount());
  state.counters["bodies"] = f.world->World().GetBodyCount();
}
BENCHMARK(BM_PhysicsStep)->Unit(benchmark::kMicrosecond);

// The same step while the level is lowered every step (every brick is teleported).
void BM_PhysicsStepLoweringTheLevel(benchmark::State& state) {
  Field f;
  SceneObject* level = nullptr;
  for (auto& o : f.engine->Objects())
    if (o->Name() == "Level") level = o.get();
  float dy = -0.001f;
  int n = 0;
  for (auto _ : state) {
    if (++n % 500 == 0) dy = -dy;
    level->transform.Translate({0, dy});
    f.world->PhysicsStep(0.02f);
  }
}
BENCHMARK(BM_PhysicsStepLoweringTheLevel)->Unit(benchmark::kMicrosecond);

// A whole frame of 0.02 s: one step plus every behaviour hook of the 250 objects.
void BM_FrameWithOneStep(benchmark::State& state) {
  Field f;
  for (auto _ : state) f.engine->RunFrame(0.02);
}
BENCHMARK(BM_FrameWithOneStep)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace br
