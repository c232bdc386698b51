// The canvas's pictures: made with a serial, freed once no draw of the frame needs them, and
// dropped from the caches after two seconds unused.
#include <SDL.h>

#include "engine/render/canvas.h"
#include "engine/render/render_system.h"
#include "engine/render/svg_raster.h"

namespace br {

// Textures are made in the output's own format with their tint already applied (see MakePicture);
// a canvas that draws onto a surface keeps their encoded pixels instead.
Picture* Canvas::MakeTexture(SDL_Surface* src, uint32_t tint, bool blend) {
  Picture* p = MakePicture(src, tint, blend, r_, owner_.DrawsOntoSurface());
  if (p) p->serial = ++lastSerial_;
  return p;
}

Picture* Canvas::TakeTexture(SDL_Surface* owned, uint32_t tint, bool blend) {
  Picture* p = MakePictureOf(owned, tint, blend, r_, owner_.DrawsOntoSurface());
  if (p) p->serial = ++lastSerial_;
  return p;
}

Picture* Canvas::TextureFromSvg(const std::string& svg, int w, int h, uint32_t tint) {
  return TakeTexture(RasteriseSvg(svg, w, h), tint, true);
}

void Canvas::Drop(Picture* t) {
  if (!t) return;
  // This frame's draws may still use it: it goes once they are done.
  if (recording_) {
    graveyard_.push_back(t);
    return;
  }
  FreePicture(t);
}

size_t Canvas::CachedTextures() const {
  return shapes_.size() + sprites_.size() + texts_.size() + dots_.size() + rotated_.size();
}

void Canvas::EndFrame(uint64_t frame) {
  frame_ = frame;
  if (frame % 60) return;
  // Two seconds unused: a label whose text changes every frame must not pile up textures.
  auto dropStale = [&](auto& cache, auto entryOf) {
    for (auto it = cache.begin(); it != cache.end();)
      if (Entry& e = entryOf(it->second); e.used + 120 < frame) {
        Drop(e.tex);
        it = cache.erase(it);
      } else {
        ++it;
      }
  };
  auto itself = [](Entry& e) -> Entry& { return e; };
  const size_t before = CachedTextures();
  dropStale(shapes_, itself);
  dropStale(sprites_, itself);
  dropStale(rotated_, itself);
  dropStale(dots_, itself);
  dropStale(texts_, [](TextEntry& t) -> Entry& { return t.e; });
  if (CachedTextures() != before) ReleaseFreeMemory();
}

}  // namespace br
