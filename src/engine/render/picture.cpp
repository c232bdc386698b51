#include "engine/render/picture.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/render/color_bytes.h"

namespace br {

// Textures are made in the output's own format with their tint already applied: the software
// renderer's plain alpha blit is several times faster than its colour-modulating one, and a
// sprite's colour changes far less often than it is drawn. Off-screen, each also keeps a
// run-length encoded copy that is blitted straight onto the surface: opaque runs are copied and
// clear runs skipped, which is what makes a full 1080 x 1920 frame affordable without a GPU.
// There the encoded copy is all that is kept (the texture waits until a draw needs it).
Picture* MakePicture(SDL_Surface* src, uint32_t tint, bool blend, SDL_Renderer* renderer, bool ontoSurface) {
  return MakePictureOf(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0), tint, blend, renderer, ontoSurface);
}

Picture* MakePictureOf(SDL_Surface* owned, uint32_t tint, bool blend, SDL_Renderer* renderer, bool ontoSurface) {
  if (!owned) return nullptr;
  SDL_Surface* s = owned;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    s = SDL_ConvertSurfaceFormat(owned, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(owned);
    if (!s) return nullptr;
  }
  TintPixels(s, tint);
  auto img = std::make_unique<Picture>();
  img->w = s->w;
  img->h = s->h;
  img->blend = blend;
  if (ontoSurface && blend && s->w <= Picture::kOwnBlendSide && s->h <= Picture::kOwnBlendSide) {
    img->own = MakeBlendPicture(s->pixels, s->w, s->h, s->pitch);
    SDL_FreeSurface(s);
  } else if (ontoSurface) {
    const int rows = Picture::kStripRows;
    if (!blend || s->h <= rows) {
      img->strips.push_back(s);
    } else {
      for (int y = 0; y < s->h; y += rows) {
        SDL_Surface* strip =
            SDL_CreateRGBSurfaceWithFormat(0, s->w, std::min(rows, s->h - y), 32, SDL_PIXELFORMAT_ARGB8888);
        if (!strip) {
          for (SDL_Surface* done : img->strips) SDL_FreeSurface(done);
          SDL_FreeSurface(s);
          return nullptr;
        }
        for (int r = 0; r < strip->h; ++r)
          std::memcpy(static_cast<Uint8*>(strip->pixels) + static_cast<size_t>(r) * strip->pitch,
                      static_cast<const Uint8*>(s->pixels) + static_cast<size_t>(y + r) * s->pitch,
                      static_cast<size_t>(s->w) * 4);
        img->strips.push_back(strip);
      }
      SDL_FreeSurface(s);
    }
    for (SDL_Surface* strip : img->strips) {
      SDL_SetSurfaceBlendMode(strip, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      if (blend) SDL_SetSurfaceRLE(strip, 1);
    }
  } else {
    img->tex = SDL_CreateTextureFromSurface(renderer, s);
    SDL_FreeSurface(s);
    if (!img->tex) return nullptr;
    SDL_SetTextureBlendMode(img->tex, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  }
  return img.release();
}

SDL_Texture* TextureOf(Picture* img, SDL_Renderer* renderer) {
  if (!img) return nullptr;
  if (!img->tex && img->own.w > 0) {
    // As an encoded picture would come back: fully clear pixels black.
    SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, img->own.w, img->own.h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!whole) return nullptr;
    for (int y = 0; y < whole->h; ++y) {
      auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(whole->pixels) + static_cast<size_t>(y) * whole->pitch);
      const uint32_t* from = img->own.pixels.data() + static_cast<size_t>(y) * img->own.w;
      for (int x = 0; x < whole->w; ++x) row[x] = (from[x] >> 24) ? from[x] : 0;
    }
    img->tex = SDL_CreateTextureFromSurface(renderer, whole);
    SDL_FreeSurface(whole);
    if (img->tex) SDL_SetTextureBlendMode(img->tex, SDL_BLENDMODE_BLEND);
    return img->tex;
  }
  if (!img->tex && !img->strips.empty()) {
    // Made from the encoded strips, each unpacked while it is read (and packed again when let
    // go); their fully clear pixels come back black, which no blend can show.
    SDL_Surface* whole = img->strips.size() == 1
                             ? nullptr
                             : SDL_CreateRGBSurfaceWithFormat(0, img->w, img->h, 32, SDL_PIXELFORMAT_ARGB8888);
    if (whole) {
      int y = 0;
      for (SDL_Surface* strip : img->strips) {
        if (SDL_LockSurface(strip) == 0) {
          for (int r = 0; r < strip->h; ++r)
            std::memcpy(static_cast<Uint8*>(whole->pixels) + static_cast<size_t>(y + r) * whole->pitch,
                        static_cast<const Uint8*>(strip->pixels) + static_cast<size_t>(r) * strip->pitch,
                        static_cast<size_t>(strip->w) * 4);
          SDL_UnlockSurface(strip);
        }
        y += strip->h;
      }
    }
    img->tex = SDL_CreateTextureFromSurface(renderer, whole ? whole : img->strips.front());
    if (whole) SDL_FreeSurface(whole);
    if (img->tex) SDL_SetTextureBlendMode(img->tex, img->blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
  }
  return img->tex;
}

void FreePicture(Picture* p) {
  if (!p) return;
  for (SDL_Surface* strip : p->strips) SDL_FreeSurface(strip);
  if (p->tex) SDL_DestroyTexture(p->tex);
  delete p;
}

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
  // The pages of the holes that dropped pictures leave inside the heap go back to the system.
  malloc_trim(0);
#endif
}

}  // namespace br
