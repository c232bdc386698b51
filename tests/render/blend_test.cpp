// Small pictures blended by our own code give the same pixels, to the bit, as the library's
// encoded alpha blit that draws every other picture: over both kinds of output surface (with
// an alpha channel off screen, without one in a window), every alpha, cut by the clip and the
// surface's edges.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "engine/render/blend.h"
#include "platform/random.h"

namespace br {
namespace {

std::vector<uint32_t> Rows(SDL_Surface* s) {
  std::vector<uint32_t> out(static_cast<size_t>(s->w) * s->h);
  for (int y = 0; y < s->h; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * s->w, static_cast<const Uint8*>(s->pixels) + y * s->pitch,
                static_cast<size_t>(s->w) * 4);
  return out;
}

TEST(Blend, SmallPicturesBlendAsTheLibrarysEncodedBlitDoes) {
  Rng rng(11);
  // 61 × 47: rows of every alpha (0 and 255 among them), clear borders and clear rows.
  const int w = 61, h = 47;
  SDL_Surface* pic = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(pic, nullptr);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<Uint8*>(pic->pixels) + y * pic->pitch);
    for (int x = 0; x < w; ++x) {
      uint32_t a = static_cast<uint32_t>((x * 37 + y * 11) % 256);
      if (y % 9 == 4) a = 255;
      if (x < 3 || x > w - 5 || y == 7) a = 0;
      row[x] = (a << 24) | (static_cast<uint32_t>(rng.Range(0, 16777216)) & 0xffffffu);
    }
  }
  const BlendPicture ours = MakeBlendPicture(pic->pixels, w, h, pic->pitch);
  SDL_SetSurfaceBlendMode(pic, SDL_BLENDMODE_BLEND);
  SDL_SetSurfaceRLE(pic, 1);
  for (auto [format, wide] : {std::pair{SDL_PIXELFORMAT_ARGB8888, true}, {SDL_PIXELFORMAT_RGB888, true},
                              {SDL_PIXELFORMAT_ARGB8888, false}, {SDL_PIXELFORMAT_RGB888, false}}) {
    SCOPED_TRACE(testing::Message() << SDL_GetPixelFormatName(format) << (wide ? ", wide" : ", plain"));
    UseWideBlend(wide);
    SDL_Surface* theirs = SDL_CreateRGBSurfaceWithFormat(0, 120, 90, 32, format);
    SDL_Surface* mine = SDL_CreateRGBSurfaceWithFormat(0, 120, 90, 32, format);
    ASSERT_TRUE(theirs && mine);
    // Corners off the surface, inside it, and cut by a clip rectangle.
    const int at[][2] = {{5, 6}, {-20, -9}, {80, 60}, {30, 70}, {-3, 40}, {100, -30}};
    for (bool clipped : {false, true}) {
      for (auto [x, y] : at) {
        SCOPED_TRACE(testing::Message() << "at " << x << "," << y << (clipped ? " clipped" : ""));
        for (int i = 0; i < theirs->h; ++i)
          for (int j = 0; j < theirs->w; ++j) {
            uint32_t v = static_cast<uint32_t>(rng.Range(0, 16777216)) | (static_cast<uint32_t>(i * 3 + j) << 24);
            std::memcpy(static_cast<Uint8*>(theirs->pixels) + i * theirs->pitch + j * 4, &v, 4);
            std::memcpy(static_cast<Uint8*>(mine->pixels) + i * mine->pitch + j * 4, &v, 4);
          }
        SDL_Rect clip{17, 11, 70, 52};
        SDL_SetClipRect(theirs, clipped ? &clip : nullptr);
        SDL_SetClipRect(mine, clipped ? &clip : nullptr);
        SDL_Rect d{x, y, w, h};
        ASSERT_EQ(SDL_BlitSurface(pic, nullptr, theirs, &d), 0);
        BlendOnto(ours, mine, x, y);
        std::vector<uint32_t> a = Rows(theirs), b = Rows(mine);
        size_t differ = 0, first = a.size();
        for (size_t k = 0; k < a.size(); ++k)
          if (a[k] != b[k]) {
            ++differ;
            if (first == a.size()) first = k;
          }
        ASSERT_EQ(differ, 0u) << "first at pixel " << first << ": library " << std::hex << a[first] << ", ours "
                              << b[first];
      }
    }
    SDL_FreeSurface(theirs);
    SDL_FreeSurface(mine);
  }
  UseWideBlend(true);
  SDL_FreeSurface(pic);
}

}  // namespace
}  // namespace br
