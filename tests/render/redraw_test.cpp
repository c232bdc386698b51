// Drawing only what changed: a still frame draws and presents nothing, and a frame drawn in
// parts is the same picture, pixel for pixel, as the frame drawn whole.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/render/canvas.h"
#include "engine/render/svg_raster.h"
#include "engine/render/render_system.h"
#include "platform/prefs.h"
#include "platform/render.h"
#include "support/cache_dir.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// What the output shows, drawn onto a surface of its own or through the renderer.
std::vector<Uint8> Pixels(RenderSystem& rs) {
  if (SDL_Surface* s = rs.TargetSurface()) {
    const Uint8* p = static_cast<const Uint8*>(s->pixels);
    return std::vector<Uint8>(p, p + static_cast<size_t>(s->pitch) * s->h);
  }
  std::vector<Uint8> out(size_t{4} * rs.OutputWidth() * rs.OutputHeight());
  EXPECT_EQ(SDL_RenderReadPixels(rs.Renderer(), nullptr, SDL_PIXELFORMAT_ARGB8888, out.data(), rs.OutputWidth() * 4), 0)
      << SDL_GetError();
  return out;
}

// Draws the current state in parts (what changed since the last frame drew), then again whole,
// and says whether the two pictures differ in any pixel. (The state is drawn again because the
// end of a frame may have changed it since that frame's drawing: a broken brick is gone.)
bool WholeFrameDiffers(RenderSystem& rs) {
  rs.DrawFrame();
  std::vector<Uint8> parts = Pixels(rs);
  rs.Invalidate();
  rs.DrawFrame();
  return Pixels(rs) != parts;
}

TEST(Redraw, AStillMenuDrawsNothingAndPlayDrawsOnlyWhatChangedAsTheWholeFrameWould) {
  test::TestScene scene;
  test::DrawOffscreen(540, 960);
  RenderSystem& rs = *RenderSystem::Current();
  const int64_t whole = int64_t{540} * 960;

  scene.Load("OpeningScene");
  scene.Seconds(2);  // past whatever the menu shows as it opens
  for (int i = 0; i < 10; ++i) {
    scene.Frames(1);
    EXPECT_EQ(rs.PixelsDrawnLastFrame(), 0) << "still menu, frame " << i;
  }
  EXPECT_FALSE(WholeFrameDiffers(rs));

  scene.Load("GameScene");
  scene.Seconds(1);
  // The introduction of a first game, still over a paused game; then the touch pad launches.
  for (int i = 0; i < 5; ++i) {
    scene.Frames(1);
    EXPECT_EQ(rs.PixelsDrawnLastFrame(), 0) << "introduction, frame " << i;
  }
  ASSERT_TRUE(test::PressWidget(scene, "Intro/Card/Close"));
  scene.Seconds(0.5);
  test::PressAtWorld(scene, {0, -2}, 1);
  int partial = 0, checked = 0;
  for (int i = 0; i < 600; ++i) {
    scene.Frames(1);
    int64_t drawn = rs.PixelsDrawnLastFrame();
    if (drawn > 0 && drawn < whole) ++partial;
    if (drawn > 0 && drawn < whole) {
      ++checked;
      ASSERT_FALSE(WholeFrameDiffers(rs)) << "frame " << i << " drawn in parts differs from the whole frame";
    }
  }
  EXPECT_GT(checked, 3);
  // A ball in flight, the paddle and the score: most frames touch a small part of the view.
  EXPECT_GT(partial, 300);

  // The pause panel over a stopped game: nothing moves, nothing is drawn.
  ASSERT_TRUE(test::PressWidget(scene, "HUD/Pause"));
  scene.Seconds(1);
  for (int i = 0; i < 10; ++i) {
    scene.Frames(1);
    EXPECT_EQ(rs.PixelsDrawnLastFrame(), 0) << "paused, frame " << i;
  }
  EXPECT_FALSE(WholeFrameDiffers(rs));
}

TEST(Redraw, AWindowWithoutAGpuPresentsOnlyFramesThatChanged) {
  // A window of the display-less driver: drawn in software into the window's own pixels. Asked
  // for as a hint, not in the environment, which a worker may be reading.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  struct Reset {
    ~Reset() { SDL_ResetHint(SDL_HINT_VIDEODRIVER); }
  } reset;
  test::TestScene::Options o;
  o.installSystems = false;
  test::TestScene scene(o);
  RenderSystem::Options ro;
  ro.headless = false;
  ro.width = 270;
  ro.height = 480;
  auto& rs = scene.engine().AddSystem(std::make_unique<RenderSystem>(ro));
  ASSERT_TRUE(rs.HasWindow());
  EXPECT_TRUE(rs.DrawsIntoWindowSurface());
  SceneObject& cam = scene.Create("Camera");
  cam.SetTag("MainCamera");
  cam.Add<Camera>();
  SceneObject& dot = scene.Create("Dot");
  auto& sv = dot.Add<SpriteView>();
  sv.sprite = Sprite::Load("showcase/ball.svg");
  sv.size = {0.4f, 0.4f};

  scene.Frames(3);
  uint64_t presented = rs.FramesPresented();
  EXPECT_GE(presented, 1u);
  scene.Frames(5);
  EXPECT_EQ(rs.FramesPresented(), presented);
  dot.transform.SetPosition({1, 1});
  scene.Frames(1);
  EXPECT_EQ(rs.FramesPresented(), presented + 1);
  // The old and the new place of the dot, not the window.
  EXPECT_GT(rs.PixelsDrawnLastFrame(), 0);
  EXPECT_LT(rs.PixelsDrawnLastFrame(), int64_t{270} * 480 / 4);
}

// The fire level in play, drawn in parts over the still layer (the background, the bricks and
// the fire's platform kept as one picture under the flames), is the same picture, pixel for
// pixel, as the frame drawn whole without the layer: also when something the layer holds
// changes under the flames (the platform's colour, then the field's own), which makes it again.
TEST(Redraw, TheStillLayerUnderTheFireIsMadeAgainWhenWhatItHoldsChanges) {
  test::TestScene scene;
  Prefs::SetInt("StartLvl", 9);  // Fire01
  Prefs::SetInt("Instructions", 1);
  scene.Load("GameScene");
  test::DrawOffscreen(540, 960);
  scene.Frames(1);
  RenderSystem& rs = *RenderSystem::Current();
  Canvas& canvas = rs.canvas();
  SceneObject* level = FindWithTag("Levels");
  ASSERT_NE(level, nullptr);
  SceneObject* platform = level->FindChild("Platform");
  ASSERT_NE(platform, nullptr);
  scene.Seconds(0.5);
  test::PressAtWorld(scene, {0, -2}, 1);
  // This frame as drawn (in parts, over the layer) against the same frame drawn whole, each draw
  // on its own.
  auto sameAsWithoutLayer = [&] {
    rs.DrawFrame();
    std::vector<Uint8> parts = Pixels(rs);
    canvas.UseStillLayer(false);
    rs.Invalidate();
    rs.DrawFrame();
    canvas.UseStillLayer(true);
    return Pixels(rs) == parts;
  };
  auto play = [&](int frames, const char* what) {
    for (int i = 0; i < frames; ++i) {
      scene.Frames(1);
      ASSERT_TRUE(sameAsWithoutLayer()) << what << ", frame " << i;
    }
  };
  play(240, "fire burning");
  ASSERT_GE(canvas.StillLayerBuilds(), 1u);
  EXPECT_GE(canvas.StillLayerDraws(), 10u);  // the gradient, the background, the bricks, ...
  EXPECT_GT(canvas.StillLayerUses(), 150u);

  for (auto change : {+[](SceneObject& p) { p.Get<SpriteView>()->color = {0.4f, 0.9f, 0.5f, 1}; },
                      +[](SceneObject&) { Camera::Main()->background = {0.5f, 0.1f, 0.1f, 1}; }}) {
    const uint64_t builds = canvas.StillLayerBuilds(), uses = canvas.StillLayerUses();
    change(*platform);
    play(90, "after a change under the flames");
    EXPECT_GT(canvas.StillLayerBuilds(), builds);
    EXPECT_GT(canvas.StillLayerUses(), uses + 40);
  }
}

// A picture rasterised once at a size is read back from the cache directory the same to the
// byte, in the pictures' own format; a damaged cache file is rasterised again, and one an older
// build kept in the rasteriser's byte order is read as the same picture and kept anew.
TEST(Redraw, SpriteRastersComeBackFromTheCacheAsTheyWereMade) {
  namespace fs = std::filesystem;
  test::TestScene scene;
  const fs::path cacheDir = fs::path(scene.TempDir()) / "cache";
  test::CacheDirForTest cache(cacheDir);
  const std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\"><rect x=\"2\" y=\"2\" width=\"36\" "
      "height=\"16\" rx=\"5\" fill=\"#e04030\" stroke=\"#fff\" stroke-width=\"1.5\"/></svg>";
  auto pixels = [](SDL_Surface* s) {
    std::vector<Uint8> out;
    for (int y = 0; y < s->h; ++y) {
      const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
      out.insert(out.end(), row, row + s->w * 4);
    }
    return out;
  };
  SDL_Surface* made = RasteriseSvg(svg, 64, 32);
  ASSERT_NE(made, nullptr);
  std::vector<fs::path> files;
  for (auto& e : fs::directory_iterator(cacheDir))
    if (e.path().filename().string().rfind("raster-", 0) == 0) files.push_back(e.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(made->format->format, static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
  SDL_Surface* again = RasteriseSvg(svg, 64, 32);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->format->format, made->format->format);
  EXPECT_EQ(pixels(again), pixels(made));
  auto fileFormat = [&] {
    std::ifstream in(files[0], std::ios::binary);
    char head[8 + 12] = {};
    in.read(head, sizeof head);
    int32_t format = 0;
    std::memcpy(&format, head + 16, 4);
    return static_cast<Uint32>(format);
  };
  EXPECT_EQ(fileFormat(), static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
  {
    SDL_Surface* older = SDL_ConvertSurfaceFormat(made, SDL_PIXELFORMAT_ABGR8888, 0);
    ASSERT_NE(older, nullptr);
    std::ofstream out(files[0], std::ios::binary | std::ios::trunc);
    const int32_t head[3] = {older->w, older->h, static_cast<int32_t>(older->format->format)};
    out.write("BRRAST01", 8);
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    for (int y = 0; y < older->h; ++y) out.write(static_cast<const char*>(older->pixels) + y * older->pitch, older->w * 4);
    SDL_FreeSurface(older);
  }
  SDL_Surface* fromOlder = RasteriseSvg(svg, 64, 32);
  ASSERT_NE(fromOlder, nullptr);
  EXPECT_EQ(fromOlder->format->format, made->format->format);
  EXPECT_EQ(pixels(fromOlder), pixels(made));
  EXPECT_EQ(fileFormat(), static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
  SDL_FreeSurface(fromOlder);
  // Another size is a raster of its own, not the cached one.
  SDL_Surface* other = RasteriseSvg(svg, 32, 16);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->w, 32);
  for (std::string bad : {std::string("BRRAST01 short"), std::string()}) {
    std::ofstream(files[0], std::ios::binary | std::ios::trunc) << bad;
    SDL_Surface* redone = RasteriseSvg(svg, 64, 32);
    ASSERT_NE(redone, nullptr);
    EXPECT_EQ(pixels(redone), pixels(made));
    SDL_FreeSurface(redone);
  }
  SDL_FreeSurface(made);
  SDL_FreeSurface(again);
  SDL_FreeSurface(other);
}

// Drawn through a renderer onto an output that keeps its pixels (as into a browser's canvas), the
// world is a picture of its own: shaken, that picture is shown moved (the view's gradient where
// it moved away, the overlays unmoved) and none of its draws is made again; a burst of pieces
// draws a few regions of it again, not all of it; and every frame, in parts, is the same picture as
// the same frame drawn whole.
TEST(Redraw, AShakenWorldIsItsOwnPictureShownMovedAndDrawnInPartsAsWhole) {
  test::TestScene scene;
  RenderSystem& rs = *RenderSystem::Current();
  const int w = 180, h = 320;  // the view's own shape: no letterbox bars
  rs.SetOutputSize(w, h);
  rs.EnableOffscreenThroughRenderer();
  ASSERT_EQ(rs.TargetSurface(), nullptr);
  Canvas& canvas = rs.canvas();
  ASSERT_TRUE(canvas.KeepsWorldLayer());
  // Screen points have y up; the world lies inside a clip with a margin round it, a panel over it.
  const Rect field{{20, 20}, {160, 300}};
  auto frame = [&](int dx, int dy, float ballX, int pieces) {
    canvas.BeginFrame();
    canvas.Gradient({0.2f, 0.3f, 0.6f, 1}, {0.05f, 0.05f, 0.1f, 1});
    canvas.Clip(&field);
    canvas.BeginWorld(dx, dy);
    for (int i = 0; i < 4; ++i)
      canvas.FillRoundRect({{25.f + 33 * i, 240}, {51.f + 33 * i, 260}}, 4, {0.9f, 0.3f + 0.15f * i, 0.2f, 1});
    canvas.FillCircle({ballX, 120}, 8, {1, 1, 1, 1});
    for (int i = 0; i < pieces; ++i)
      canvas.FillCircle({25.f + (i * 29 + pieces * 3) % 130, 70.f + (i * 47) % 150}, 1.5f, {1, 0.8f, 0.3f, 1});
    canvas.EndWorld();
    canvas.FillRoundRect({{40, 30}, {140, 60}}, 0, {0.1f, 0.8f, 0.4f, 1});
    canvas.Clip(nullptr);
    canvas.FinishFrame(true);
    return Pixels(rs);
  };
  auto whole = [&](int dx, int dy, float ballX, int pieces) {
    canvas.Invalidate();
    return frame(dx, dy, ballX, pieces);
  };
  auto at = [&](const std::vector<Uint8>& px, int x, int y) {
    uint32_t v;
    std::memcpy(&v, &px[(static_cast<size_t>(y) * w + x) * 4], 4);
    return v;
  };
  // Output pixels (y down) of the field and of the panel over it.
  const PixelRect fieldPx{20, 20, 140, 280}, panelPx{40, 260, 100, 30};
  auto inside = [](const PixelRect& r, int x, int y) { return x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h; };

  struct Step {
    int dx, dy;
    float ballX;
    int pieces;       // small pieces strewn over the field
    bool worldDrawn;  // whether any of the world's picture is drawn again
  };
  const Step steps[] = {{0, 0, 90, 0, false}, {0, 0, 93, 0, true},  {3, -2, 93, 0, false}, {-4, 5, 93, 0, false},
                        {-4, 5, 97, 0, true}, {-4, 5, 97, 0, false}, {0, 0, 97, 0, false},  {0, 0, 100, 0, true},
                        {0, 0, 100, 40, true}, {2, 3, 100, 41, true}, {2, 3, 100, 0, true}};
  frame(0, 0, 90, 0);
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << "shown moved " << s.dx << ", " << s.dy << ", ball at " << s.ballX << ", "
                                    << s.pieces << " pieces");
    const std::vector<Uint8> parts = frame(s.dx, s.dy, s.ballX, s.pieces);
    EXPECT_EQ(canvas.WorldPixelsDrawnLastFrame() > 0, s.worldDrawn);
    EXPECT_LT(canvas.WorldPixelsDrawnLastFrame(), w * h / 2);
    const std::vector<Uint8> still = whole(0, 0, s.ballX, s.pieces);
    const std::vector<Uint8> drawnWhole = whole(s.dx, s.dy, s.ballX, s.pieces);
    EXPECT_TRUE(parts == drawnWhole);
    // The field shows the unmoved world moved; the margin and the panel are as unmoved.
    int moved = 0, wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t px = at(parts, x, y);
        if (!inside(fieldPx, x, y) || inside(panelPx, x, y)) {
          wrong += px != at(still, x, y);
        } else if (inside(fieldPx, x - s.dx, y - s.dy) && !inside(panelPx, x - s.dx, y - s.dy)) {
          wrong += px != at(still, x - s.dx, y - s.dy);
          moved += px != at(still, x, y);
        }
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(moved > 0, s.dx != 0 || s.dy != 0);
  }
}

// The game shaken while paused under its panel: onto a surface of its own the world is moved draw
// by draw (its pictures exactly as drawn headless); through a renderer that keeps its pixels it is
// its own picture shown moved, and none of the world's draws is made again.
TEST(Redraw, APausedGameShakesOnEitherOutputAndThroughTheRendererDrawsNoneOfTheWorldAgain) {
  for (bool throughRenderer : {false, true}) {
    SCOPED_TRACE(throughRenderer ? "through the renderer" : "onto a surface");
    test::TestScene scene;
    scene.Load("GameScene");
    RenderSystem& rs = *RenderSystem::Current();
    rs.SetOutputSize(270, 480);
    if (throughRenderer)
      rs.EnableOffscreenThroughRenderer();
    else
      rs.EnableOffscreen();
    Canvas& canvas = rs.canvas();
    ASSERT_EQ(canvas.KeepsWorldLayer(), throughRenderer);
    scene.Seconds(1);
    ASSERT_TRUE(test::PressWidget(scene, "Intro/Card/Close"));
    scene.Seconds(0.5);
    ASSERT_TRUE(test::PressWidget(scene, "HUD/Pause"));
    scene.Seconds(1);
    rs.Shake(0.3f, 1);
    int shaken = 0;
    for (int i = 0; i < 30; ++i) {
      scene.Frames(1);
      EXPECT_EQ(canvas.WorldPixelsDrawnLastFrame(), 0) << "frame " << i;
      if (rs.PixelsDrawnLastFrame() > 0) ++shaken;
    }
    EXPECT_GT(shaken, 10);
  }
}

// A tall picture is kept in strips for the surface: drawn mirrored (through the renderer, from a
// texture put together from the strips), it is the plain picture read right to left, row for row
// (up to the rounding of the two blends).
TEST(Redraw, ATallPictureDrawnMirroredIsThePlainOneReadRightToLeft) {
  test::TestScene scene;
  test::DrawOffscreen(540, 960);
  RenderSystem& rs = *RenderSystem::Current();
  SceneObject& cam = scene.Create("Camera");
  cam.SetTag("MainCamera");
  cam.Add<Camera>();
  SceneObject& cat = scene.Create("Cat");
  auto& sv = cat.Add<SpriteView>();
  sv.sprite = Sprite::Load("cat_sitting.svg");
  sv.size = {3, 3};  // 288 pixels square (as the picture is): nine strips
  scene.Frames(1);
  const Vec2 c = test::WorldToScreen({0, 0});
  const int x0 = static_cast<int>(c.x) - 150, x1 = static_cast<int>(c.x) + 150;
  const int y0 = 960 - static_cast<int>(c.y) - 150, y1 = 960 - static_cast<int>(c.y) + 150;
  std::vector<Uint8> plain = Pixels(rs);
  sv.flipX = true;
  scene.Frames(1);
  std::vector<Uint8> mirrored = Pixels(rs);
  const int pitch = rs.TargetSurface()->pitch;
  // The renderer's blend rounds apart from the surface blit's by a level or two a channel.
  auto Close = [](uint32_t a, uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)) > 3) return false;
    return true;
  };
  auto at = [&](const std::vector<Uint8>& px, int x, int y) {
    uint32_t v;
    std::memcpy(&v, &px[static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4], 4);
    return v & 0xffffffu;
  };
  // Where the picture lies the two differ (a cat is not symmetric), and mirror each other.
  int differ = 0, wrong = 0;
  // The picture's columns run from lo to lo + 287: column x mirrors to 2 lo + 287 - x.
  const int mid2 = 2 * static_cast<int>(std::lround(c.x - 144)) + 287;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      if (at(plain, x, y) != at(mirrored, x, y)) ++differ;
      if (!Close(at(mirrored, x, y), at(plain, mid2 - x, y))) ++wrong;
    }
  EXPECT_GT(differ, 2000);
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace br
