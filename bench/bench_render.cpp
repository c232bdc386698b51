// One frame drawn into the off-screen surface at 1080 × 1920: 300 sprites, 500 particles and
// 20 labels, as a busy level with an explosion and the HUD would have.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "app/autoplay.h"
#include "app/runner.h"
#include "bench_support.h"
#include "busy_level.h"
#include "engine/core/engine.h"
#include "engine/core/services.h"
#include "engine/render/render_system.h"
#include "game/game_manager.h"
#include "platform/physics.h"
#include "platform/prefs.h"
#include "platform/random.h"
#include "platform/render.h"
#include "platform/schema.h"
#include "platform/ui.h"
#include "play/ball_behaviour.h"
#include "play/collectible.h"
#include "play/field_bounds.h"
#include "play/player_behaviour.h"

namespace br {
namespace {

// The engine's drawing system set to draw off screen at 1080 × 1920.
RenderSystem* DrawOffscreen(Engine& engine) {
  RenderSystem* rs = engine.System<RenderSystem>();
  rs->SetOutputSize(1080, 1920);
  rs->EnableOffscreen();
  return rs;
}

// A particle system of its own object whose particles outlive any run, emitted by hand: they
// spread at `speed` from a circle of `radius`.
Particles& LastingParticles(Engine& engine, const std::string& name, float speed, float size, float radius) {
  auto& p = engine.CreateObject(name, nullptr).Add<Particles>();
  p.lifetime = 1000;
  p.speed = speed;
  p.size = size;
  p.radius = radius;
  p.playOnStart = false;
  return p;
}

struct Stage {
  std::unique_ptr<Engine> engine;
  RenderSystem* rs = nullptr;
  std::vector<Label*> labels;

  Stage(int sprites = 300, int particles = 500, int labelCount = 20) {
    engine = bench::HeadlessEngine();
    rs = DrawOffscreen(*engine);

    engine->CreateObject("Camera", nullptr).Add<Camera>();
    Rng rng(7);
    Sprite brick = Sprite::Load("showcase/brick.svg"), ball = Sprite::Load("showcase/ball.svg"),
           heart = Sprite::Load("showcase/heart.svg");
    for (int i = 0; i < sprites; ++i) {
      SceneObject& o = engine->CreateObject("S" + std::to_string(i), nullptr);
      o.transform.SetPosition({rng.Range(-2.6f, 2.6f), rng.Range(-4.8f, 4.8f)});
      auto& sv = o.Add<SpriteView>();
      // A third each of brick-sized, bonus-sized and ball-sized sprites: together they cover
      // more than the whole view once.
      static const Vec2 sizes[3] = {{1.0f, 0.4f}, {0.45f, 0.45f}, {0.2f, 0.2f}};
      sv.sprite = i % 3 == 0 ? brick : (i % 3 == 1 ? heart : ball);
      sv.size = sizes[i % 3];
      sv.color = HsvToColor(rng.Value(), 0.7f, 1);
      sv.order = i % 3;
    }
    auto& p = LastingParticles(*engine, "Explosion", 0.5f, 0.12f, 2);
    p.maxParticles = 500;
    p.Emit(particles);
    for (int i = 0; i < labelCount; ++i) {
      SceneObject& o = engine->CreateObject("L" + std::to_string(i), nullptr);
      auto& r = o.Add<UiRect>();
      r.position = {0, -900 + i * 90.f};
      r.size = {700, 80};
      auto& l = o.Add<Label>();
      l.text = "Label number " + std::to_string(i);
      l.size = 44;
      labels.push_back(&l);
    }
    rs->DrawFrame();  // rasterise and cache what a steady frame reuses
  }
};

// Arguments: sprites, particles, labels. The first case is the target frame; the others show
// where its time goes (0, 0, 0 is the background alone). Each frame is drawn whole.
void BM_DrawFrame(benchmark::State& state) {
  Stage s(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), static_cast<int>(state.range(2)));
  for (auto _ : state) {
    s.rs->Invalidate();
    s.rs->DrawFrame();
  }
}
BENCHMARK(BM_DrawFrame)
    ->Args({300, 500, 20})
    ->Args({300, 0, 0})
    ->Args({0, 500, 0})
    ->Args({0, 0, 20})
    ->Args({0, 0, 0})
    ->Unit(benchmark::kMillisecond);

// The busy frame with the heavier effects on screen as well: a full fire (150 flickering
// tongues), two bricks' shards (20) breaking, their sparks in the 500 dots, drawn each frame as
// they move and change.
void BM_DrawFrameWithFireAndShards(benchmark::State& state) {
  Stage s;
  auto& flames = LastingParticles(*s.engine, "Fire", 0.3f, 0.42f, 1.2f);
  flames.shape = ParticleShape::Flame;
  flames.startColor = {1, 0.72f, 0.25f, 0.9f};
  flames.endColor = {0.95f, 0.15f, 0.03f, 0};
  flames.endSize = 0.35f;
  flames.Emit(150);
  auto& shards = LastingParticles(*s.engine, "Shards", 1, 0.17f, 0.5f);
  shards.shape = ParticleShape::Shard;
  shards.endSize = 0.55f;
  shards.Emit(20);
  s.rs->DrawFrame();
  for (auto _ : state) {
    s.rs->Invalidate();
    s.engine->RunFrame(1 / 60.0);  // particles move, age and flicker, and the frame is drawn
  }
}
BENCHMARK(BM_DrawFrameWithFireAndShards)->Unit(benchmark::kMillisecond);

// The same frame while every label's text changes (a running score or timer on each).
void BM_DrawFrameChangingText(benchmark::State& state) {
  Stage s;
  int n = 0;
  for (auto _ : state) {
    ++n;
    for (Label* l : s.labels) l->SetText("Score " + std::to_string(n));
    s.rs->DrawFrame();
  }
}
BENCHMARK(BM_DrawFrameChangingText)->Unit(benchmark::kMillisecond);

// The busy frame again with nothing changed since the last one (a still menu, the pause panel):
// noting what it would draw and finding nothing new.
void BM_DrawFrameStill(benchmark::State& state) {
  Stage s;
  for (auto _ : state) s.rs->DrawFrame();
}
BENCHMARK(BM_DrawFrameStill)->Unit(benchmark::kMicrosecond);

// The busy frame with one ball-sized sprite moving: only its old and new place are drawn.
void BM_DrawFrameOneMoving(benchmark::State& state) {
  Stage s;
  SceneObject& ball = s.engine->CreateObject("Moving", nullptr);
  auto& sv = ball.Add<SpriteView>();
  sv.sprite = Sprite::Load("showcase/ball.svg");
  sv.size = {0.2f, 0.2f};
  sv.order = 5;
  float x = -2;
  for (auto _ : state) {
    x = x > 2 ? -2 : x + 0.05f;
    ball.transform.SetPosition({x, 0});
    s.rs->DrawFrame();
  }
}
BENCHMARK(BM_DrawFrameOneMoving)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace br

namespace br {
namespace {

// The game scene itself at 1080 × 1920 with every drawn effect of play on screen at once: three
// spiked, sticky balls in flight with their spike rings and trails, the guns firing two streams,
// the paddle shrinking, two falling bonuses with their glow, a brick's burst with its shards, and
// the HUD's row of effect icons showing all four (the guns with their count). Each iteration is a
// whole frame: the game's own update and the drawing.
struct EffectsFrame : bench::ScratchEngine {
  EffectsFrame() : ScratchEngine("br-bench-effects") { rs = DrawOffscreen(*engine); }
  void Setup() {
    GameManager& gm = bench::BusyLevel(*engine, 22, true);
    PlayerBehaviour::Instance->CallRepeating("Shoot", 0.1f, 0.2f);
    PlayerBehaviour::Instance->animator->SetBool("Shrunk", true);
    for (float x : {-1.5f, 1.5f}) {
      SceneObject& bonus = Spawn(*gm.collectible, Vec2{x, 1}, 0);
      bonus.Get<Collectible>()->isLife = true;
      bonus.Get<SpriteView>()->sprite = Sprite::Load("bonus_life.svg");
    }
    Spawn(*FindTemplate("Explosion"), Vec2{0, 2}, 0);
    for (int i = 0; i < 5; ++i) engine->RunFrame(1.0 / 60);
  }
  RenderSystem* rs = nullptr;
};

void BM_GameFrameWithEffectsAndIconRow(benchmark::State& state) {
  EffectsFrame f;
  f.Setup();
  int frames = 0;
  for (auto _ : state) {
    f.engine->RunFrame(1.0 / 60);
    if (++frames % 120 == 0) {
      // Start over while the effects are all still on (bonuses caught or gone, balls lost).
      state.PauseTiming();
      f.Setup();
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_GameFrameWithEffectsAndIconRow)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace br

namespace br {
namespace {

// A minute of play as a window without a GPU shows it: the built-in player (seed 5) on a level at
// 540 x 960, each frame drawn where it changed into a surface that keeps its pixels, as
// `--autoplay --seed 5 --level N` plays in a window at a steady 60 frames a second. Arguments:
// the start level (9 and 17 the fire levels, 11 the ocean, 13 the spawner, 3 a plain one).
void BM_WindowPlayMinute(benchmark::State& state) {
  const auto level = std::to_string(state.range(0));
  constexpr int kFrames = 3600;
  int64_t drawn = 0;
  for (auto _ : state) {
    state.PauseTiming();
    SetConfigValue("game.level", level);
    Random::Seed(5);
    auto scratch = std::make_unique<bench::ScratchEngine>("br-bench-window-play");
    Engine& engine = *scratch->engine;
    RenderSystem* rs = engine.System<RenderSystem>();
    rs->SetOutputSize(540, 960);
    rs->EnableOffscreen();
    engine.AddSystem(std::make_unique<AutoplaySystem>(5));
    engine.LoadSceneNow("GameScene");
    state.ResumeTiming();
    for (int i = 0; i < kFrames; ++i) {
      engine.RunFrame(1.0 / 60);
      drawn += rs->PixelsDrawnLastFrame();
    }
    state.PauseTiming();
    scratch.reset();
    state.ResumeTiming();
  }
  SetConfigValue("game.level", "");
  const double frames = static_cast<double>(kFrames) * static_cast<double>(state.iterations());
  state.counters["per_frame"] =
      benchmark::Counter(frames, benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
  state.counters["drawn_px"] = static_cast<double>(drawn) / frames;
}
BENCHMARK(BM_WindowPlayMinute)->Arg(9)->Arg(17)->Arg(11)->Arg(13)->Arg(3)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace br
