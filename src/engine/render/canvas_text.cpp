// Text: rendered once per label until its text, size or colour changes.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/render/canvas.h"
#include "engine/render/color_bytes.h"
#include "engine/render/fonts.h"

namespace br {

Vec2 Canvas::MeasureText(const std::string& text, float px, bool bold) {
  int w = 0, h = 0;
  TTF_Font* f = OpenFont(std::max(1, static_cast<int>(std::lround(px))), bold);
  // An empty string is measured as a space to get the line height; its width is then set to 0.
  TTF_SizeUTF8(f, text.empty() ? " " : text.c_str(), &w, &h);
  if (text.empty()) w = 0;
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 Canvas::Text(const void* key, const std::string& text, float px, bool bold, Color c, const Rect& s,
                  TextAlign align, bool wrap, bool turned) {
  if (text.empty()) return {};
  int ipx = std::max(1, static_cast<int>(std::lround(px)));
  int wrapW = wrap ? std::max(1, static_cast<int>(s.max.x - s.min.x)) : 0;
  // One entry per key, so different labels drawn in the same frame need different keys, or they
  // would remake each other's picture on every draw.
  TextEntry& te = texts_[key];
  uint32_t packed = Pack(c);
  if (!te.e.tex || te.text != text || te.px != ipx || te.bold != bold || te.wrapW != wrapW || te.color != packed) {
    if (te.e.tex) Drop(te.e.tex);
    // Clearing the size too makes a failed render return 0 by 0; the null picture makes the next
    // call try again.
    te.e = {};
    te.text = text;
    te.px = ipx;
    te.bold = bold;
    te.wrapW = wrapW;
    te.color = packed;
    TTF_Font* f = OpenFont(ipx, bold);
    // Rendered white, since TakeTexture multiplies the label's colour in.
    SDL_Color white{255, 255, 255, 255};
    SDL_Surface* surf = wrap ? TTF_RenderUTF8_Blended_Wrapped(f, text.c_str(), white, static_cast<Uint32>(wrapW))
                             : TTF_RenderUTF8_Blended(f, text.c_str(), white);
    if (surf) {
      te.e.w = surf->w;
      te.e.h = surf->h;
      te.e.tex = TakeTexture(surf, packed, true);
    }
  }
  te.e.used = frame_;
  float w = static_cast<float>(te.e.w), h = static_cast<float>(te.e.h);
  // After half a turn the reader's left is the box's right, so the two sides swap.
  if (turned && align != TextAlign::Center) align = align == TextAlign::Left ? TextAlign::Right : TextAlign::Left;
  float x = s.min.x;
  if (align == TextAlign::Center) x = (s.min.x + s.max.x - w) * 0.5f;
  if (align == TextAlign::Right) x = s.max.x - w;
  float y = (s.min.y + s.max.y - h) * 0.5f;
  // Whole pixels keep the glyphs from being resampled: 31 wide centred in 10 to 110 starts at
  // 44.5, rounded to 45.
  x = std::round(x);
  y = std::round(y);
  // Half a turn is both mirror flips: exact pixels, no resampling.
  Blit(te.e.tex, {{x, y}, {x + w, y + h}}, Color::White(), 0, turned ? SDL_FLIP_HORIZONTAL | SDL_FLIP_VERTICAL : 0);
  return {w, h};
}

}  // namespace br
