// Drawing primitives over an SDL renderer in screen points (view pixels, origin bottom-left):
// anti-aliased shapes rasterised once per size, sprites rasterised for their pixel size, text.
// Every picture is cached and dropped after a while unused. A frame's draws are noted, compared
// with the last frame's, and only the regions that changed are drawn.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/render/draw_list.h"
#include "engine/render/picture.h"
#include "engine/render/pixel_rect.h"
#include "engine/render/sprite_asset.h"
#include "engine/render/still_layer.h"
#include "platform/math.h"
#include "platform/render.h"
#include "platform/ui.h"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace br {

class RenderSystem;

/// What the render system draws with: shapes, sprites, the view's gradient and text, noted for a
/// frame and drawn where the frame changed.
class Canvas {
 public:
  /// A canvas drawing through `r` onto `owner`'s output (its target surface, when it has one).
  /// Without a renderer it only notes frames and makes pictures, until `DrawWith` gives it one.
  Canvas(RenderSystem& owner, SDL_Renderer* r);
  /// Frees every cached picture and the still layer.
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  /// Fills a rectangle with rounded corners (radius in pixels).
  void FillRoundRect(const Rect& screen, float radius, Color c);
  /// Strokes the outline of a rounded rectangle.
  void StrokeRoundRect(const Rect& screen, float radius, float width, Color c);
  /// A filled disc, anti-aliased.
  void FillCircle(Vec2 centre, float radius, Color c);
  /// A soft round dot (particles, glows).
  void SoftDot(Vec2 centre, float radius, Color c);
  /// A triangular shard about `size` pixels across, turned `degrees` (a broken brick's piece).
  void Shard(Vec2 centre, float size, float degrees, Color c);
  /// A flame tongue about `w` × `h` pixels, tip up, most opaque at its root.
  void Flame(Vec2 centre, float w, float h, Color c);
  /// A chevron pointing down (dropdowns); `turned` draws it half a turn round, pointing up, for a
  /// reader on the far side of the screen.
  void Chevron(Vec2 centre, float size, Color c, bool turned = false);
  /// A tick mark; `turned` as for `Chevron`.
  void Tick(Vec2 centre, float size, Color c, bool turned = false);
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
  /// Forgets the frame noted since `BeginFrame` without drawing it (its pictures stay made).
  void DiscardFrame();
  /// Draws through `r` from now on, keeping the pictures made (for a surface) so far; the next
  /// frame is drawn whole.
  void DrawWith(SDL_Renderer* r);

  /// Draws what the renderer has queued (before writing to the surface directly).
  void Flush();
  /// Drops textures not used for a while.
  void EndFrame(uint64_t frame);
  /// Number of cached textures (sprites, shapes, texts).
  size_t CachedTextures() const;
  /// Draws the still layer holds (0 when there is none).
  size_t StillLayerDraws() const { return still_.Draws(); }
  /// How many times the still layer has been made.
  uint64_t StillLayerBuilds() const { return still_.Builds(); }
  /// How many changed regions the still layer has served.
  uint64_t StillLayerUses() const { return still_.Uses(); }
  /// Off: frames are drawn without the still layer (kept as it is), each draw on its own.
  void UseStillLayer(bool on) { useStill_ = on; }

  /// On (for an output drawn through the renderer that keeps its pixels, as a browser's canvas
  /// does): the world is drawn into a picture of its own, a texture of the output's size, where
  /// only what changed in it is drawn again, and each frame shows that picture with the overlays
  /// over it. A shaken world is then the same picture shown moved, not every draw of it again.
  /// Taken when the renderer can draw into a texture.
  void KeepWorldLayer(bool on);
  /// Whether `BeginWorld` moves the world as one picture (else the caller moves its draws).
  bool KeepsWorldLayer() const { return worldLayer_; }
  /// The draws from here to `EndWorld` are the world's, shown moved by `dx`, `dy` output pixels
  /// (right, down) inside the clip now in effect, with the draws before them (the field's
  /// background) showing where the world moved away. Without a world layer only 0, 0 is drawn as
  /// asked.
  void BeginWorld(int dx, int dy);
  /// The draws from here on lie over the world, unmoved (the UI).
  void EndWorld();
  /// The pixels of the world's picture the last frame drew again (0 without a world layer).
  int64_t WorldPixelsDrawnLastFrame() const { return worldPixels_; }

 private:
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
  Picture* Shape(ShapeKey key, const Body& svgBody);
  /// A mark of two strokes (a chevron, a tick): a rounded white line through three points given
  /// as fractions of its square, tinted `c`, `size` pixels across around `centre`.
  void StrokedMark(ShapeKind kind, const float (&points)[6], Vec2 centre, float size, Color c, bool turned);
  /// A picture of `src` for this output, with its serial.
  Picture* MakeTexture(SDL_Surface* src, uint32_t tint, bool blend);
  /// The same of a surface that becomes the picture's (see MakePictureOf); null stays null.
  Picture* TakeTexture(SDL_Surface* owned, uint32_t tint, bool blend);
  Picture* TextureFromSvg(const std::string& svg, int w, int h, uint32_t tint);
  /// Frees a picture once this frame's draws are done with it.
  void Drop(Picture* t);
  void Blit(Picture* t, const Rect& screen, Color c, float degrees = 0, int flip = 0);

  void Record(DrawCmd cmd);
  void Exec(const DrawCmd& cmd, const PixelRect& region);
  void ExecGradient(const DrawCmd& cmd);
  /// Draws this frame whole onto the output, keeping a copy of it in the still layer once its
  /// first `count` draws are done.
  void DrawWholeKeepingStillLayer(size_t count);
  /// Draws the noted frame through the world layer: what changed of the world into it, then what
  /// changed of the output from it and the overlays. Returns the output rectangles drawn; false
  /// (nothing drawn) when the layer's texture cannot be made.
  bool FinishThroughWorldLayer(std::vector<PixelRect>& drawn);
  /// What every drawn frame ends with: the renderer's queue done, clips lifted, the frame's list
  /// kept as the last one, the pictures dropped during it freed.
  void FinishFrameEnd();
  void SetClip(const PixelRect& r);

  FrameDiff diff_;
  // The world layer: its texture, shown as a picture of its own; where the world's draws start
  // and end in the frame's list, how far the world is shown moved and inside which clip; the
  // output's own list (the background where the world moved away, the layer, the overlays).
  bool worldLayer_ = false;
  SDL_Texture* worldTexture_ = nullptr;
  Picture worldPicture_;
  size_t worldStart_ = 0, worldEnd_ = 0;
  int shiftX_ = 0, shiftY_ = 0;
  bool worldClipped_ = false;
  PixelRect worldClip_{};
  FrameDiff outputDiff_;
  std::vector<DrawCmd> output_, previousOutput_;
  std::vector<PixelRect> worldDrawn_;
  int64_t worldPixels_ = 0;
  std::vector<long> reach_;  // of `FinishFrame`: per changed region, where the still layer leaves off
  StillLayer still_;
  bool useStill_ = true;
  struct Entry {
    Picture* tex = nullptr;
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
  SDL_Renderer* r_ = nullptr;
  // Looked up for every flame, spark and dot of every frame: hashed, not searched.
  std::unordered_map<ShapeKey, Entry, ShapeKeyHash> shapes_;
  std::map<std::tuple<const SpriteAsset*, int, int, uint32_t>, Entry> sprites_;
  std::map<const void*, TextEntry> texts_;
  std::unordered_map<uint64_t, Entry> dots_;
  std::map<std::tuple<const SpriteAsset*, int, int, uint32_t, int>, Entry> rotated_;
  Entry gradient_;
  std::tuple<int, int, Color, Color> gradientKey_{};
  uint64_t lastSerial_ = 0;
  std::vector<DrawCmd> list_, previous_;
  std::vector<Picture*> graveyard_;  // dropped while a frame was being noted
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
