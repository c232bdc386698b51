// Drawing: the camera's view in windows of any shape, what reaches the picture, sprite files,
// animators and particle systems.
#include "platform/render.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/canvas.h"
#include "engine/render/render_system.h"
#include "engine/render/svg_raster.h"
#include "platform/ui.h"
#include "support/input_hooks.h"
#include "support/scene_fixture.h"

namespace br {
namespace {

// Counts the calls an animation event makes.
class ShrinkProbe : public Behaviour {
 public:
  int resized = 0;
  // Local scale at the latest call. It shows whether the clip's scale for that frame was already
  // applied when the event fired.
  Vec2 scaleAtCall;
  void Resized() {
    ++resized;
    scaleAtCall = transform().LocalScale();
  }
};

// The static local runs its initialiser on the first call only, so a test can call this freely
// without adding the type twice. It has to run before a scene that names "ShrinkProbe" is loaded,
// because the JSON finds both the type and its method by these strings.
void Register() {
  static bool once = [] {
    ComponentRegistry().Add<ShrinkProbe>("ShrinkProbe").Method("Resized", &ShrinkProbe::Resized);
    return true;
  }();
  (void)once;
}

Camera& AddCamera(test::TestScene& scene) {
  SceneObject& o = scene.Create("Camera");
  o.SetTag("MainCamera");
  return o.Add<Camera>();
}

struct ViewCase {
  int w, h;
  Rect expectedView;  // in output pixels
};

class CameraViews : public testing::TestWithParam<ViewCase> {};

TEST_P(CameraViews, WorldAndScreenRoundTripInALetterboxedView) {
  test::TestScene scene;
  Camera& cam = AddCamera(scene);
  RenderSystem* rs = RenderSystem::Current();
  ASSERT_NE(rs, nullptr);
  // The size is set before anything is asked of the camera, since the view, the screen size and
  // the conversions below are all checked against this output.
  rs->SetOutputSize(GetParam().w, GetParam().h);
  Rect v = rs->ViewInOutput();
  EXPECT_NEAR(v.min.x, GetParam().expectedView.min.x, 1);
  EXPECT_NEAR(v.min.y, GetParam().expectedView.min.y, 1);
  EXPECT_NEAR(v.max.x, GetParam().expectedView.max.x, 1);
  EXPECT_NEAR(v.max.y, GetParam().expectedView.max.y, 1);
  Vec2 size = cam.ScreenSize();
  // The view is compared by ratio, with room for sides rounded to whole pixels.
  EXPECT_NEAR(size.x / size.y, 9.0 / 16.0, 0.005);
  // Half the height is 5 units, so half the width is 5 * 9 / 16 = 2.8125 whatever the window's
  // shape.
  EXPECT_NEAR(cam.HalfExtents().x, 2.8125, 1e-6);

  // The view's corners are the world's visible corners.
  Vec2 tr = cam.WorldToScreen({2.8125f, 5});
  EXPECT_NEAR(tr.x, size.x, 0.5);
  EXPECT_NEAR(tr.y, size.y, 0.5);
  Vec2 bl = cam.ScreenToWorld({0, 0});
  // In the 1000-pixel-high view a unit is 100 pixels, so 0.01 lets x be off by one pixel. The
  // height gets no such allowance.
  EXPECT_NEAR(bl.x, -2.8125, 0.01);
  EXPECT_NEAR(bl.y, -5, 1e-4);
  // The centre, a point well inside, and one just short of the top left corner at (-2.8125, 5).
  for (Vec2 p : {Vec2{0, 0}, Vec2{1.25f, -3.5f}, Vec2{-2.8f, 4.9f}}) {
    Vec2 back = cam.ScreenToWorld(cam.WorldToScreen(p));
    EXPECT_NEAR(back.x, p.x, 1e-4);
    EXPECT_NEAR(back.y, p.y, 1e-4);
  }
  // A point of the window at the view's bottom-left corner is screen (0, 0), whatever the bars.
  Vec2 corner = rs->WindowToScreen({v.min.x, v.max.y});
  // The corner is min.x with max.y because window y runs down from the top while screen y runs up
  // from the bottom.
  EXPECT_NEAR(corner.x, 0, 1e-3);
  EXPECT_NEAR(corner.y, 0, 1e-3);
}

// The expected views are the largest 9:16 rectangle, centred. For 1000 x 1000 the width is 1000 *
// 9 / 16 = 562.5, which leaves bars of 218.75, hence 219 to 781. For 600 x 1400 the height is 600
// * 16 / 9 = 1066.7, so the bars lie above and below, 166.7 each.
INSTANTIATE_TEST_SUITE_P(Sizes, CameraViews,
                         testing::Values(ViewCase{1080, 1920, {{0, 0}, {1080, 1920}}},
                                         ViewCase{1000, 1000, {{219, 0}, {781, 1000}}},
                                         ViewCase{1920, 1080, {{656, 0}, {1264, 1080}}},
                                         ViewCase{600, 1400, {{0, 167}, {600, 1233}}}));

// The PNG as read back is converted to ARGB8888 once, by the caller.
Color PixelOf(SDL_Surface* c, int x, int y) {
  // The pitch is in bytes and may include padding, so a row is pitch / 4 pixels long, not the
  // width. This needs 4-byte pixels, and x and y are not checked: the caller keeps them inside the
  // surface. Row 0 is the top one.
  Uint32 px = static_cast<Uint32*>(c->pixels)[y * (c->pitch / 4) + x];
  // Red, green and blue sit in bits 16, 8 and 0. The top byte is dropped and alpha is set to 1, so
  // callers compare colour only.
  return {((px >> 16) & 255) / 255.f, ((px >> 8) & 255) / 255.f, (px & 255) / 255.f, 1};
}

struct ShotSize {
  int w, h;    // the output
  int vw, vh;  // the view inside it, which is what the picture holds
};
class Screenshot : public testing::TestWithParam<ShotSize> {};

TEST_P(Screenshot, ShowsARedSpriteAtItsWorldPointAndALabelsText) {
  auto opts = test::TestScene::OwnScenes();
  test::TestScene scene(opts);
  // In a 540 x 960 view a unit is 96 pixels. The red square is therefore 48 pixels wide round
  // screen point (385, 240), and the figure sits round (126, 768).
  scene.WriteSceneFile("Shot", R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Red", "position": [1.2, -2.5], "components": [
      {"type": "SpriteView", "sprite": "showcase/square.svg", "size": [0.5, 0.5], "color": [1, 0, 0, 1]}]},
    {"name": "Countdown", "position": [-1.5, 3], "components": [
      {"type": "Label", "text": "8", "size": 0.6, "bold": true, "color": [1, 1, 1, 1]}]},
    {"name": "Title", "components": [{"type": "UiRect", "position": [0, 400], "size": [800, 160]},
      {"type": "Label", "text": "Hello there", "size": 90, "color": [1, 1, 1, 1]}]}
  ]})");
  scene.Load("Shot");
  test::DrawOffscreen(GetParam().w, GetParam().h);
  scene.Frames(2);
  std::string path = scene.TempDir() + "/shot.png";
  ASSERT_TRUE(test::Screenshot(path));
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  // PixelOf assumes one fixed layout, while a loaded PNG can come in another. The conversion makes
  // a new surface, so the loaded one is freed separately.
  SDL_Surface* png = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  // For the 900 x 960 output the view is 960 * 9 / 16 = 540 wide, so the 180-pixel bar on either
  // side must be absent from the picture.
  EXPECT_EQ(png->w, GetParam().vw);
  EXPECT_EQ(png->h, GetParam().vh);

  Vec2 s = test::WorldToScreen({1.2f, -2.5f});
  // Screen y counts up from the bottom and picture rows count down from the top, hence h - 1 - y:
  // height 240 of 960 is row 719.
  Color c = PixelOf(png, static_cast<int>(s.x), png->h - 1 - static_cast<int>(s.y));
  EXPECT_GT(c.r, 0.9f);
  EXPECT_LT(c.g, 0.1f);
  EXPECT_LT(c.b, 0.1f);
  // Half a sprite away from it, the background shows (not red).
  Color off = PixelOf(png, static_cast<int>(s.x + 0.5f * png->h / 10), png->h - 1 - static_cast<int>(s.y));
  // h / 10 is the pixels per unit, so the sample lies 48 pixels to the right, 24 beyond the
  // square's edge. A sprite drawn far too large would fail here.
  EXPECT_LT(off.r, 0.5f);

  // The world label is drawn at its object's world point.
  Vec2 w = test::WorldToScreen({-1.5f, 3});
  // White pixels in the 41 x 41 square round the point. Counting over an area avoids depending on
  // where the font puts the strokes of the figure.
  int near = 0;
  for (int dy = -20; dy <= 20; ++dy)
    for (int dx = -20; dx <= 20; ++dx) {
      Color p = PixelOf(png, static_cast<int>(w.x) + dx, png->h - 1 - static_cast<int>(w.y) - dy);
      if (p.r > 0.9f && p.g > 0.9f && p.b > 0.9f) ++near;
    }
  EXPECT_GT(near, 40) << "no white figure at the world label's point";

  Rect r = scene.Find("Title")->Get<UiRect>()->ScreenRect();
  // The background is sampled 2 pixels inside the rectangle's lower left corner, where the text is
  // expected not to reach, so the test needs no fixed background colour.
  Color bg = PixelOf(png, static_cast<int>(r.min.x) + 2, png->h - 1 - static_cast<int>(r.min.y) - 2);
  int differ = 0, bright = 0, total = 0;
  // Every second pixel each way is read, so the counts below are of samples, about a quarter of
  // the pixels.
  for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); y += 2)
    for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); x += 2) {
      Color p = PixelOf(png, x, png->h - 1 - y);
      ++total;
      // The three channel differences are summed, so soft letter edges count here too, while the
      // next test takes only nearly pure white.
      if (std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 0.1f) ++differ;
      if (p.r > 0.9f && p.g > 0.9f && p.b > 0.9f) ++bright;
    }
  SDL_FreeSurface(png);
  // At least a twentieth of the samples must differ from the background. The separate count of
  // bright ones makes sure that what differs is white text.
  EXPECT_GT(differ, total / 20) << "the label's rectangle looks empty";
  EXPECT_GT(bright, 50) << "no white letters in the label's rectangle";
}

// The plain view, and one letterboxed in a wider output (its bars are not in the picture).
INSTANTIATE_TEST_SUITE_P(Outputs, Screenshot,
                         testing::Values(ShotSize{540, 960, 540, 960}, ShotSize{900, 960, 540, 960}));

// A countdown over bright art (flames) keeps a dark rim round its letters, and only there.
TEST(WorldLabels, AnOutlineRimsTheLettersOverABrightBackdrop) {
  auto opts = test::TestScene::OwnScenes();
  test::TestScene scene(opts);
  // The backdrop is 6 units, or 576 pixels, so it is white everywhere within the 90 pixels
  // searched below. Any dark pixel there must come from the outline, which is 0.04 units or about
  // 4 pixels wide.
  scene.WriteSceneFile("Rim", R"({"objects": [
    {"name": "Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},
    {"name": "Backdrop", "components": [
      {"type": "SpriteView", "sprite": "showcase/square.svg", "size": [6, 6], "color": [1, 1, 1, 1]}]},
    {"name": "Countdown", "components": [
      {"type": "Label", "text": "8", "size": 0.6, "bold": true, "color": [1, 1, 1, 1],
       "outlineColor": [0, 0, 0, 1], "outlineWidth": 0.04}]}
  ]})");
  scene.Load("Rim");
  test::DrawOffscreen(540, 960);
  scene.Frames(2);
  std::string path = scene.TempDir() + "/rim.png";
  ASSERT_TRUE(test::Screenshot(path));
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr) << IMG_GetError();
  SDL_Surface* png = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  Vec2 w = test::WorldToScreen({0, 0});
  // Counts dark pixels in a square ring whose distance from the centre, the larger of |dx| and
  // |dy|, is from `from` to `to` inclusive. With (60, 90) the offset (70, 0) counts and (50, 50)
  // does not; with `from` 0 it is the whole square.
  auto darkWithin = [&](int from, int to) {
    int dark = 0;
    for (int dy = -to; dy <= to; ++dy)
      for (int dx = -to; dx <= to; ++dx) {
        if (std::max(std::abs(dx), std::abs(dy)) < from) continue;
        Color p = PixelOf(png, static_cast<int>(w.x) + dx, png->h - 1 - static_cast<int>(w.y) - dy);
        if (p.r < 0.2f && p.g < 0.2f && p.b < 0.2f) ++dark;
      }
    return dark;
  };
  // White letters on white: only the rim can show, round the "8" (about 58 px tall here).
  int rim = darkWithin(0, 40), beyond = darkWithin(60, 90);
  SDL_FreeSurface(png);
  // The figure reaches about 29 pixels from the centre and its rim about 4 more, so both fit
  // within 40. The ring that must stay clean starts at 60, well clear of them.
  EXPECT_GT(rim, 100) << "no dark rim round the world label's letters";
  EXPECT_EQ(beyond, 0) << "the rim spreads beyond the letters";
}

struct BadSprite {
  const char* what;
  // Name inside the test's temporary directory. Its extension matters, as the last case is refused
  // for being neither of the two kinds.
  const char* file;
  const char* content;  // null: the file is not written
  const char* expected;
};

class BadSprites : public testing::TestWithParam<BadSprite> {};

TEST_P(BadSprites, FailNamingTheFile) {
  test::TestScene scene;
  std::string path = scene.TempDir() + "/" + GetParam().file;
  // The temporary stream closes at the end of the statement, so the content is in the file before
  // it is loaded.
  if (GetParam().content) std::ofstream(path) << GetParam().content;
  try {
    // FAIL returns from the test and throws nothing itself, so the catch below sees only the
    // loader's error. The whole path must appear in the message, not just the name given as first
    // argument.
    LoadSpriteFile(GetParam().file, path);
    FAIL() << "loaded " << GetParam().what;
  } catch (const DataError& e) {
    std::string msg = e.what();
    EXPECT_NE(msg.find(path), std::string::npos) << msg;
    EXPECT_NE(msg.find(GetParam().expected), std::string::npos) << msg;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, BadSprites,
    testing::Values(BadSprite{"a missing file", "gone.svg", nullptr, "cannot be read"},
                    BadSprite{"an SVG that does not parse", "bad.svg", "this is not <svg", "not a readable SVG"},
                    BadSprite{"a PNG that is not one", "bad.png", "plain text", "not a readable PNG"},
                    BadSprite{"another kind of file", "sprite.gif", "GIF89a", "neither SVG nor PNG"}));

// The size a picture has by itself, as the rasteriser makes it when asked for no size.
bool RasterisedSize(const std::string& svg, int& w, int& h) {
  // The stream reads the string's own memory without copying it, so `svg` must outlive it.
  // IMG_LoadSVG_RW leaves the stream open, which is why it is closed by hand. On failure w and h
  // stay as they were.
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* s = IMG_LoadSVG_RW(rw);
  SDL_RWclose(rw);
  if (!s) return false;
  w = s->w;
  h = s->h;
  SDL_FreeSurface(s);
  return true;
}

// A sprite's natural size is read from its root element instead of rasterising the whole picture
// (most of a first start): it must be the rasteriser's own, for every sprite the game ships.
TEST(SpriteFiles, TheNaturalSizeReadFromEverySpriteIsTheRasterisersOwn) {
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(test::ProjectRoot() + "/assets/sprites")) {
    if (e.path().extension() != ".svg") continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string svg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    int w = 0, h = 0, rw = 0, rh = 0;
    // An assertion, because w and h mean something only after a successful read.
    ASSERT_TRUE(SvgNaturalSize(svg, w, h)) << e.path();
    ASSERT_TRUE(RasterisedSize(svg, rw, rh)) << e.path();
    EXPECT_EQ(w, rw) << e.path();
    EXPECT_EQ(h, rh) << e.path();
    ++files;
  }
  // Without this a folder holding no SVG would pass with nothing compared.
  EXPECT_GT(files, 0);
}

// Root elements written other ways: a size read must be the rasteriser's; one that cannot be
// read plainly is left to the rasteriser.
TEST(SpriteFiles, ARootElementThatDoesNotSayItsSizePlainlyIsLeftToTheRasteriser) {
  // Starts with the ">" that closes the root tag, so each root below is left open.
  const std::string body = R"(><rect width="10" height="10" fill="#fff"/></svg>)";
  struct Case {
    const char* root;
    bool read;
  };
  // The table holds no expected sizes: where a size is read, the rasteriser supplies the answer,
  // including how 33.2 or 48.5 becomes a whole number. The stroke-width case checks that the
  // longer attribute name is not mistaken for width. Inches, a percentage and no size at all must
  // be declined.
  for (const Case& c : {Case{R"(<svg xmlns="http://www.w3.org/2000/svg" width="33.2" height="17")", true},
                        Case{R"(<svg xmlns="http://www.w3.org/2000/svg" width='40px' height = '12px')", true},
                        Case{R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 48.5 20")", true},
                        Case{R"(<svg xmlns="http://www.w3.org/2000/svg" width="30" viewBox="0,0,48,20")", true},
                        Case{R"(<svg xmlns="http://www.w3.org/2000/svg" stroke-width="3" viewBox="0 0 25 20")", true},
                        Case{R"(<svg xmlns="http://www.w3.org/2000/svg" width="2in" height="1in")", false},
                        Case{R"(<svg xmlns="http://www.w3.org/2000/svg" width="50%" height="20")", false},
                        Case{R"(<svg xmlns="http://www.w3.org/2000/svg")", false}}) {
    const std::string svg = c.root + body;
    int w = 0, h = 0;
    ASSERT_EQ(SvgNaturalSize(svg, w, h), c.read) << c.root;
    if (!c.read) continue;
    int rw = 0, rh = 0;
    ASSERT_TRUE(RasterisedSize(svg, rw, rh)) << c.root;
    EXPECT_EQ(w, rw) << c.root;
    EXPECT_EQ(h, rh) << c.root;
  }
}

TEST(SceneData, AMissingSpriteFailsTheLoadNamingTheFile) {
  auto opts = test::TestScene::OwnScenes();
  test::TestScene scene(opts);
  // No frame is run in this test, so the error has to come from the load itself and not from the
  // first drawing.
  scene.WriteSceneFile("S", R"({"objects": [{"name": "A", "components": [
    {"type": "SpriteView", "sprite": "showcase/no-such-sprite.svg"}]}]})");
  try {
    scene.Load("S");
    FAIL() << "a scene with a missing sprite loaded";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("no-such-sprite.svg"), std::string::npos) << e.what();
  }
}

TEST(SpriteViewBounds, FollowScaleAndRotation) {
  test::TestScene scene;
  SceneObject& o = scene.Create("Brick");
  auto& sv = o.Add<SpriteView>();
  sv.sprite = Sprite::Load("showcase/brick.svg");
  EXPECT_EQ(sv.sprite.NativeSize(), Vec2(200, 80));
  // No size given: natural size at 100 image pixels a unit.
  EXPECT_NEAR(sv.WorldSize().x, 2.0, 1e-5);
  // A size given replaces the natural one. Scaled by (2, 1) it becomes 2 x 0.4 round (1, 2), so x
  // runs from 0 to 2 and y from 1.8 to 2.2.
  sv.size = {1, 0.4f};
  o.transform.SetPosition({1, 2});
  o.transform.SetLocalScale({2, 1});
  Rect b = sv.Bounds();
  EXPECT_NEAR(b.min.x, 0, 1e-5);
  EXPECT_NEAR(b.max.y, 2.2, 1e-5);
  // Scale applies before rotation, so the stretched side now stands upright and the bounds become
  // 0.4 wide and 2 high.
  o.transform.SetLocalRotation(90);
  b = sv.Bounds();
  EXPECT_NEAR(b.Size().x, 0.4, 1e-4);
  EXPECT_NEAR(b.Size().y, 2.0, 1e-4);
}

// A sprite squashed by its object's scale is drawn filling the squashed size, turned or not (the
// picture is not kept at its own aspect), and moved so that its pivot stays put.
TEST(SquashedSprites, FillTheirSizeAndKeepTheirPivotStill) {
  struct Case {
    float degrees;
    Rect drawn;  // world rectangle the red shows in
  };
  // A 1 x 1 square at the origin, scaled to 2 x 0.5 with its pivot at its foot (0, -0.5).
  for (Case c : {Case{0, {{-1, -0.5f}, {1, 0}}}, Case{90, {{0, -1}, {0.5f, 1}}}}) {
    SCOPED_TRACE(c.degrees);
    test::TestScene scene;
    AddCamera(scene);
    SceneObject& o = scene.Create("Squashed");
    auto& sv = o.Add<SpriteView>();
    sv.sprite = Sprite::Load("showcase/square.svg");
    sv.size = {1, 1};
    sv.color = {1, 0, 0, 1};
    // The foot stays at y -0.5 while the height halves, so the square covers -0.5 to 0. Shrunk
    // about its centre it would cover -0.25 to 0.25.
    sv.pivot = {0, -0.5f};
    o.transform.SetLocalScale({2, 0.5f});
    // A quarter turn takes (x, y) to (-y, x): x from -1 to 1 becomes the height, and y from -0.5
    // to 0 becomes x from 0 to 0.5.
    o.transform.SetLocalRotation(c.degrees);
    test::DrawOffscreen(540, 960);
    scene.Frames(1);
    SDL_Surface* out = RenderSystem::Current()->TargetSurface();
    // PixelOf steps through the surface in 4-byte pixels, and this one is read as it is, without a
    // conversion. It is the render system's target and is not freed here.
    ASSERT_EQ(out->format->BytesPerPixel, 4);
    // Starts inside out, so the first red pixel sets all four sides. If none is found the huge
    // values remain and the comparisons fail.
    Rect shown{{1e9f, 1e9f}, {-1e9f, -1e9f}};
    for (int y = 0; y < out->h; ++y)
      for (int x = 0; x < out->w; ++x) {
        Color p = PixelOf(out, x, y);
        if (p.r < 0.9f || p.g > 0.1f) continue;
        // Row y covers the heights h - 1 - y to h - y from the bottom. The lower side goes into
        // min and the upper into max, so `shown` holds the outer edges of the red pixels,
        // comparable with converted world points.
        shown.min = {std::min(shown.min.x, float(x)), std::min(shown.min.y, float(out->h - 1 - y))};
        shown.max = {std::max(shown.max.x, float(x + 1)), std::max(shown.max.y, float(out->h - y))};
      }
    Vec2 lo = test::WorldToScreen(c.drawn.min), hi = test::WorldToScreen(c.drawn.max);
    // Unturned, the expected edges are x 174 to 366 and y 432 to 480, at 96 pixels a unit.
    EXPECT_NEAR(shown.min.x, lo.x, 1.5);
    EXPECT_NEAR(shown.max.x, hi.x, 1.5);
    EXPECT_NEAR(shown.min.y, lo.y, 1.5);
    EXPECT_NEAR(shown.max.y, hi.y, 1.5);
  }
}

TEST(AnimatorClips, AShrinkPlaysWhenItsParameterIsSetAndItsEventCallsTheBehaviour) {
  Register();
  auto opts = test::TestScene::OwnScenes();
  test::TestScene scene(opts);
  // "Small" runs while Shrunk is true; "Normal" has no condition and is the state expected
  // otherwise. The event sits on the clip's very last moment, 0.25 s, so it must not be lost when
  // a clip that does not loop ends.
  scene.WriteSceneFile("A", R"({"objects": [{"name": "Paddle", "components": [
    {"type": "SpriteView", "sprite": "showcase/paddle.svg", "size": [1.2, 0.25]},
    {"type": "ShrinkProbe"},
    {"type": "Animator", "parameters": {"Shrunk": false}, "states": [
      {"name": "Small", "when": {"Shrunk": true}, "clip": {"duration": 0.25, "loop": false,
        "scale": [{"time": 0, "value": [1, 1]}, {"time": 0.25, "value": [0.5, 1]}],
        "color": [{"time": 0, "value": [1, 1, 1, 1]}, {"time": 0.25, "value": [1, 0, 0, 1]}],
        "events": [{"time": 0.25, "method": "Resized"}]}},
      {"name": "Normal", "clip": {"duration": 1, "scale": [{"time": 0, "value": [1, 1]}]}}
    ]}]}]})");
  scene.Load("A");
  SceneObject* p = scene.Find("Paddle");
  auto* anim = p->Get<Animator>();
  auto* probe = p->Get<ShrinkProbe>();
  scene.Frames(10);
  EXPECT_EQ(anim->CurrentState(), "Normal");
  EXPECT_EQ(probe->resized, 0);

  anim->SetBool("Shrunk", true);
  EXPECT_TRUE(anim->GetBool("Shrunk"));
  scene.Frames(6);  // 0.1 s into the clip
  EXPECT_EQ(anim->CurrentState(), "Small");
  // At 0.1 s of 0.25 an even shrink from 1 to 0.5 gives 0.8. The wide limits only require that it
  // is under way, neither unstarted nor finished.
  EXPECT_GT(p->transform.LocalScale().x, 0.55f);
  EXPECT_LT(p->transform.LocalScale().x, 0.95f);
  EXPECT_EQ(probe->resized, 0);
  // Well past the clip's end: a clip that looped would have started over and fired again, whereas
  // this one must hold its last values.
  scene.Seconds(0.5);
  EXPECT_NEAR(p->transform.LocalScale().x, 0.5, 1e-4);
  EXPECT_NEAR(p->Get<SpriteView>()->color.g, 0, 1e-4);
  EXPECT_EQ(probe->resized, 1) << "the clip's event fires once, when the shrink is done";
  // The event must come after the last scale is applied, so the behaviour sees the finished size.
  EXPECT_NEAR(probe->scaleAtCall.x, 0.5, 1e-4);

  anim->SetBool("Shrunk", false);
  scene.Frames(2);
  EXPECT_EQ(anim->CurrentState(), "Normal");
  EXPECT_NEAR(p->transform.LocalScale().x, 1, 1e-4);
}

TEST(ParticleSystems, ABurstEmitsItsCountAndAOneShotCopyRemovesItselfWhenSpent) {
  auto opts = test::TestScene::OwnScenes();
  test::TestScene scene(opts);
  // A lifetime of 10 s outlasts the whole test, so no particle of this system dies and a change in
  // its count is exactly what it emitted.
  scene.WriteSceneFile("P", R"({"objects": [{"name": "Camera", "components": [{"type": "Camera"}]},
    {"name": "Holder", "components": [{"type": "Particles", "rate": 30, "lifetime": 10}]}]})");
  scene.Load("P");
  // What an explosion template holds, copied into the scene the way the game spawns one.
  SceneObject& original = scene.Create("Explosion");
  // Switched off so that the template itself emits nothing; the copy is switched on after it is
  // spawned.
  original.SetActive(false);
  auto& e = original.Add<Particles>();
  e.lifetime = 0.5f;
  e.duration = 0.3f;
  e.looping = false;
  e.destroyWhenDone = true;
  // 25 particles at 0 s, then 5 at 0.1 s and 5 more 0.1 s later, which makes 35 by 0.2 s. None has
  // reached its 0.5 s lifetime when they are counted.
  e.bursts = {{0, 25, 1, 0.1f, 1}, {0.1f, 5, 2, 0.1f, 1}};
  SceneObject& boom = Spawn(original, Vec2{1, 1}, 0);
  boom.SetActive(true);
  // Becomes false once the object is gone. `boom` and `ps` must not be used after that, so the
  // removal is checked through this alone.
  Ref<SceneObject> ref(boom);
  scene.Frames(1);
  auto* ps = boom.Get<Particles>();
  EXPECT_EQ(ps->ParticleCount(), 25);
  scene.Seconds(0.25);
  EXPECT_EQ(ps->ParticleCount(), 35) << "both firings of the second burst";
  // The limit is 1 unit round the copy's own position. Particles starting at the world origin
  // would be about 1.41 away and fail.
  for (auto& q : ps->Live()) EXPECT_LE(Vec2::Distance(q.pos, {1, 1}), 2.f * 0.5f + 1e-3f);
  // Brings the copy to nearly 1 s, past its 0.3 s of emission plus the 0.5 s its last particles
  // can live.
  scene.Seconds(0.7);
  EXPECT_FALSE(ref) << "the spent one-shot copy is still there";

  // Continuous emission keeps its rate.
  auto* steady = scene.Find("Holder")->Get<Particles>();
  int before = steady->ParticleCount();
  scene.Seconds(1);
  // The margin of 2 allows for a particle falling on either side of the measured second.
  EXPECT_NEAR(steady->ParticleCount() - before, 30, 2);
  // Stopping ends emission but keeps the particles already alive, so the count must neither grow
  // nor drop.
  steady->Stop();
  before = steady->ParticleCount();
  scene.Seconds(0.5);
  EXPECT_EQ(steady->ParticleCount(), before);
}

}  // namespace
}  // namespace br
