// Sprites: image files loaded once and kept by name, and the sprite views that draw them.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/disk_cache.h"
#include "engine/render/fonts.h"
#include "engine/render/render_system.h"
#include "engine/render/sprite_asset.h"
#include "engine/render/svg_raster.h"
#include "platform/log.h"
#include "platform/render.h"

namespace br {

namespace {
std::map<std::string, std::shared_ptr<const SpriteAsset>>& SpriteCache() {
  static std::map<std::string, std::shared_ptr<const SpriteAsset>> cache;
  return cache;
}

// The natural size of each SVG seen before, by the hash of its bytes: finding it means
// rasterising the whole picture, which is most of a start when there are dozens of sprites.
// Kept in the cache directory as lines of "hash width height", written once a scene has loaded
// (not once a sprite), and only with the sizes this run used once the file grows long.
class SvgSizes {
 public:
  static SvgSizes& Get() {
    static SvgSizes sizes;
    return sizes;
  }
  bool Find(uint64_t key, int& w, int& h) {
    auto it = sizes_.find(key);
    if (it == sizes_.end()) return false;
    w = it->second.first;
    h = it->second.second;
    used_.insert(key);
    return true;
  }
  void Add(uint64_t key, int w, int h) {
    sizes_[key] = {w, h};
    used_.insert(key);
    dirty_ = true;
  }
  void Save() {
    if (!dirty_) return;
    dirty_ = false;
    const bool trim = sizes_.size() > kMostEntries;
    std::string text;
    for (auto& [k, wh] : sizes_)
      if (!trim || used_.count(k))
        text += std::to_string(k) + " " + std::to_string(wh.first) + " " + std::to_string(wh.second) + "\n";
    WriteCacheFile(kFile, text);
  }

 private:
  static constexpr const char* kFile = "svg-sizes.txt";
  static constexpr size_t kMostEntries = 2048;
  SvgSizes() {
    std::string text;
    if (!ReadCacheFile(kFile, text)) return;
    std::istringstream in(text);
    unsigned long long k;
    int w, h;
    while (in >> k >> w >> h)
      if (w > 0 && h > 0) sizes_[k] = {w, h};
  }
  std::map<uint64_t, std::pair<int, int>> sizes_;
  std::set<uint64_t> used_;
  bool dirty_ = false;
};
}  // namespace

SpriteAsset::~SpriteAsset() {
  if (pixels) SDL_FreeSurface(pixels);
}

void SaveSpriteSizes() {
  SvgSizes::Get().Save();
}

std::shared_ptr<const SpriteAsset> LoadSpriteFile(const std::string& name, const std::string& path) {
  KeepLibrariesUntilExit();
  auto& cache = SpriteCache();
  if (auto it = cache.find(path); it != cache.end()) return it->second;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError("sprite file \"" + path + "\" cannot be read");
  std::stringstream ss;
  ss << in.rdbuf();
  auto a = std::make_shared<SpriteAsset>();
  a->name = name;
  a->path = path;
  std::string ext = std::filesystem::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".svg") {
    a->svg = true;
    a->bytes = ss.str();
    // The loader needs a root element with a size; checking first names the fault (and spares
    // the loader's failure path, which leaks what it parsed).
    size_t root = a->bytes.find("<svg");
    size_t end = root == std::string::npos ? root : a->bytes.find('>', root);
    std::string tag = end == std::string::npos ? std::string() : a->bytes.substr(root, end - root);
    bool sized = tag.find("viewBox") != std::string::npos ||
                 (tag.find(" width") != std::string::npos && tag.find(" height") != std::string::npos);
    if (!sized) throw DataError("sprite file \"" + path + "\" is not a readable SVG: no sized <svg> element");
    const uint64_t key = HashBytes(a->bytes, SvgLoaderStamp());
    // Read from the picture's root element where it says it plainly; else learnt by rasterising
    // it whole once, and kept.
    if (!SvgSizes::Get().Find(key, a->width, a->height) && !SvgNaturalSize(a->bytes, a->width, a->height)) {
      SDL_RWops* rw = SDL_RWFromConstMem(a->bytes.data(), static_cast<int>(a->bytes.size()));
      SDL_Surface* s = IMG_LoadSVG_RW(rw);
      SDL_RWclose(rw);
      if (!s) throw DataError("sprite file \"" + path + "\" is not a readable SVG: " + IMG_GetError());
      a->width = s->w;
      a->height = s->h;
      SDL_FreeSurface(s);
      SvgSizes::Get().Add(key, a->width, a->height);
    }
  } else if (ext == ".png") {
    std::string bytes = ss.str();
    // Checked first: the PNG library's own complaint would be a second line on stderr.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0)
      throw DataError("sprite file \"" + path + "\" is not a readable PNG: it does not begin as a PNG file does");
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = IMG_LoadPNG_RW(rw);
    SDL_RWclose(rw);
    if (!s) throw DataError("sprite file \"" + path + "\" is not a readable PNG: " + IMG_GetError());
    a->pixels = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(s);
    a->width = a->pixels->w;
    a->height = a->pixels->h;
  } else {
    throw DataError("sprite file \"" + path + "\" is neither SVG nor PNG");
  }
  cache[path] = a;
  return a;
}

Sprite Sprite::Load(const std::string& name) {
  std::string path = Engine::Current().AssetPath("sprites/" + name);
  if (!std::filesystem::exists(path)) throw DataError("sprite file \"" + path + "\" not found");
  return Sprite(LoadSpriteFile(name, path));
}

const std::string& Sprite::Name() const {
  static const std::string none;
  return asset_ ? asset_->name : none;
}

Vec2 Sprite::NativeSize() const {
  return asset_ ? Vec2(static_cast<float>(asset_->width), static_cast<float>(asset_->height)) : Vec2{};
}

void FieldTraits<Sprite>::Load(const DataNode& n, Sprite& v) {
  if (n.IsNull()) {
    v = Sprite();
    return;
  }
  std::string name = n.AsString();
  if (name.empty()) {
    v = Sprite();
    return;
  }
  // A NUL would cut the file's name short where the system reads it, and the message where it
  // is printed: the name is refused, shown escaped.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
      throw DataError("sprite name " + nlohmann::json(name).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace).substr(0, 120) +
                      " holds a control character");
  std::string path;
  try {
    path = n.ResolveAsset("sprites", name);
  } catch (const DataError&) {
    throw DataError("sprite file \"" + Engine::Current().AssetPath("sprites/" + name) + "\" not found");
  }
  v = Sprite(LoadSpriteFile(name, path));
}

void SpriteView::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  bool natural = size.x == 0 && size.y == 0;
  if (!natural && !(size.x > 0 && size.y > 0))
    fail("size", "a sprite size is [0, 0] (its natural size) or above 0 both ways, found [" + std::to_string(size.x) +
                     ", " + std::to_string(size.y) + "]");
}

Vec2 SpriteView::WorldSize() const {
  Vec2 base = size;
  if (base.x == 0 && base.y == 0) base = sprite.NativeSize() / 100.f;
  Vec2 s = transform().WorldScale();
  return {base.x * std::fabs(s.x), base.y * std::fabs(s.y)};
}

Rect SpriteView::Bounds() const {
  Vec2 c = transform().Position();
  Vec2 h = WorldSize() * 0.5f;
  float r = transform().Rotation() * 3.14159265358979f / 180.f;
  float cs = std::fabs(std::cos(r)), sn = std::fabs(std::sin(r));
  Vec2 e{h.x * cs + h.y * sn, h.x * sn + h.y * cs};
  return {c - e, c + e};
}

Vec2 SpriteView::DrawnCentre() const {
  const Transform& t = transform();
  Vec2 c = t.Position();
  if (pivot.x == 0 && pivot.y == 0) return c;
  // The pivot at the parent's scale (where an unscaled object would draw it) minus the pivot at
  // the object's own: the drawing moves by the difference, turned with the object.
  Vec2 ws = t.WorldScale();
  Vec2 ps = t.Parent() ? t.Parent()->WorldScale() : Vec2{1, 1};
  Vec2 d{pivot.x * (ps.x - ws.x), pivot.y * (ps.y - ws.y)};
  float r = t.Rotation() * 3.14159265358979f / 180.f;
  float cs = std::cos(r), sn = std::sin(r);
  return {c.x + d.x * cs - d.y * sn, c.y + d.x * sn + d.y * cs};
}

}  // namespace br
