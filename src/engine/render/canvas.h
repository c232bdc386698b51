// Drawing primitives over an SDL renderer in screen points (view pixels, origin bottom-left):
// anti-aliased shapes rasterised once per size, sprites rasterised for their pixel size, text.
// Every texture is cached and dropped after a while unused.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/render/blend.h"
#include "platform/math.h"
#include "platform/render.h"
#include "platform/ui.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct _TTF_Font;

namespace br {

class RenderSystem;

/// A rectangle of output pixels: its top-left corner (y down) and its size.
struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const PixelRect&) const = default;
};

/// A decoded sprite file: its bytes (SVG is rasterised per size) or its pixels (PNG).
class SpriteAsset {
 public:
  std::string name;
  std::string path;
  bool svg = false;
  std::string bytes;
  SDL_Surface* pixels = nullptr;  // PNG only
  int width = 0, height = 0;
  ~SpriteAsset();
};

/// Loads a sprite file once (by path); throws DataError naming the file when it is missing,
/// unreadable or does not parse.
std::shared_ptr<const SpriteAsset> LoadSpriteFile(const std::string& name, const std::string& path);

/// What identifies the SVG rasteriser in cache keys: its pictures depend on the picture's bytes
/// and the library's version, not on this program's build.
uint64_t SvgLoaderStamp();
/// Writes the natural sizes of the sprites loaded so far to the cache directory.
void SaveSpriteSizes();

/// Rasterises SVG text at a pixel size, or reads the raster back from the cache directory when
/// the same picture was rasterised at that size before; null when the SVG does not parse.
SDL_Surface* RasteriseSvg(const std::string& svg, int w, int h);

/// Makes the text engine and SDL shut down at process exit (after every cache has let go).
void KeepLibrariesUntilExit();

/// Gives the memory pages that freed blocks leave unused back to the system (where the allocator
/// can): a long session's heap stays the size of what it holds.
void ReleaseFreeMemory();

/// Opens the UI font at a pixel size (cached); throws DataError naming the file on failure.
_TTF_Font* OpenFont(int px, bool bold);
/// Path of the UI font file.
std::string FontPath(bool bold);

class Canvas {
 public:
  Canvas(RenderSystem& owner, SDL_Renderer* r);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  /// Fills a rectangle with rounded corners (radius in pixels).
  void FillRoundRect(const Rect& screen, float radius, Color c);
  /// Strokes the outline of a rounded rectangle.
  void StrokeRoundRect(const Rect& screen, float radius, float width, Color c);
  void FillCircle(Vec2 centre, float radius, Color c);
  /// A soft round dot (particles, glows).
  void SoftDot(Vec2 centre, float radius, Color c);
  /// A triangular shard about `size` pixels across, turned `degrees` (a broken brick's piece).
  void Shard(Vec2 centre, float size, float degrees, Color c);
  /// A flame tongue about `w` × `h` pixels, tip up, most opaque at its root.
  void Flame(Vec2 centre, float w, float h, Color c);
  /// A chevron pointing down (dropdowns).
  void Chevron(Vec2 centre, float size, Color c);
  /// A tick mark.
  void Tick(Vec2 centre, float size, Color c);
  /// A sprite centred at a screen point, `size` in pixels, rotated counter-clockwise (degrees).
  void DrawSprite(const SpriteAsset& s, Vec2 centre, Vec2 size, float degrees, bool flipX, bool flipY, Color tint);
  /// A vertical gradient over the whole view.
  void Gradient(Color top, Color bottom);

  /// Text laid out in a screen rectangle (vertically centred); `key` identifies the label so its
  /// texture is kept until the text or size changes. Returns the drawn text's size in pixels.
  /// `turned` draws it half a turn round (read from the far side of the screen): the alignment is
  /// the reader's, so a left-aligned turned text hugs the rectangle's right edge.
  Vec2 Text(const void* key, const std::string& text, float px, bool bold, Color c, const Rect& screen, TextAlign align,
            bool wrap, bool turned = false);
  /// Size a text would take, in pixels.
  Vec2 MeasureText(const std::string& text, float px, bool bold);

  /// Clips drawing to a screen rectangle; an empty rect clears the clip.
  void Clip(const Rect* screen);
  /// Fills the whole output with an opaque colour (the letterbox bars).
  void ClearOutput(Color c);

  /// Starts a frame: the calls above are noted, not drawn, until `FinishFrame`.
  void BeginFrame();
  /// Draws the frame noted since `BeginFrame`: only where it differs from the last one when
  /// `partial` (the output keeps its pixels from frame to frame), else all of it when anything
  /// differs. Returns the output rectangles drawn (none when the frame is the same as the last).
  std::vector<PixelRect> FinishFrame(bool partial);
  /// The next frame is drawn whole (the output lost what it showed).
  void Invalidate();

  /// Draws what the renderer has queued (before writing to the surface directly).
  void Flush();
  /// Drops textures not used for a while.
  void EndFrame(uint64_t frame);
  /// Number of cached textures (sprites, shapes, texts).
  size_t CachedTextures() const;
  /// Draws the still layer holds (0 when there is none), how many times it has been made, and
  /// how many changed regions it has served.
  size_t StillLayerDraws() const { return still_ ? stillCmds_.size() : 0; }
  uint64_t StillLayerBuilds() const { return stillBuilds_; }
  uint64_t StillLayerUses() const { return stillUses_; }
  /// Off: frames are drawn without the still layer (kept as it is), each draw on its own.
  void UseStillLayer(bool on) { useStill_ = on; }

 private:
  /// A cached picture. Drawing into a surface (a window without a GPU, or off-screen) keeps only
  /// its run-length encoded pixels, blitted straight onto the surface; the renderer's texture,
  /// a second full copy, is made the first time a draw needs it (flipped or scaled), so most
  /// pictures never have one. Drawing through a renderer keeps only the texture.
  struct Image {
    /// Rows of an encoded picture per strip. Blitting a part of an encoded surface first walks
    /// every run of the rows above that part; a redrawn region low on a tall picture (the
    /// background's light, a panel) would walk hundreds of rows for each draw.
    static constexpr int kStripRows = 32;
    /// A picture this small is blended by our own loop, from its pixels, instead of encoded:
    /// the flames, smoke and sparks of a fire are hundreds of such blends a frame.
    static constexpr int kOwnBlendSide = 128;
    SDL_Texture* tex = nullptr;
    std::vector<SDL_Surface*> strips;  // top to bottom, kStripRows each (the last may be shorter)
    BlendPicture own;                  // or this, for a small picture (own.w == 0 when none)
    int w = 0, h = 0;
    bool blend = true;
    uint64_t serial = 0;  // told apart by serial: a freed one's address comes back
  };
  /// The picture's texture, made now when it has none yet; null when it cannot be made.
  SDL_Texture* TextureOf(Image* img);
  /// Which shape, with the numbers its picture depends on (exact float bits, so two shapes that
  /// differ in any way never share a raster), its pixel size and tint.
  enum class ShapeKind : uint8_t { RoundRect, RoundOutline, Circle, Shard, Flame, Chevron, Tick };
  struct ShapeKey {
    ShapeKind kind;
    uint32_t a = 0, b = 0;
    int w = 0, h = 0;
    uint32_t tint = 0;
    auto operator<=>(const ShapeKey&) const = default;
  };
  struct ShapeKeyHash {
    size_t operator()(const ShapeKey& k) const {
      uint64_t h = 0xcbf29ce484222325ull;
      for (uint64_t v : {uint64_t{static_cast<uint8_t>(k.kind)}, uint64_t{k.a}, uint64_t{k.b},
                         uint64_t{static_cast<uint32_t>(k.w)}, uint64_t{static_cast<uint32_t>(k.h)}, uint64_t{k.tint}})
        h = (h ^ v) * 0x100000001b3ull;
      return static_cast<size_t>(h ^ (h >> 29));
    }
  };
  /// A shape's raster, its SVG body made only when it is not cached (no text is built for a
  /// shape drawn again, as a flame or a shard is every frame).
  template <class Body>
  Image* Shape(ShapeKey key, const Body& svgBody);
  /// A mark of two strokes (a chevron, a tick): a rounded white line through three points given
  /// as fractions of its square, tinted `c`, `size` pixels across around `centre`.
  void StrokedMark(ShapeKind kind, const float (&points)[6], Vec2 centre, float size, Color c);
  Image* MakeTexture(SDL_Surface* src, uint32_t tint, bool blend);
  Image* TextureFromSvg(const std::string& svg, int w, int h, uint32_t tint);
  void Drop(Image* t);
  void DropNow(Image* t);
  void Blit(Image* t, const Rect& screen, Color c, float degrees = 0, int flip = 0);

  /// One noted draw, in output pixels (y down).
  struct Cmd {
    enum Kind : uint8_t { Fill, Gradient, Copy, Quad } kind = Copy;
    Image* tex = nullptr;
    uint64_t serial = 0;  // pictures are told apart by serial: a freed one's address comes back
    struct {
      float x, y, w, h;
    } dst{};
    uint32_t color = 0xffffffffu;  // tint (Copy, Quad) or colour (Fill), RGBA
    Color top{}, bottom{};         // Gradient
    float degrees = 0;
    int flip = 0;
    bool hasClip = false;
    bool resampled = false;  // scaled or turned: its pixels depend on where its clip starts
    PixelRect clip{};
    PixelRect bounds{};  // what it may touch, clipped to the output
    bool operator==(const Cmd& o) const;
  };
  struct CmdHash {
    size_t operator()(const Cmd& c) const;
  };
  void Record(Cmd cmd);
  void Exec(const Cmd& cmd, const PixelRect& region);
  void ExecGradient(const Cmd& cmd);
  /// Where the region's draws start once the still layer is copied in: the index of the first
  /// draw of this frame not in the layer, or -1 when what the layer holds there is not what
  /// this frame draws there first.
  long StillLayerReaches(const PixelRect& region) const;
  /// How many of this frame's first draws could make the still layer: each the same for a while
  /// and not resampled, the first an opaque one over the whole output.
  size_t StillPrefix() const;
  /// Draws this frame whole onto the output, keeping a copy of it in the still layer once its
  /// first `count` draws are done.
  void DrawWholeKeepingStillLayer(size_t count);
  /// Counts how many frames in a row each of this frame's draws has been drawn the same.
  void AgeDraws();
  void DropStillLayer();
  void SetClip(const PixelRect& r);
  std::vector<PixelRect> DirtyRects() const;
  /// Working lists of `DirtyRects`, kept so that a frame allocates nothing to compare.
  struct Scratch {
    std::vector<std::pair<size_t, int>> before;  // (hash, index) of the last frame's draws
    std::vector<int> match, tails, tailAt, parent;
    std::vector<char> pairedBefore, kept;
    std::vector<long> reach;  // of `FinishFrame`: per changed region, where the still layer leaves off
  };
  mutable Scratch scratch_;
  // The still layer: the picture of the first draws of a frame (the background, the bricks,
  // whatever has not changed for a while), kept whole in a surface of the output's size and
  // format. A changed region whose first draws are the layer's own copies it in and draws only
  // the rest. `stillCmds_` are the draws it holds, compared with each frame's (never drawn
  // again: their pictures may be gone).
  SDL_Surface* still_ = nullptr;
  std::vector<Cmd> stillCmds_;
  std::vector<uint32_t> age_, lastAge_;  // frames in a row each draw has been the same
  uint64_t stillBuilds_ = 0, stillUses_ = 0, stillBuiltAt_ = 0, finished_ = 0;
  bool useStill_ = true;
  struct Entry {
    Image* tex = nullptr;
    int w = 0, h = 0;
    uint64_t used = 0;
  };
  struct TextEntry {
    std::string text;
    int px = 0;
    bool bold = false;
    int wrapW = 0;
    uint32_t color = 0;
    Entry e;
  };
  RenderSystem& owner_;
  SDL_Renderer* r_;
  // Looked up for every flame, spark and dot of every frame: hashed, not searched.
  std::unordered_map<ShapeKey, Entry, ShapeKeyHash> shapes_;
  std::map<std::tuple<const SpriteAsset*, int, int, uint32_t>, Entry> sprites_;
  std::map<const void*, TextEntry> texts_;
  std::unordered_map<uint64_t, Entry> dots_;
  std::map<std::tuple<const SpriteAsset*, int, int, uint32_t, int>, Entry> rotated_;
  Entry gradient_;
  std::tuple<int, int, Color, Color> gradientKey_{};
  uint64_t lastSerial_ = 0;
  std::vector<Cmd> list_, previous_;
  std::vector<Image*> graveyard_;  // dropped while a frame was being noted
  bool recording_ = false;
  bool invalid_ = true;
  bool hasClip_ = false;
  PixelRect clip_{};
  PixelRect appliedClip_{-1, -1, -1, -1};
  uint64_t frame_ = 0;
  bool queued_ = false;   // the renderer holds drawing not yet done
  bool software_ = true;  // the renderer rotates without filtering
};

}  // namespace br
