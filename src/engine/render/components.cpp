// Camera, sprites, particle systems and animators, and their schemas.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/core/disk_cache.h"
#include "engine/render/canvas.h"
#include "engine/render/register.h"
#include "engine/render/render_system.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/render.h"

namespace br {

// ---- Camera ------------------------------------------------------------------------------

namespace {
// With no render system, as in code run without drawing, the view counts as 1080 by 1920, so the
// camera conversions below still give usable numbers.
Vec2 ViewSizeNow() {
  if (RenderSystem* rs = RenderSystem::Current()) return rs->ViewSize();
  return {1080, 1920};
}
}  // namespace

// The first camera tagged MainCamera wins; failing that, the first one found. The result is null
// when no camera is found, so callers must check it.
Camera* Camera::Main() {
  Camera* first = nullptr;
  for (Camera* c : FindAllComponents<Camera>()) {
    if (c->Object().HasTag("MainCamera")) return c;
    if (!first) first = c;
  }
  return first;
}

// The view's height spans twice halfHeight, so width plays no part in the scale. halfHeight is a
// divisor here and must stay above 0, which its schema limit asks for.
float Camera::PixelsPerUnit() const {
  return ViewSizeNow().y / (2 * halfHeight);
}
Vec2 Camera::ScreenSize() const {
  return ViewSizeNow();
}

// The camera's position lands in the middle of the view and y is not flipped. With a 1080 by 1920
// view and halfHeight 9.6, a unit is 100 pixels, so a point 1 right of and 2 above the camera maps
// to (640, 1160).
Vec2 Camera::WorldToScreen(Vec2 world) const {
  Vec2 size = ViewSizeNow();
  float ppu = size.y / (2 * halfHeight);
  Vec2 d = world - Object().transform.Position();
  return {d.x * ppu + size.x * 0.5f, d.y * ppu + size.y * 0.5f};
}

// Exact inverse of WorldToScreen: take off half the view, divide by the scale, then add the
// camera's position. A change to one must be made in the other, or pointer positions drift from
// what is drawn.
Vec2 Camera::ScreenToWorld(Vec2 screen) const {
  Vec2 size = ViewSizeNow();
  float ppu = size.y / (2 * halfHeight);
  return Object().transform.Position() + Vec2((screen.x - size.x * 0.5f) / ppu, (screen.y - size.y * 0.5f) / ppu);
}

Rect Camera::WorldRect() const {
  Vec2 c = Object().transform.Position(), h = HalfExtents();
  return {c - h, c + h};
}

// ---- Sprites -----------------------------------------------------------------------------

namespace {
// Keyed by full path. The map holds strong references and nothing removes entries, so a loaded
// asset stays in memory until exit and later loads share it.
std::map<std::string, std::shared_ptr<const SpriteAsset>>& SpriteCache() {
  static std::map<std::string, std::shared_ptr<const SpriteAsset>> cache;
  return cache;
}

// The natural size of each SVG seen before, by the hash of its bytes: finding it means
// rasterising the whole picture, which is most of a start when there are dozens of sprites.
// Kept in the cache directory as lines of "hash width height".
class SvgSizes {
 public:
  static SvgSizes& Get() {
    static SvgSizes sizes;
    return sizes;
  }
  // On a miss w and h are left untouched, and the caller has to measure the picture and call Add.
  bool Find(uint64_t key, int& w, int& h) const {
    auto it = sizes_.find(key);
    if (it == sizes_.end()) return false;
    w = it->second.first;
    h = it->second.second;
    return true;
  }
  // The whole file is written again on each call, because the map is the full truth and the file
  // just a copy of it.
  void Add(uint64_t key, int w, int h) {
    sizes_[key] = {w, h};
    std::string text;
    for (auto& [k, wh] : sizes_)
      text += std::to_string(k) + " " + std::to_string(wh.first) + " " + std::to_string(wh.second) + "\n";
    WriteCacheFile(kFile, text);
  }

 private:
  static constexpr const char* kFile = "svg-sizes.txt";
  // A missing cache file simply leaves the map empty. Reading stops at the first line that does
  // not parse, and sizes that are not positive are dropped, so those pictures get measured again.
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
};
}  // namespace

// Returns the shared asset for a path, reading the file on first use only; later edits on disk are
// not seen. Any failure throws DataError before the cache is touched, so a bad file is tried
// afresh next time.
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
  // The lambda takes unsigned char because tolower is undefined for negative values, which a plain
  // char can hold for non-ASCII bytes.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (ext == ".svg") {
    a->svg = true;
    a->bytes = ss.str();
    // The loader needs a root element with a size; checking first names the fault (and spares
    // the loader's failure path, which leaks what it parsed).
    size_t root = a->bytes.find("<svg");
    // A missing "<svg" or ">" carries npos through to an empty tag, which then fails the size
    // check below instead of reading out of range.
    size_t end = root == std::string::npos ? root : a->bytes.find('>', root);
    std::string tag = end == std::string::npos ? std::string() : a->bytes.substr(root, end - root);
    // The leading space keeps attributes such as stroke-width from passing for width. Either a
    // viewBox or both dimensions will do.
    bool sized = tag.find("viewBox") != std::string::npos ||
                 (tag.find(" width") != std::string::npos && tag.find(" height") != std::string::npos);
    if (!sized) throw DataError("sprite file \"" + path + "\" is not a readable SVG: no sized <svg> element");
    const uint64_t key = HashBytes(a->bytes, BuildStamp());
    if (!SvgSizes::Get().Find(key, a->width, a->height)) {
      // The stream reads straight from a->bytes without copying, so it must be closed before those
      // bytes could move. The surface serves only to learn the size and is freed at once; the SVG
      // text stays in the asset.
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
    // A local buffer is enough here: unlike an SVG, a PNG is fully decoded into pixels now and its
    // file bytes are not kept.
    std::string bytes = ss.str();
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

// Null and the empty string both mean no sprite. Otherwise the name is resolved through the data
// node, which may throw; that error is replaced by one giving the expected path under sprites.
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
  std::string path;
  try {
    path = n.ResolveAsset("sprites", name);
  } catch (const DataError&) {
    throw DataError("sprite file \"" + Engine::Current().AssetPath("sprites/" + name) + "\" not found");
  }
  v = Sprite(LoadSpriteFile(name, path));
}

// Zero both ways means natural size, so a single zero is an error: [0, 0] and [2, 1] pass, [0, 2]
// fails. A per-number range cannot express this, hence the check on the pair.
void SpriteView::Validate(const std::function<void(std::string_view, std::string_view)>& fail) const {
  bool natural = size.x == 0 && size.y == 0;
  if (!natural && !(size.x > 0 && size.y > 0))
    fail("size", "a sprite size is [0, 0] (its natural size) or above 0 both ways, found [" +
                     std::to_string(size.x) + ", " + std::to_string(size.y) + "]");
}

// Natural size counts 100 pixels to a unit, so a 256 by 128 picture is 2.56 by 1.28 before
// scaling. Negative scale mirrors a sprite, so its absolute value is used and the size stays
// positive.
Vec2 SpriteView::WorldSize() const {
  Vec2 base = size;
  if (base.x == 0 && base.y == 0) base = sprite.NativeSize() / 100.f;
  Vec2 s = transform().WorldScale();
  return {base.x * std::fabs(s.x), base.y * std::fabs(s.y)};
}

// The axis-aligned box around the rotated sprite: each half extent takes a share of both sides.
// Half sizes of 2 by 1 turned by 90 degrees give 1 by 2; at 45 degrees both become about 2.12.
Rect SpriteView::Bounds() const {
  Vec2 c = transform().Position();
  Vec2 h = WorldSize() * 0.5f;
  float r = transform().Rotation() * 3.14159265358979f / 180.f;
  float cs = std::fabs(std::cos(r)), sn = std::fabs(std::sin(r));
  Vec2 e{h.x * cs + h.y * sn, h.x * sn + h.y * cs};
  return {c - e, c + e};
}

// ---- Particles ---------------------------------------------------------------------------

namespace {
// Particles draw from their own generator so that what is drawn never shifts the game's random
// sequence (a seeded run plays the same with or without a screen).
Rng& ParticleRng() {
  static Rng rng(0x9a7c1e5u);
  return rng;
}
}  // namespace

// Fields not named keep the values v came with, while an unknown name throws so that a misspelling
// is noticed.
void FieldTraits<ParticleBurst>::Load(const DataNode& n, ParticleBurst& v) {
  if (!n.IsObject()) throw DataError("a burst is {time, count, cycles, interval, probability}, not " + n.Dump());
  for (const std::string& k : n.Keys()) {
    if (k == "time")
      v.time = static_cast<float>(n[k].AsNumber());
    else if (k == "count")
      v.count = n[k].AsInt();
    else if (k == "cycles")
      v.cycles = n[k].AsInt();
    else if (k == "interval")
      v.interval = static_cast<float>(n[k].AsNumber());
    else if (k == "probability")
      v.probability = static_cast<float>(n[k].AsNumber());
    else
      throw DataError("unknown burst field \"" + k + "\"");
  }
}

void Particles::OnBegin() {
  if (playOnStart) Play();
}

// Restarts the cycle from zero, also when already playing. Particles in flight are kept and live
// out their time.
void Particles::Play() {
  emitting_ = true;
  played_ = true;
  cycleTime_ = 0;
  rateCarry_ = 0;
  burstsFired_.assign(bursts.size(), 0);
  // A burst at time 0 goes out with the first frame.
  firstStep_ = true;
}

// Ends emission only; Advance goes on moving and ageing the particles already out.
void Particles::Stop() {
  emitting_ = false;
}

// Adds up to n particles around the object and silently drops those beyond maxParticles. It does
// not need Play first, and counts as having played even when nothing was added.
void Particles::Emit(int n) {
  Rng& rng = ParticleRng();
  Vec2 origin = transform().Position();
  for (int i = 0; i < n && static_cast<int>(live_.size()) < maxParticles; ++i) {
    float a = rng.Range(0.f, 6.2831853f);
    Vec2 dir{std::cos(a), std::sin(a)};
    // The square root spreads particles evenly over the disc: a draw of 0.25 lands at half the
    // radius, which encloses a quarter of the area. Without it they would crowd the centre.
    float r = radius * std::sqrt(rng.Value());
    // speed is the upper bound and the spread only slows: 0.3 gives 70 to 100 percent. Clamping
    // keeps the factor from going negative and reversing the direction.
    float sp = speed * rng.Range(1 - Clamp(speedSpread, 0, 1), 1.f);
    live_.push_back({origin + dir * r, dir * sp, 0, lifetime});
  }
  played_ = true;
}

// Existing particles move and expire first, which frees room under maxParticles; new ones then
// start at age 0 and are not moved until the next call. The check for destroying the object comes
// last, when both are settled.
void Particles::Advance(float dt) {
  for (auto& p : live_) {
    p.age += dt;
    p.vel.y += -9.81f * gravity * dt;
    p.pos += p.vel * dt;
  }
  std::erase_if(live_, [](const Particle& p) { return p.age >= p.life; });

  if (emitting_) {
    // The burst list may be replaced while playing; new entries start unfired in this cycle.
    if (burstsFired_.size() != bursts.size()) burstsFired_.resize(bursts.size(), 0);
    // The floor keeps the wrapping loop below finite: with a duration of 0 it would subtract
    // nothing forever.
    float cycle = std::max(duration, 1e-3f);
    // Bursts fire in the interval after from, up to and including to. A negative from marks the
    // start of a cycle, where time 0 itself must count too.
    float from = firstStep_ ? -1.f : cycleTime_;
    firstStep_ = false;
    float to = cycleTime_ + dt;
    // The fraction is carried over so that slow rates still emit: a rate of 10 with steps of 0.25
    // s gives 2.5, so 2 go out and 0.5 stays, and the next step emits 3.
    rateCarry_ += rate * dt;
    int n = static_cast<int>(rateCarry_);
    rateCarry_ -= n;
    Emit(n);
    auto fireBursts = [&](float lo, float hi) {
      for (size_t i = 0; i < bursts.size(); ++i) {
        const ParticleBurst& b = bursts[i];
        // A burst shoots at time, time + interval and so on; 0.5 with interval 0.2 and 3 cycles
        // gives 0.5, 0.7 and 0.9. Fewer than one cycle counts as one.
        while (burstsFired_[i] < std::max(1, b.cycles)) {
          float t = b.time + burstsFired_[i] * b.interval;
          // Leaving the counter alone lets a shot not yet due be tried next frame. One at or past
          // the cycle's end does not fire in this cycle.
          if (t > hi || t >= cycle) break;
          if (t > lo || (lo < 0 && t >= 0)) {
            if (b.probability >= 1 || ParticleRng().Value() < b.probability) Emit(b.count);
          }
          // Counted whether or not it fired, so each shot gets one roll of its probability, and a
          // shot already past when its burst was added is skipped.
          ++burstsFired_[i];
        }
      }
    };
    fireBursts(from, to);
    // A long step can cross several cycles. With a cycle of 1, a step from 0.9 to 1.2 first
    // finishes the old bursts, then resets the counters and fires those from 0 to 0.2.
    while (to >= cycle) {
      if (!looping) {
        emitting_ = false;
        break;
      }
      to -= cycle;
      burstsFired_.assign(bursts.size(), 0);
      fireBursts(-1.f, to);
    }
    cycleTime_ = to;
  }
  // Needs played_, or a system still waiting for its first Play would remove its object straight
  // away.
  if (destroyWhenDone && played_ && !IsAlive() && !Object().IsDestroying()) Destroy(&Object());
}

// ---- Animator ----------------------------------------------------------------------------

template <class T>
struct Key {
  float time;
  T value;
};

// One state's clip. An empty track leaves that property alone. Tracks and events are sorted by
// time on loading, and the sampling below relies on it.
class AnimatorTracks {
 public:
  float duration = 1;
  bool loop = true;
  std::vector<Key<Vec2>> scale;
  std::vector<Key<float>> rotation;
  std::vector<Key<Color>> color;
  std::vector<Key<Sprite>> sprite;
  std::vector<Key<std::string>> events;
};

namespace {
template <class T>
std::vector<Key<T>> LoadKeys(const DataNode& n, const char* what) {
  if (!n.IsArray()) throw DataError(std::string(what) + ": expected a list of {time, value}");
  std::vector<Key<T>> out;
  for (size_t i = 0; i < n.Size(); ++i) {
    DataNode k = n[i];
    if (!k.IsObject() || !k.Has("time") || !k.Has("value"))
      throw DataError(std::string(what) + " key " + std::to_string(i) + ": expected {time, value}, found " + k.Dump());
    Key<T> key{static_cast<float>(k["time"].AsNumber()), {}};
    FieldTraits<T>::Load(k["value"], key.value);
    out.push_back(key);
  }
  // Keys may be listed in any order; the stable sort keeps equal times as written, which lets two
  // keys at one time make a jump.
  std::stable_sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.time < b.time; });
  return out;
}

float Mix(float a, float b, float t) {
  return a + (b - a) * t;
}
Vec2 Mix(Vec2 a, Vec2 b, float t) {
  return a + (b - a) * t;
}
Color Mix(Color a, Color b, float t) {
  return {Mix(a.r, b.r, t), Mix(a.g, b.g, t), Mix(a.b, b.b, t), Mix(a.a, b.a, t)};
}

template <class T>
T Sample(const std::vector<Key<T>>& keys, float t) {
  // The list must not be empty; callers check. Times outside the keys hold the first or last
  // value.
  if (t <= keys.front().time) return keys.front().value;
  for (size_t i = 1; i < keys.size(); ++i)
    if (t <= keys[i].time) {
      float span = keys[i].time - keys[i - 1].time;
      // With rotation keys 10 at time 0 and 30 at time 2, t = 0.5 gives u = 0.25 and a rotation of
      // 15.
      float u = span > 0 ? (t - keys[i - 1].time) / span : 1;
      return Mix(keys[i - 1].value, keys[i].value, u);
    }
  return keys.back().value;
}

// Sprites cannot be blended, so the latest key at or before t applies, and the first key's value
// before that. The list must not be empty.
Sprite SampleStep(const std::vector<Key<Sprite>>& keys, float t) {
  Sprite s = keys.front().value;
  for (auto& k : keys)
    if (k.time <= t) s = k.value;
  return s;
}

std::map<std::string, bool> LoadBoolMap(const DataNode& n, const char* what) {
  if (!n.IsObject()) throw DataError(std::string(what) + ": expected {\"Name\": true/false, ...}");
  std::map<std::string, bool> out;
  for (const std::string& k : n.Keys()) out[k] = n[k].AsBool();
  return out;
}
}  // namespace

void FieldTraits<AnimatorParameters>::Load(const DataNode& n, AnimatorParameters& v) {
  v.values = LoadBoolMap(n, "parameters");
}

// The clip is read after the other fields so that its errors can name the state whatever the key
// order. A state without one gets an empty clip, which changes nothing.
void FieldTraits<AnimatorState>::Load(const DataNode& n, AnimatorState& v) {
  if (!n.IsObject()) throw DataError("a state is {name, when, clip}, not " + n.Dump());
  auto clip = std::make_shared<AnimatorTracks>();
  for (const std::string& k : n.Keys()) {
    if (k == "name")
      v.name = n[k].AsString();
    else if (k == "when")
      v.when = LoadBoolMap(n[k], "when");
    else if (k != "clip")
      throw DataError("unknown state field \"" + k + "\"");
  }
  if (n.Has("clip")) {
    DataNode c = n["clip"];
    if (!c.IsObject()) throw DataError("state \"" + v.name + "\": clip must be an object");
    for (const std::string& k : c.Keys()) {
      DataNode x = c[k];
      if (k == "duration")
        clip->duration = static_cast<float>(x.AsNumber());
      else if (k == "loop")
        clip->loop = x.AsBool();
      else if (k == "scale")
        clip->scale = LoadKeys<Vec2>(x, "scale");
      else if (k == "rotation")
        clip->rotation = LoadKeys<float>(x, "rotation");
      else if (k == "color")
        clip->color = LoadKeys<Color>(x, "color");
      else if (k == "sprite")
        clip->sprite = LoadKeys<Sprite>(x, "sprite");
      else if (k == "events") {
        if (!x.IsArray()) throw DataError("events: expected a list of {time, method}");
        for (size_t i = 0; i < x.Size(); ++i) {
          DataNode e = x[i];
          if (!e.IsObject() || !e.Has("time") || !e.Has("method"))
            throw DataError("event " + std::to_string(i) + ": expected {time, method}");
          clip->events.push_back({static_cast<float>(e["time"].AsNumber()), e["method"].AsString()});
        }
        std::stable_sort(clip->events.begin(), clip->events.end(), [](auto& a, auto& b) { return a.time < b.time; });
      } else
        throw DataError("state \"" + v.name + "\": unknown clip field \"" + k + "\"");
    }
    // Written as a negation so that NaN is refused too. Advance divides by the duration.
    if (!(clip->duration > 0)) throw DataError("state \"" + v.name + "\": clip duration must be above 0");
  }
  v.clip = clip;
}

void Animator::SetBool(const std::string& name, bool value) {
  parameters.values[name] = value;
}

// A name never set reads as false, so a condition wanting false holds for it.
bool Animator::GetBool(const std::string& name) const {
  auto it = parameters.values.find(name);
  return it != parameters.values.end() && it->second;
}

const std::string& Animator::CurrentState() const {
  static const std::string none;
  return current_ >= 0 && current_ < static_cast<int>(states.size()) ? states[current_].name : none;
}

// Picks a state, samples its tracks, then calls the methods of events passed since the last
// update. The first state whose conditions all hold wins, so a fallback with no conditions belongs
// last in the list.
void Animator::Advance(float dt) {
  int chosen = -1;
  for (size_t i = 0; i < states.size() && chosen < 0; ++i) {
    bool ok = true;
    for (auto& [k, want] : states[i].when)
      if (GetBool(k) != want) ok = false;
    if (ok) chosen = static_cast<int>(i);
  }
  // With no match the object keeps its last pose, and the current state and its time stand still.
  if (chosen < 0) return;
  float from;
  if (chosen != current_) {
    current_ = chosen;
    time_ = 0;
    from = -1;  // events at time 0 of the new clip fire now
  } else {
    from = time_;
    time_ += dt * speed;
  }
  const AnimatorTracks* clip = states[current_].clip.get();
  if (!clip) return;
  // time_ itself is never wrapped, as the events below count laps from it. At 2.5 s a looping clip
  // of 1 s samples 0.5, while a non-looping one holds its end.
  float t = clip->loop ? std::fmod(time_, clip->duration) : std::min(time_, clip->duration);
  Transform& tr = transform();
  if (!clip->scale.empty()) tr.SetLocalScale(Sample(clip->scale, t));
  if (!clip->rotation.empty()) tr.SetLocalRotation(Sample(clip->rotation, t));
  if (!clip->color.empty() || !clip->sprite.empty())
    if (auto* sv = Get<SpriteView>()) {
      if (!clip->color.empty()) sv->color = Sample(clip->color, t);
      if (!clip->sprite.empty()) sv->sprite = SampleStep(clip->sprite, t);
    }

  // Events between the last update and this one; a looping clip may wrap several times.
  std::vector<std::string> due;
  if (!clip->events.empty()) {
    if (!clip->loop) {
      // Both ends are clamped, so once the clip has ended they are equal and its last events do
      // not repeat.
      float hi = std::min(time_, clip->duration), lo = std::min(from, clip->duration);
      if (hi > lo || from < 0)
        for (auto& e : clip->events)
          if ((e.time > lo || (from < 0 && e.time >= 0)) && e.time <= hi) due.push_back(e.value);
    } else {
      double d = clip->duration;
      double c0 = from < 0 ? 0 : std::floor(from / d);
      double c1 = std::floor(time_ / d);
      // Each lap shifts the event times by c * d. With duration 1, going from 0.9 to 2.1 passes an
      // event at 0.5 once, at 1.5. No further lap starts once 64 are due, which bounds the work
      // after a huge step.
      for (double c = c0; c <= c1 && due.size() < 64; ++c)
        for (auto& e : clip->events) {
          double at = c * d + e.time;
          if ((at > from || (from < 0 && at >= 0)) && at <= time_) due.push_back(e.value);
        }
    }
  }
  for (const std::string& method : due) {
    bool called = false;
    for (auto& comp : Object().Components()) {
      // Only the first component with the method is called. A standard exception is logged and the
      // remaining events still run.
      if (!comp->GetSchema().FindMethod(method)) continue;
      try {
        comp->CallMethod(method);
      } catch (const std::exception& ex) {
        Log("Animator on \"" + Object().Path() + "\": " + method + " failed: " + ex.what());
      }
      called = true;
      break;
    }
    if (!called) Log("Animator on \"" + Object().Path() + "\": no behaviour has a method \"" + method + "\"");
  }
}

// ---- Schemas -----------------------------------------------------------------------------

void RegisterRender(Registry& r) {
  // The Above limits cover values used as divisors or lifetimes, which must not be 0.
  r.Add<Camera>("Camera")
      .Field("halfHeight", &Camera::halfHeight).Above(0, 1000)
      .Field("background", &Camera::background)
      .Field("backgroundBottom", &Camera::backgroundBottom);
  r.Add<SpriteView>("SpriteView")
      .Field("sprite", &SpriteView::sprite)
      .Field("color", &SpriteView::color)
      .Field("order", &SpriteView::order)
      .Field("flipX", &SpriteView::flipX)
      .Field("flipY", &SpriteView::flipY)
      .Field("size", &SpriteView::size).Range(0, 1000);
  // Registering Play and Stop by name is what lets an animator event on the same object call them.
  r.Add<Particles>("Particles")
      .Field("startColor", &Particles::startColor)
      .Field("endColor", &Particles::endColor)
      .Field("lifetime", &Particles::lifetime).Above(0, 600)
      .Field("speed", &Particles::speed).Range(-1000, 1000)
      .Field("speedSpread", &Particles::speedSpread)
      .Field("size", &Particles::size).Range(0, 100)
      .Field("endSize", &Particles::endSize).Range(0, 100)
      .Field("gravity", &Particles::gravity)
      .Field("rate", &Particles::rate).Range(0, 10000)
      .Field("bursts", &Particles::bursts)
      .Field("radius", &Particles::radius).Range(0, 1000)
      .Field("duration", &Particles::duration).Above(0, 3600)
      .Field("looping", &Particles::looping)
      .Field("playOnStart", &Particles::playOnStart)
      .Field("destroyWhenDone", &Particles::destroyWhenDone)
      .Field("maxParticles", &Particles::maxParticles).Range(0, 10000)
      .Field("order", &Particles::order)
      .Method("Play", &Particles::Play)
      .Method("Stop", &Particles::Stop);
  r.Add<Animator>("Animator")
      .Field("parameters", &Animator::parameters)
      .Field("states", &Animator::states)
      .Field("speed", &Animator::speed);
}

}  // namespace br
