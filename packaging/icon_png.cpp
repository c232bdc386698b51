// Renders the game's emblem (an SVG sprite) into the PNG icons the desktop installs, with the same
// SVG loader the game draws its sprites with, so the icons are the game's own art at each size.
//
//   br_icon_png SVG PIXELS OUT.png
#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: br_icon_png SVG PIXELS OUT.png\n");
    return 2;
  }
  char* end = nullptr;
  const long size = std::strtol(argv[2], &end, 10);
  if (*end != '\0' || size < 8 || size > 4096) {
    std::fprintf(stderr, "br_icon_png: PIXELS is a size from 8 to 4096, not %s\n", argv[2]);
    return 2;
  }
  SDL_RWops* in = SDL_RWFromFile(argv[1], "rb");
  SDL_Surface* icon = in ? IMG_LoadSizedSVG_RW(in, static_cast<int>(size), static_cast<int>(size)) : nullptr;
  if (in) SDL_RWclose(in);
  if (!icon || icon->w != size || icon->h != size) {
    std::fprintf(stderr, "br_icon_png: cannot render %s at %ld x %ld: %s\n", argv[1], size, size,
                 icon ? "the picture is not square" : SDL_GetError());
    if (icon) SDL_FreeSurface(icon);
    return 1;
  }
  const int saved = IMG_SavePNG(icon, argv[3]);
  SDL_FreeSurface(icon);
  if (saved != 0) {
    std::fprintf(stderr, "br_icon_png: cannot write %s: %s\n", argv[3], SDL_GetError());
    return 1;
  }
  return 0;
}
