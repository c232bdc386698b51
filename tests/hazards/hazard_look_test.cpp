// What the hazards look like against what they do, read from the drawn pixels of the real levels:
// the crusher is drawn where its colliders are, so its plate meets the cat as the cat is pressed,
// and the ocean's raft rides the drawn water at every height it sinks to.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/render/render_system.h"
#include "game/game_fixture.h"
#include "hazards/spawner.h"
#include "platform/physics.h"
#include "platform/render.h"
#include "support/input_hooks.h"

namespace br::test {
namespace {

constexpr int kW = 1080, kH = 1920;
/// Within a pixel: the pixel an edge crosses shows, however little of it the sprite covers.
constexpr double kEdge = 1.5;

/// The output pixels where one sprite shows: the frame drawn with it and without it, compared.
class SpriteMask {
 public:
  explicit SpriteMask(SpriteView& view) {
    RenderSystem& rs = *RenderSystem::Current();
    std::vector<uint8_t> with = Draw(rs);
    float alpha = view.color.a;
    view.color.a = 0;
    std::vector<uint8_t> without = Draw(rs);
    view.color.a = alpha;
    bpp_ = rs.TargetSurface()->format->BytesPerPixel;
    pitch_ = rs.TargetSurface()->pitch;
    shows_.assign(static_cast<size_t>(kW) * kH, false);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        size_t at = static_cast<size_t>(y) * pitch_ + static_cast<size_t>(x) * bpp_;
        shows_[static_cast<size_t>(y) * kW + x] = std::memcmp(&with[at], &without[at], bpp_) != 0;
      }
  }
  bool Shows(int x, int y) const {
    return x >= 0 && y >= 0 && x < kW && y < kH && shows_[static_cast<size_t>(y) * kW + x];
  }
  /// The lower edge of what shows in column x (output pixels from the top, the pixel row's own
  /// lower edge), searching up from row `below`; -1 when nothing shows there.
  int LowerEdge(int x, int below = kH - 1) const {
    for (int y = below; y >= 0; --y)
      if (Shows(x, y)) return y + 1;
    return -1;
  }
  /// The top edge of what shows in column x, searching down from row `from`; -1 for nothing.
  int TopEdge(int x, int from = 0) const {
    for (int y = from; y < kH; ++y)
      if (Shows(x, y)) return y;
    return -1;
  }
  int LeftEdge(int y) const {
    for (int x = 0; x < kW; ++x)
      if (Shows(x, y)) return x;
    return -1;
  }
  int RightEdge(int y) const {
    for (int x = kW - 1; x >= 0; --x)
      if (Shows(x, y)) return x + 1;
    return -1;
  }

 private:
  static std::vector<uint8_t> Draw(RenderSystem& rs) {
    rs.Invalidate();
    rs.DrawFrame();
    SDL_Surface* s = rs.TargetSurface();
    const uint8_t* p = static_cast<const uint8_t*>(s->pixels);
    return {p, p + static_cast<size_t>(s->pitch) * s->h};
  }
  int bpp_ = 4, pitch_ = 0;
  std::vector<bool> shows_;
};

/// A world point in output pixels (x right, y down from the top).
Vec2 ToOutput(Vec2 world) {
  return RenderSystem::Current()->ScreenToOutput(Camera::Main()->WorldToScreen(world));
}

class HazardLookTest : public GameSceneTest {
 protected:
  void StartAt(int index) {
    Start([&] {
      Prefs::SetInt("StartLvl", index);
      Prefs::SetInt("Instructions", 1);
    });
    DrawOffscreen(kW, kH);
  }
  SceneObject& Child(const char* name) {
    SceneObject* c = CurrentLevel() ? CurrentLevel()->FindChild(name) : nullptr;
    if (!c) throw std::runtime_error(std::string("no ") + name);
    return *c;
  }
  /// The collider on `o` that is (or is not) a trigger area.
  static Collider& ColliderOf(SceneObject& o, bool trigger) {
    for (Collider* c : o.GetAll<Collider>())
      if (c->isTrigger == trigger) return *c;
    throw std::runtime_error("no such collider on " + o.Name());
  }
  /// The game running on for `s` seconds, in frames of 1/30 s.
  void GameSeconds(double s) { scene->Frames(static_cast<int>(s * 30 + 0.5), 1.0 / 30); }
};

// The crusher's block is drawn over its solid box and its pressing plate over the sensor that
// squashes the cat, at every step of the descent; the plate touches the cat in the frame the cat
// is squashed, and the squashed cat stays on its platform under it.
TEST_F(HazardLookTest, TheCrusherIsDrawnWhereItsCollidersAreAndItsPlateMeetsTheCat) {
  for (int index : {7, 15, 21}) {  // Crusher01, CrusherRelease01, Crusher02
    SCOPED_TRACE(index);
    StartAt(index);
    SceneObject& crusher = Child("Crusher");
    SceneObject& cat = Child("Cat");
    auto checkDrawnOverColliders = [&](const char* when) {
      SCOPED_TRACE(when);
      SpriteMask mask(*crusher.Get<SpriteView>());
      Rect box = ColliderOf(crusher, false).Bounds(), plate = ColliderOf(crusher, true).Bounds();
      Vec2 boxMin = ToOutput(box.min), boxMax = ToOutput(box.max), plateMin = ToOutput(plate.min),
           plateMax = ToOutput(plate.max);
      // Output y runs down: a world minimum is the larger output y.
      for (int x = static_cast<int>(plateMin.x) + 3; x < plateMax.x - 3; x += 7)
        EXPECT_NEAR(mask.LowerEdge(x), plateMin.y, kEdge) << "plate, column " << x;
      for (int x = static_cast<int>(boxMin.x) + 3; x < plateMin.x - 3; x += 7)
        EXPECT_NEAR(mask.LowerEdge(x), boxMin.y, kEdge) << "block, column " << x;
      for (int x = static_cast<int>(plateMax.x) + 3; x < boxMax.x - 3; x += 7)
        EXPECT_NEAR(mask.LowerEdge(x), boxMin.y, kEdge) << "block, column " << x;
      for (int y = static_cast<int>(boxMax.y) + 30; y < boxMin.y - 10; y += 11) {
        EXPECT_NEAR(mask.LeftEdge(y), boxMin.x, kEdge) << "row " << y;
        EXPECT_NEAR(mask.RightEdge(y), boxMax.x, kEdge) << "row " << y;
      }
    };
    GameSeconds(5);
    checkDrawnOverColliders("waiting");

    ASSERT_TRUE(scene->FramesUntil([&] { return cat.Get<Animator>()->GetBool("Squish"); }, 60 * 30, 1.0 / 30));
    checkDrawnOverColliders("the squash");
    {
      // The plate is drawn over the cat: where they come closest, the cat shows right up to it.
      SpriteMask plate(*crusher.Get<SpriteView>()), catMask(*cat.Get<SpriteView>());
      Rect c = cat.Get<SpriteView>()->Bounds();
      int gap = kH;
      for (int x = static_cast<int>(ToOutput(c.min).x); x < ToOutput(c.max).x; ++x) {
        int catTop = catMask.TopEdge(x), plateBottom = plate.LowerEdge(x);
        if (catTop >= 0 && plateBottom >= 0) gap = std::min(gap, catTop - plateBottom);
      }
      EXPECT_LE(gap, 1) << "pixels between the plate and the cat as it is squashed";
    }

    GameSeconds(3);
    {
      SCOPED_TRACE("squashed");
      checkDrawnOverColliders("squashed");
      SpriteMask catMask(*cat.Get<SpriteView>());
      float platformTop = ToOutput({0, ColliderOf(Child("Platform"), false).Bounds().max.y}).y;
      Vec2 at = ToOutput(cat.transform.Position());
      int lowest = -1;
      for (int x = static_cast<int>(at.x) - 40; x < at.x + 40; ++x) lowest = std::max(lowest, catMask.LowerEdge(x));
      EXPECT_NEAR(lowest, platformTop, 3.0) << "the squashed cat is not standing on its platform";
    }
    GameSeconds(14);
    checkDrawnOverColliders("far down");
  }
}

// The raft is drawn over its whole body, and the drawn water's edge is the surface the raft floats
// on, at each height the ocean sinks to: the raft stands in the drawn water as deep as it floats,
// rising and falling with it.
TEST_F(HazardLookTest, TheRaftRidesTheDrawnWaterAtEveryHeight) {
  for (int index : {11, 19}) {  // Ocean01, Ocean02
    SCOPED_TRACE(index);
    StartAt(index);
    SceneObject& raft = Child("Raft");
    SceneObject& ocean = Child("Ocean");
    SpriteView& hull = *raft.FindChild("Hull")->Get<SpriteView>();
    SpriteView& water = *ocean.FindChild("Surface")->Get<SpriteView>();
    std::vector<float> depths;
    // Half a second after a step of the sinking, when the raft has settled at the new height.
    for (double at : {9.5, 20.5, 35.5}) {
      SCOPED_TRACE(at);
      GameSeconds(at - (depths.empty() ? 0 : (at == 20.5 ? 9.5 : 20.5)));
      float surface = ocean.Get<WaterArea>()->surfaceLevel;
      Rect body = ColliderOf(raft, false).Bounds();
      SpriteMask drawnRaft(hull), drawnWater(water);
      Vec2 lo = ToOutput(body.min), hi = ToOutput(body.max);
      // The drawn water's edge, over a stretch as wide as the raft (whole waves): the surface.
      double edge = 0;
      int columns = 0;
      for (int x = static_cast<int>(lo.x); x < hi.x; ++x, ++columns) edge += drawnWater.TopEdge(x);
      EXPECT_NEAR(edge / columns, ToOutput({0, surface}).y, kEdge) << "the drawn water is not at the surface";
      // The raft drawn over its body: its deck is the body's top, its drums reach the body's bottom.
      int top = kH, bottom = -1;
      for (int x = static_cast<int>(lo.x) + 3; x < hi.x - 3; ++x) {
        if (int t = drawnRaft.TopEdge(x); t >= 0) top = std::min(top, t);
        bottom = std::max(bottom, drawnRaft.LowerEdge(x));
      }
      EXPECT_NEAR(top, hi.y, kEdge);
      EXPECT_NEAR(bottom, lo.y, kEdge);
      depths.push_back(surface - body.min.y);
    }
    // The same depth in the water at every height: it rides the surface down.
    EXPECT_LT(ocean.Get<WaterArea>()->surfaceLevel, -0.35f);
    for (float d : depths) EXPECT_NEAR(d, depths.front(), 1.0 / 192);
  }
}

// The spawner's lamp flashes as each copy appears in its bay, with a glow, fades back while the
// machine waits, and stays dark once it has made its last copy.
TEST_F(HazardLookTest, TheSpawnersLampFlashesWithEachCopyAndGoesDarkWhenSpent) {
  StartAt(13);  // Spawner01
  SceneObject& spawner = Child("Spawner");
  SpawnBricks& spawn = *spawner.Get<SpawnBricks>();
  SpawnerLamp& lamp = *spawner.Get<SpawnerLamp>();
  SpriteView& light = *spawner.FindChild("Lamp")->Get<SpriteView>();
  Particles& glow = *spawner.FindChild("Glow")->Get<Particles>();
  auto is = [](Color a, Color b) {
    return std::abs(a.r - b.r) < 1e-3f && std::abs(a.g - b.g) < 1e-3f && std::abs(a.b - b.b) < 1e-3f;
  };
  for (int copy = spawn.Counter() + 1; copy <= spawn.maxBricks + 1; ++copy) {
    SCOPED_TRACE(copy);
    if (spawn.Counter() < copy) {
      ASSERT_TRUE(scene->FramesUntil([&] { return spawn.Counter() >= copy; }, 60 * 10, 1.0 / 60));
    }
    EXPECT_TRUE(is(light.color, lamp.flash)) << "no flash as the copy appears";
    EXPECT_GT(glow.ParticleCount(), 0) << "no glow in the bay";
    scene->Frames(static_cast<int>(lamp.flashTime * 60) + 2, 1.0 / 60);
    EXPECT_TRUE(is(light.color, copy > spawn.maxBricks ? lamp.spent : lamp.idle));
  }
  GameSeconds(10);
  EXPECT_EQ(spawn.Counter(), spawn.maxBricks + 1);
  EXPECT_TRUE(is(light.color, lamp.spent));
}

// The ball, a bonus and the paddle show whole in the middle of a fire at its fullest: every pixel
// of each where it is opaque is the same with the flames burning around it as with no flames at
// all, so nothing of the fire draws over them.
TEST_F(HazardLookTest, TheBallABonusAndThePaddleShowThroughTheFlames) {
  for (int index : {9, 17}) {  // Fire01, Fire02
    SCOPED_TRACE(index);
    StartAt(index);
    SceneObject& fire = Child("Fire");
    GameSeconds(25);  // the fire has grown for 25 s
    std::vector<Particles*> flames = fire.FindAllInDescendants<Particles>(true);  // its own included
    int burning = 0;
    for (Particles* p : flames) burning += p->ParticleCount();
    ASSERT_GT(burning, 100);
    Vec2 heart = fire.transform.Position() + Vec2{0, 0.35f};

    SceneObject* bonus = &Spawn(*gm().collectible, heart + Vec2{0.6f, 0}, 0);
    SceneObject* paddle = gm().Paddle.Get();
    paddle->transform.SetPosition(heart + Vec2{0, -0.35f});
    SceneObject& ball = FirstBall();
    ball.transform.SetPosition(heart + Vec2{-0.5f, 0.1f});
    struct Shown {
      const char* what;
      SceneObject* object;
    };
    for (Shown s : {Shown{"ball", &ball}, Shown{"bonus", bonus}, Shown{"paddle", paddle}}) {
      SCOPED_TRACE(s.what);
      SpriteView& view = *s.object->Get<SpriteView>();
      SpriteMask mask(view);
      RenderSystem& rs = *RenderSystem::Current();
      auto draw = [&] {
        rs.Invalidate();
        rs.DrawFrame();
        const SDL_Surface* t = rs.TargetSurface();
        const uint8_t* px = static_cast<const uint8_t*>(t->pixels);
        return std::vector<uint8_t>(px, px + static_cast<size_t>(t->pitch) * t->h);
      };
      std::vector<uint8_t> inFire = draw();
      std::vector<std::pair<Color, Color>> colours;
      for (Particles* p : flames) {
        colours.push_back({p->startColor, p->endColor});
        p->startColor.a = p->endColor.a = 0;
      }
      std::vector<uint8_t> noFire = draw();
      for (size_t i = 0; i < flames.size(); ++i) std::tie(flames[i]->startColor, flames[i]->endColor) = colours[i];
      const SDL_Surface* t = rs.TargetSurface();
      // The inner part of the sprite (where it is opaque): a margin off its drawn edge.
      Rect b = view.Bounds();
      Vec2 lo = ToOutput(b.min), hi = ToOutput(b.max);
      int x0 = static_cast<int>(lo.x + (hi.x - lo.x) * 0.3f), x1 = static_cast<int>(hi.x - (hi.x - lo.x) * 0.3f);
      int y0 = static_cast<int>(hi.y + (lo.y - hi.y) * 0.3f), y1 = static_cast<int>(lo.y - (lo.y - hi.y) * 0.3f);
      int covered = 0, differ = 0, touched = 0;
      for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
          if (!mask.Shows(x, y)) continue;
          ++covered;
          size_t at = static_cast<size_t>(y) * t->pitch + static_cast<size_t>(x) * t->format->BytesPerPixel;
          for (int k = 0; k < 3; ++k) {
            int d = std::abs(int{inFire[at + k]} - int{noFire[at + k]});
            if (d > 2) {
              ++differ;
              break;
            }
          }
        }
      // The flames do reach round the sprite: just outside it the two pictures differ.
      for (int x = x0; x <= x1; ++x)
        for (int y : {static_cast<int>(hi.y) - 6, static_cast<int>(lo.y) + 6}) {
          size_t at = static_cast<size_t>(y) * t->pitch + static_cast<size_t>(x) * t->format->BytesPerPixel;
          if (std::memcmp(&inFire[at], &noFire[at], 3) != 0) ++touched;
        }
      ASSERT_GT(covered, 20);
      EXPECT_GT(touched, 0) << "no flame near it: the check would see nothing";
      EXPECT_EQ(differ, 0) << "of " << covered << " pixels, the flames draw over " << differ;
    }
  }
}

}  // namespace
}  // namespace br::test
