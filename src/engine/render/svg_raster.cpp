#include "engine/render/svg_raster.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <vector>

#include "engine/core/disk_cache.h"

namespace br {

namespace {

// Rasters of SVG pictures at a pixel size, kept in the cache directory: rasterising is most of
// the time to a window's first picture. A file holds a header (magic, size, pixel format) and
// the rows; the name carries the hash of the picture's bytes (and the program's build) and the
// size, so a changed sprite is rasterised again.
constexpr char kRasterMagic[8] = {'B', 'R', 'R', 'A', 'S', 'T', '0', '1'};
// Past this the folder is trimmed, least recently written first.
constexpr uintmax_t kRasterCacheBytes = 64u << 20;

std::string RasterName(const std::string& svg, int w, int h) {
  char name[64];
  std::snprintf(name, sizeof name, "raster-%016llx-%dx%d.px",
                static_cast<unsigned long long>(HashBytes(svg, SvgLoaderStamp())), w, h);
  return name;
}

void TrimRasterCache() {
  namespace fs = std::filesystem;
  static bool done = false;  // once a run: the scan costs more than a write
  if (done) return;
  done = true;
  std::string dir = CacheDir();
  if (dir.empty()) return;
  std::error_code ec;
  std::vector<std::pair<fs::file_time_type, fs::path>> files;
  uintmax_t total = 0;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    if (e.path().filename().string().rfind("raster-", 0) != 0) continue;
    uintmax_t size = e.file_size(ec);
    if (ec) continue;
    total += size;
    files.emplace_back(e.last_write_time(ec), e.path());
  }
  if (total <= kRasterCacheBytes) return;
  std::sort(files.begin(), files.end());
  for (auto& [time, path] : files) {
    if (total <= kRasterCacheBytes * 3 / 4) break;
    uintmax_t size = fs::file_size(path, ec);
    if (fs::remove(path, ec)) total -= size;
  }
}

}  // namespace

uint64_t SvgLoaderStamp() {
  const SDL_version* v = IMG_Linked_Version();
  return HashBytes("svg " + std::to_string(v->major) + "." + std::to_string(v->minor) + "." + std::to_string(v->patch));
}

namespace {
// The SVG loader keeps a picture's own aspect (it fits the picture inside the size asked for), so a
// sprite drawn squashed or stretched would come out at the smaller scale: a picture asked for at
// another aspect is told its new size and to fill it.
std::string FittedSvg(const std::string& svg, int w, int h) {
  size_t open = svg.find("<svg");
  size_t close = open == std::string::npos ? open : svg.find('>', open);
  if (close == std::string::npos || w <= 0 || h <= 0) return svg;
  std::string tag = svg.substr(open, close - open);
  std::smatch box;
  static const std::regex kViewBox(R"re(viewBox="\s*[-\d.eE]+[\s,]+[-\d.eE]+[\s,]+([\d.eE]+)[\s,]+([\d.eE]+)\s*")re");
  if (!std::regex_search(tag, box, kViewBox)) return svg;
  double vw = std::atof(box[1].str().c_str()), vh = std::atof(box[2].str().c_str());
  if (!(vw > 0) || !(vh > 0)) return svg;
  double scale = std::min(w / vw, h / vh);
  if (std::ceil(vw * scale - 1e-3) >= w && std::ceil(vh * scale - 1e-3) >= h) return svg;
  static const std::regex kSize(R"re(\s(width|height|preserveAspectRatio)="[^"]*")re");
  tag = std::regex_replace(tag, kSize, "");
  tag.insert(4,
             " width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" preserveAspectRatio=\"none\"");
  return svg.substr(0, open) + tag + svg.substr(close);
}
}  // namespace

namespace {
// The value of attribute `name` of a tag, quoted either way; false when the tag has none.
bool Attribute(const std::string& tag, const char* name, std::string& value) {
  const size_t len = std::strlen(name);
  for (size_t at = tag.find(name); at != std::string::npos; at = tag.find(name, at + 1)) {
    // A whole name: `width` is not the end of `stroke-width`.
    if (at == 0 || !std::isspace(static_cast<unsigned char>(tag[at - 1]))) continue;
    size_t i = at + len;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || tag[i] != '=') continue;
    ++i;
    while (i < tag.size() && std::isspace(static_cast<unsigned char>(tag[i]))) ++i;
    if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) return false;
    const size_t close = tag.find(tag[i], i + 1);
    if (close == std::string::npos) return false;
    value = tag.substr(i + 1, close - i - 1);
    return true;
  }
  return false;
}

// A length that is a plain number or pixels; false for anything else (other units, a percentage).
bool PixelLength(const std::string& text, float& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  const float v = std::strtof(begin, &end);
  if (end == begin) return false;
  std::string unit(end);
  while (!unit.empty() && std::isspace(static_cast<unsigned char>(unit.back()))) unit.pop_back();
  if (!unit.empty() && unit != "px") return false;
  out = v;
  return std::isfinite(v) && v > 0;
}
}  // namespace

bool SvgNaturalSize(const std::string& svg, int& w, int& h) {
  const size_t open = svg.find("<svg");
  const size_t close = open == std::string::npos ? open : svg.find('>', open);
  if (close == std::string::npos) return false;
  const std::string tag = svg.substr(open, close - open);
  float size[2] = {0, 0};
  const char* names[2] = {"width", "height"};
  std::string value;
  for (int i = 0; i < 2; ++i)
    if (Attribute(tag, names[i], value) && !PixelLength(value, size[i])) return false;
  if (size[0] <= 0 || size[1] <= 0) {
    // The rasteriser takes a missing side from the view box.
    float box[4];
    if (!Attribute(tag, "viewBox", value) ||
        std::sscanf(value.c_str(), "%f%*[ ,]%f%*[ ,]%f%*[ ,]%f", &box[0], &box[1], &box[2], &box[3]) != 4 ||
        !(box[2] > 0) || !(box[3] > 0))
      return false;
    if (size[0] <= 0) size[0] = box[2];
    if (size[1] <= 0) size[1] = box[3];
  }
  // As the rasteriser sizes its surface: whole pixels, rounded up.
  w = static_cast<int>(std::ceil(size[0]));
  h = static_cast<int>(std::ceil(size[1]));
  return w > 0 && h > 0 && w <= 16384 && h <= 16384;
}

namespace {
// A cached raster read straight into a surface of its own; null when there is none or it is not
// whole.
SDL_Surface* ReadRaster(const std::string& name) {
  char head[sizeof kRasterMagic + 3 * sizeof(int32_t)];
  SDL_Surface* s = nullptr;
  const bool read = ReadCacheFileInto(name, head, sizeof head, [&](uint64_t rest) -> void* {
    int32_t size[3];
    std::memcpy(size, head + sizeof kRasterMagic, sizeof size);
    if (std::memcmp(head, kRasterMagic, sizeof kRasterMagic) != 0 || size[0] <= 0 || size[1] <= 0 ||
        size[0] > 16384 || size[1] > 16384 || SDL_BYTESPERPIXEL(static_cast<Uint32>(size[2])) != 4 ||
        rest != static_cast<uint64_t>(size[0]) * static_cast<uint64_t>(size[1]) * 4)
      return nullptr;
    s = SDL_CreateRGBSurfaceWithFormat(0, size[0], size[1], 32, static_cast<Uint32>(size[2]));
    // Rows of four-byte pixels lie back to back: the file's rows go in as they are.
    return s && s->pitch == size[0] * 4 ? s->pixels : nullptr;
  });
  if (!read && s) {
    SDL_FreeSurface(s);
    s = nullptr;
  }
  return s;
}

void WriteRaster(const std::string& name, const SDL_Surface* s) {
  int32_t head[3] = {s->w, s->h, static_cast<int32_t>(s->format->format)};
  std::string out(kRasterMagic, sizeof kRasterMagic);
  out.append(reinterpret_cast<const char*>(head), sizeof head);
  for (int y = 0; y < s->h; ++y)
    out.append(static_cast<const char*>(s->pixels) + static_cast<size_t>(y) * s->pitch, static_cast<size_t>(s->w) * 4);
  TrimRasterCache();
  WriteCacheFile(name, out);
}
}  // namespace

SDL_Surface* RasteriseSvg(const std::string& picture, int w, int h) {
  const std::string svg = FittedSvg(picture, w, h);
  const std::string name = RasterName(svg, w, h);
  if (SDL_Surface* cached = ReadRaster(name)) {
    if (cached->format->format == SDL_PIXELFORMAT_ARGB8888) return cached;
    // An older build kept it in the rasteriser's own byte order: converted once, and kept so.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(cached, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(cached);
    if (argb) WriteRaster(name, argb);
    return argb;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
  SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
  SDL_RWclose(rw);
  if (!s || s->format->BytesPerPixel != 4) return s;
  if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
    // Kept in the format the pictures are made in, so that a warm start reads what it draws.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    if (!argb) return nullptr;
    s = argb;
  }
  WriteRaster(name, s);
  return s;
}

}  // namespace br
