#include "engine/render/fonts.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdlib>
#include <map>
#include <utility>

#include "platform/schema.h"

namespace br {

std::string FontPath(bool bold) {
  const char* dir = std::getenv("BR_FONT_DIR");
  std::string base = dir && *dir ? dir : "/usr/share/fonts/truetype/dejavu";
  return base + (bold ? "/DejaVuSans-Bold.ttf" : "/DejaVuSans.ttf");
}

namespace {
// Fonts stay open for the life of the process. Closing them, and SDL's per-thread state, at exit
// keeps the leak checker's report for real leaks.
struct FontCache {
  std::map<std::pair<int, bool>, TTF_Font*> fonts;
  ~FontCache() {
    for (auto& [k, f] : fonts) TTF_CloseFont(f);
    if (TTF_WasInit()) TTF_Quit();
    SDL_Quit();
  }
};
FontCache& Fonts() {
  static FontCache cache;
  return cache;
}
}  // namespace

void KeepLibrariesUntilExit() {
  Fonts();
}

TTF_Font* OpenFont(int px, bool bold) {
  auto& fonts = Fonts().fonts;
  if (!TTF_WasInit() && TTF_Init() != 0) throw DataError(std::string("text engine: ") + TTF_GetError());
  auto key = std::make_pair(px, bold);
  if (auto it = fonts.find(key); it != fonts.end()) return it->second;
  std::string path = FontPath(bold);
  TTF_Font* f = TTF_OpenFont(path.c_str(), px);
  if (!f) throw DataError("font file \"" + path + "\" cannot be opened: " + TTF_GetError());
  fonts[key] = f;
  return f;
}

void CheckFontAvailable() {
  OpenFont(32, false);
  OpenFont(32, true);
}
}  // namespace br
