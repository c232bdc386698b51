#include "replay/recording.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <utility>
#include <nlohmann/json.hpp>

#include "engine/core/json_file.h"
#include "platform/log.h"

namespace br {

using nlohmann::json;

namespace {

constexpr char kMagic[8] = {'B', 'R', 'I', 'C', 'K', 'R', 'E', 'C'};
// Bounds on what a frame may hold: far above anything a run produces, low enough that a damaged
// count cannot make the reader allocate without end.
constexpr uint64_t kMaxEntries = 1u << 16;
constexpr uint64_t kMaxText = 4096;
// 4 MiB, tested before the header's text is copied out of the file's bytes.
constexpr uint32_t kMaxHeader = 4u << 20;
// 1 GiB, tested on the size from stat, before the file is read into memory.
constexpr uint64_t kMaxFile = 1ull << 30;
// Screen points and window sizes: beyond any screen.
constexpr float kMaxCoordinate = 1e6f;
constexpr float kMaxSize = 16384;

bool ValidUtf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte's top bits give the length: 0xC3 shifted right by 5 is 6, so two bytes. A
    // continuation byte such as 0x80 in this place matches nothing, gives 0 and is refused.
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
    i += n;
  }
  return true;
}

enum Flags : uint8_t { kGap = 1, kStep = 2, kEntries = 4, kEnd = 0x80 };
enum Tag : uint8_t { kPointer = 1, kMouse, kKey, kText, kPad, kWindow, kView, kFigure, kSlide, kData };
// A file a data answer holds (a level set) is at most what the game reads of one, and a little.
constexpr uint64_t kMaxBlob = (4u << 20) + 4096;

// After every pointer sample, both sides keep the pointer's height: a finger that moves on at the
// same height (a paddle's finger nearly always does) is written as its x alone.
void Follow(PointerHeights& heights, const PointerSample& p) {
  // A lifted finger's height is forgotten, so the next touch with the same id has to begin with a
  // full sample.
  if (p.phase == TouchPhase::Ended || p.phase == TouchPhase::Cancelled)
    heights.erase(p.id);
  else
    heights[p.id] = p.position.y;
}
// Compares bits because 0.0 and -0.0 are equal to ==, and a slide would then bring back the wrong
// one of the two.
bool SameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

const std::array<uint32_t, 256>& CrcTable() {
  // Built once, on the first call, and shared from then on.
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // One round per bit: the value moves right, and if a 1 fell out the reflected polynomial is
      // mixed in.
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  return table;
}

// CRC-32 (the usual polynomial), continued from `crc` (0 to start).
uint32_t Crc32(uint32_t crc, const void* data, size_t n) {
  const auto& t = CrcTable();
  const auto* p = static_cast<const unsigned char*>(data);
  // The inversions at the start and end cancel out between calls, so feeding a then b gives the
  // CRC of both joined. The running frame CRC depends on this.
  crc = ~crc;
  for (size_t i = 0; i < n; ++i) crc = t[(crc ^ p[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

// ---- Encoding --------------------------------------------------------------------------------

void PutU8(std::string& o, uint8_t v) {
  o.push_back(static_cast<char>(v));
}
void PutVarint(std::string& o, uint64_t v) {
  // Seven bits to a byte, lowest group first, with the top bit set while more follow: 300 becomes
  // 0xAC 0x02.
  while (v >= 0x80) {
    o.push_back(static_cast<char>((v & 0x7f) | 0x80));
    v >>= 7;
  }
  o.push_back(static_cast<char>(v));
}
void PutSigned(std::string& o, int64_t v) {
  // Folds the sign into the lowest bit so that small negative numbers stay short: 0, -1, 1, -2
  // become 0, 1, 2, 3.
  PutVarint(o, (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63));
}
template <class T>
void PutRaw(std::string& o, T v) {
  // Little-endian on every machine the game runs on; the bits as they are (floats exactly).
  char b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  o.append(b, sizeof(T));
}
// Set when something had to be cut to fit the format's bounds (said once in the log).
bool g_cut = false;

void PutText(std::string& o, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), kMaxText);
  if (n < s.size()) g_cut = true;
  PutVarint(o, n);
  o.append(s, 0, n);
}
void PutBlob(std::string& o, const std::string& s) {
  size_t n = std::min<size_t>(s.size(), kMaxBlob);
  if (n < s.size()) g_cut = true;
  PutVarint(o, n);
  o.append(s, 0, n);
}
void PutVec(std::string& o, Vec2 v) {
  PutRaw(o, v.x);
  PutRaw(o, v.y);
}

void PutSample(std::string& o, const InputSample& sample, PointerHeights& heights) {
  if (auto* p = std::get_if<PointerSample>(&sample)) {
    auto h = heights.find(p->id);
    // The short form is taken only for a move whose height the reader already knows bit for bit;
    // it leaves out the phase and y, five bytes less.
    if (p->phase == TouchPhase::Moved && h != heights.end() && SameBits(h->second, p->position.y)) {
      PutU8(o, kSlide);
      PutSigned(o, p->id);
      PutRaw(o, p->position.x);
    } else {
      PutU8(o, kPointer);
      PutSigned(o, p->id);
      PutU8(o, static_cast<uint8_t>(p->phase));
      PutVec(o, p->position);
    }
    // Comes after the sample is written, as GetEntry does it after reading, so both sides choose
    // the form by the height from before this sample.
    Follow(heights, *p);
  } else if (auto* m = std::get_if<MouseSample>(&sample)) {
    PutU8(o, kMouse);
    PutU8(o, static_cast<uint8_t>(m->what));
    PutVec(o, m->position);
    PutU8(o, static_cast<uint8_t>(m->button));
    PutU8(o, m->down ? 1 : 0);
    PutVec(o, m->wheel);
  } else if (auto* k = std::get_if<KeySample>(&sample)) {
    PutU8(o, kKey);
    // Bit 0 is down and bit 1 is repeat, so a held key that repeats is written as 3.
    PutU8(o, (k->down ? 1 : 0) | (k->repeat ? 2 : 0));
    PutText(o, k->name);
  } else if (auto* t = std::get_if<TextSample>(&sample)) {
    PutU8(o, kText);
    PutText(o, t->utf8);
  } else if (auto* pad = std::get_if<PadSample>(&sample)) {
    PutU8(o, kPad);
    PutU8(o, static_cast<uint8_t>(pad->what));
    PutU8(o, static_cast<uint8_t>(pad->kind));
    PutSigned(o, pad->device);
    PutText(o, pad->control);
    PutRaw(o, pad->value);
    PutText(o, pad->name);
  } else if (auto* w = std::get_if<WindowSample>(&sample)) {
    PutU8(o, kWindow);
    PutU8(o, static_cast<uint8_t>(w->what));
    PutVec(o, w->size);
  }
}

void PutEntry(std::string& o, const RecordedEntry& e, PointerHeights& heights) {
  if (auto* s = std::get_if<InputSample>(&e)) {
    PutSample(o, *s, heights);
  } else if (auto* f = std::get_if<FigureNote>(&e)) {
    PutU8(o, kFigure);
    PutText(o, f->key);
    if (auto* i = std::get_if<int64_t>(&f->value)) {
      PutU8(o, 0);
      PutSigned(o, *i);
    } else if (auto* d = std::get_if<double>(&f->value)) {
      PutU8(o, 1);
      PutRaw(o, *d);
    } else {
      PutU8(o, 2);
      PutText(o, std::get<std::string>(f->value));
    }
  } else if (auto* v = std::get_if<ViewNote>(&e)) {
    PutU8(o, kView);
    PutVec(o, v->output);
    PutVec(o, v->window);
  } else if (auto* d = std::get_if<DataAnswer>(&e)) {
    PutU8(o, kData);
    PutU8(o, static_cast<uint8_t>(d->kind));
    PutText(o, d->name);
    PutU8(o, d->ok ? 1 : 0);
    PutBlob(o, d->text);
  }
}

// ---- Decoding --------------------------------------------------------------------------------

// Reads from a byte range; any read past the end or any value out of range marks it bad.
struct Cursor {
  // Both pointers look into a buffer owned by the caller, which has to outlive the cursor; end is
  // one past the last byte.
  const unsigned char* p;
  const unsigned char* end;
  bool bad = false;
  bool ranOut = false;  // bad because the bytes ended

  bool Need(size_t n) {
    if (!bad && static_cast<size_t>(end - p) < n) bad = ranOut = true;
    return !bad;
  }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return *p++;
  }
  uint64_t Varint() {
    uint64_t v = 0;
    for (int shift = 0; shift < 64; shift += 7) {
      if (!Need(1)) return 0;
      uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7f) << shift;
      if (!(b & 0x80)) return v;
    }
    bad = true;
    return 0;
  }
  int64_t Signed() {
    uint64_t u = Varint();
    return static_cast<int64_t>((u >> 1) ^ (~(u & 1) + 1));
  }
  template <class T>
  T Raw() {
    T v{};
    if (!Need(sizeof(T))) return v;
    std::memcpy(&v, p, sizeof(T));
    p += sizeof(T);
    return v;
  }
  // Bytes as they were (a file's text, which need not be UTF-8).
  std::string Blob() {
    uint64_t n = Varint();
    if (n > kMaxBlob) bad = true;
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    return s;
  }
  std::string Text() {
    uint64_t n = Varint();
    if (n > kMaxText) bad = true;
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(p), n);
    p += n;
    if (!ValidUtf8(s)) bad = true;
    return s;
  }
  // A finite number within `limit` either way (a file is outside input: no NaN reaches play).
  float Number(float limit) {
    float v = Raw<float>();
    if (!std::isfinite(v) || std::fabs(v) > limit) bad = true;
    return v;
  }
  Vec2 V2(float limit = kMaxCoordinate) {
    float x = Number(limit);
    float y = Number(limit);
    return {x, y};
  }
  Vec2 Size() {
    Vec2 v = V2(kMaxSize);
    if (!(v.x >= 1 && v.y >= 1)) bad = true;
    return v;
  }
  // An enum value read as a byte, checked against its last value.
  template <class E>
  E Enum(int last) {
    uint8_t v = U8();
    if (v > last) bad = true;
    return static_cast<E>(v);
  }
};

bool GetEntry(Cursor& c, RecordedEntry& out, PointerHeights& heights) {
  uint8_t tag = c.U8();
  switch (tag) {
    case kPointer:
    case kSlide: {
      PointerSample p;
      p.id = c.Signed();
      if (tag == kPointer) {
        p.phase = c.Enum<TouchPhase>(static_cast<int>(TouchPhase::Cancelled));
        p.position = c.V2();
      } else {
        auto h = heights.find(p.id);
        if (h == heights.end()) c.bad = true;  // slides on from no height
        p.phase = TouchPhase::Moved;
        p.position = {c.Number(kMaxCoordinate), h == heights.end() ? 0.f : h->second};
      }
      if (c.bad) return false;
      Follow(heights, p);
      out = InputSample(p);
      break;
    }
    case kMouse: {
      MouseSample m;
      m.what = c.Enum<MouseSample::What>(static_cast<int>(MouseSample::What::Wheel));
      m.position = c.V2();
      m.button = c.Enum<MouseSample::Button>(static_cast<int>(MouseSample::Button::Forward));
      m.down = c.Enum<uint8_t>(1) != 0;
      m.wheel = c.V2();
      out = InputSample(m);
      break;
    }
    case kKey: {
      uint8_t f = c.Enum<uint8_t>(3);
      KeySample k;
      k.down = f & 1;
      k.repeat = f & 2;
      k.name = c.Text();
      out = InputSample(k);
      break;
    }
    case kText:
      out = InputSample(TextSample{c.Text()});
      break;
    case kPad: {
      PadSample p;
      p.what = c.Enum<PadSample::What>(static_cast<int>(PadSample::What::Control));
      p.kind = c.Enum<PadSample::Kind>(static_cast<int>(PadSample::Kind::Joystick));
      p.device = static_cast<int>(c.Signed());
      p.control = c.Text();
      p.value = c.Number(1);
      p.name = c.Text();
      out = InputSample(p);
      break;
    }
    case kWindow: {
      WindowSample w;
      w.what = c.Enum<WindowSample::What>(static_cast<int>(WindowSample::What::CloseRequested));
      w.size = c.V2(kMaxSize);
      out = InputSample(w);
      break;
    }
    case kView: {
      ViewNote v;
      v.output = c.Size();
      v.window = c.Size();
      out = v;
      break;
    }
    case kData: {
      DataAnswer d;
      d.kind = c.Enum<DataAnswer::Kind>(static_cast<int>(DataAnswer::Kind::Outside));
      d.name = c.Text();
      d.ok = c.Enum<uint8_t>(1) == 1;
      d.text = c.Blob();
      out = d;
      break;
    }
    case kFigure: {
      FigureNote f;
      f.key = c.Text();
      uint8_t kind = c.Enum<uint8_t>(2);
      if (kind == 0)
        f.value = c.Signed();
      else if (kind == 1)
        f.value = c.Raw<double>();
      else
        f.value = c.Text();
      out = f;
      break;
    }
    default:
      c.bad = true;
  }
  return !c.bad;
}

// ---- The header ------------------------------------------------------------------------------

std::string StepBits(double d) {
  // The step goes out as its sixteen hex digits, so the reader gets the identical double without
  // relying on decimal text: 1.0 gives 3ff0000000000000.
  uint64_t bits;
  std::memcpy(&bits, &d, 8);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(bits));
  return buf;
}

json FigureJson(const FigureNote& f) {
  json v;
  std::visit([&](auto& x) { v = x; }, f.value);
  // A pair in an array, not an object member, so the figures keep their order and a key may occur
  // twice.
  return json::array({f.key, v});
}

json HeaderJson(const RecordingHeader& h) {
  json j;
  j["game"] = "Brick Rescue";
  j["version"] = h.version;
  j["seed"] = h.seed;
  j["frame_step"] = h.frameStep;
  j["frame_step_bits"] = StepBits(h.frameStep);
  j["frame_step_given"] = h.frameStepGiven;
  j["scene"] = h.scene;
  j["level"] = h.level;
  j["start_level"] = h.startLevel;
  j["level_set"] = h.levelSet;
  j["headless"] = h.headless;
  j["autoplay"] = h.autoplay;
  j["ad_cards"] = h.adCards;
  j["output"] = {h.output.x, h.output.y};
  j["window"] = {h.window.x, h.window.y};
  json prefs = json::object();
  for (auto& [k, v] : h.prefs) std::visit([&, key = k](auto& x) { prefs[key] = x; }, v);
  j["prefs"] = prefs;
  // A file that is no UTF-8 text is no checkpoint to the game, and neither is an empty one: the
  // replay meets the same refusal.
  if (h.checkpoint) j["checkpoint"] = ValidUtf8(*h.checkpoint) ? *h.checkpoint : std::string();
  json figures = json::array();
  for (auto& f : h.figures) figures.push_back(FigureJson(f));
  j["figures"] = figures;
  j["content"] = h.content;
  return j;
}

// A whole number field read as `T`: a fraction, a number out of T's range, a text or a truth value is
// refused rather than cut or wrapped into another run's number.
template <class T>
T WholeNumber(const json& v, const char* field) {
  // Unsigned values go first because the library counts them as integers too, and a seed above the
  // int64_t range must be read as uint64_t. For a seed, both -1 and 3.0 end at the throw.
  if (v.is_number_unsigned() && std::in_range<T>(v.get<uint64_t>())) return static_cast<T>(v.get<uint64_t>());
  if (v.is_number_integer() && !v.is_number_unsigned() && std::in_range<T>(v.get<int64_t>()))
    return static_cast<T>(v.get<int64_t>());
  throw std::runtime_error(std::string("its header's \"") + field + "\" holds no whole number in range");
}

// Fills the header from its JSON; throws with the field's name when one is missing or wrong.
void HeaderFrom(const json& j, RecordingHeader& h) {
  auto field = [&](const char* name) -> const json& {
    if (!j.contains(name)) throw std::runtime_error(std::string("its header has no \"") + name + "\"");
    return j.at(name);
  };
  try {
    h.version = field("version").get<std::string>();
    h.seed = WholeNumber<uint64_t>(field("seed"), "seed");
    // The step's bits as the writer puts them: sixteen hex digits, nothing before or after.
    const json& bitsField = field("frame_step_bits");
    const std::string bits = bitsField.is_string() ? bitsField.get<std::string>() : std::string();
    uint64_t b = 0;
    auto [end, ec] = std::from_chars(bits.data(), bits.data() + bits.size(), b, 16);
    if (bits.size() != 16 || ec != std::errc() || end != bits.data() + bits.size() ||
        bits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      throw std::runtime_error("its header's \"frame_step_bits\" is no step");
    std::memcpy(&h.frameStep, &b, 8);
    h.frameStepGiven = field("frame_step_given").get<bool>();
    h.scene = field("scene").get<std::string>();
    h.level = WholeNumber<int>(field("level"), "level");
    h.startLevel = field("start_level").get<std::string>();
    // Format 1 knew no level sets.
    if (j.contains("level_set")) h.levelSet = field("level_set").get<std::string>();
    h.headless = field("headless").get<bool>();
    h.autoplay = field("autoplay").get<bool>();
    h.adCards = field("ad_cards").get<bool>();
    auto out = field("output"), win = field("window");
    h.output = {out.at(0).get<float>(), out.at(1).get<float>()};
    h.window = {win.at(0).get<float>(), win.at(1).get<float>()};
    for (auto& [k, v] : field("prefs").items()) {
      if (v.is_string())
        h.prefs[k] = v.get<std::string>();
      else
        h.prefs[k] = WholeNumber<int>(v, "prefs");
    }
    // Recordings made before checkpoints were kept have none.
    if (j.contains("checkpoint")) h.checkpoint = j.at("checkpoint").get<std::string>();
    for (auto& f : field("figures")) {
      FigureNote n;
      n.key = f.at(0).get<std::string>();
      const json& v = f.at(1);
      if (v.is_number_integer())
        n.value = WholeNumber<int64_t>(v, "figures");
      else if (v.is_number())
        n.value = v.get<double>();
      else
        n.value = v.get<std::string>();
      h.figures.push_back(std::move(n));
    }
    h.content = field("content").get<std::map<std::string, std::string>>();
  } catch (const json::exception& e) {
    throw std::runtime_error(std::string("its header does not read: ") + e.what());
  }
  // What the run is started with is checked as the command line checks it.
  auto bad = [](const char* field, const std::string& why) {
    throw std::runtime_error(std::string("its header's \"") + field + "\" " + why);
  };
  if (!(h.frameStep > 0 && h.frameStep <= 1)) bad("frame_step_bits", "is no step from 0 to 1 s");
  if (!IsPlainDataName(h.scene) || h.scene.find('.') != std::string::npos) bad("scene", "is no scene name");
  if (h.level < -1) bad("level", "is no level index");
  if (!h.startLevel.empty() &&
      (h.startLevel.size() > 9 || h.startLevel.find_first_not_of("0123456789") != std::string::npos))
    bad("start_level", "is no level index");
  for (Vec2 v : {h.output, h.window})
    if (!(v.x >= 1 && v.y >= 1 && v.x <= kMaxSize && v.y <= kMaxSize)) bad("output", "or \"window\" is no size");
  for (auto& f : h.figures)
    if (auto* t = std::get_if<std::string>(&f.value); (t && !ValidUtf8(*t)) || !ValidUtf8(f.key))
      bad("figures", "holds text that is not UTF-8");
  // The version and the content's names are shown in a replay's one-line refusal or warning.
  auto shown = [](const std::string& t, size_t most) {
    return t.size() <= most && ValidUtf8(t) &&
           std::none_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  };
  if (!shown(h.version, 64)) bad("version", "is no version");
  if (!shown(h.levelSet, 4096)) bad("level_set", "is no file name");
  for (auto& [path, hash] : h.content)
    if (!shown(path, 1024) || !shown(hash, 64)) bad("content", "holds a name or hash that is no text to show");
}

}  // namespace

// Appends one frame to o and moves crc and heights on, so frames must be encoded once each and in
// order. A null previousStep, as before the first frame, forces the step to be written.
void EncodeFrame(const RecordedFrame& f, uint64_t previousFrame, const double* previousStep, uint32_t& crc,
                 PointerHeights& heights, std::string& o) {
  // o may already hold other bytes; only those added from here on enter the CRC.
  size_t start = o.size();
  uint8_t flags = 0;
  if (f.frame != previousFrame + 1) flags |= kGap;
  if (!previousStep || std::memcmp(previousStep, &f.step, sizeof(double)) != 0) flags |= kStep;
  if (!f.entries.empty()) flags |= kEntries;
  PutU8(o, flags);
  // Stores the number of frames skipped: frame 10 after frame 7 gives 2.
  if (flags & kGap) PutVarint(o, f.frame - previousFrame - 1);
  if (flags & kStep) PutRaw(o, f.step);
  if (flags & kEntries) {
    if (f.entries.size() > kMaxEntries) g_cut = true;
    PutVarint(o, std::min<uint64_t>(f.entries.size(), kMaxEntries));
    for (size_t i = 0; i < f.entries.size() && i < kMaxEntries; ++i) PutEntry(o, f.entries[i], heights);
  }
  // The check byte is the low byte of the CRC over all frames so far and is then fed into that CRC
  // itself, a step the reader repeats. A frame with no input and an unchanged step takes just two
  // bytes, flags and check.
  crc = Crc32(crc, o.data() + start, o.size() - start);
  PutU8(o, static_cast<uint8_t>(crc & 0xff));
  crc = Crc32(crc, o.data() + o.size() - 1, 1);
  // Being static, this limits the message to one per process, however many recordings are made.
  static bool told = false;
  if (g_cut && !told) {
    told = true;
    Log("recording: frame " + std::to_string(f.frame) + " held more than a recording keeps (" +
        std::to_string(kMaxEntries) + " samples, texts of " + std::to_string(kMaxText) +
        " bytes); the rest is left out and a replay may part from the run from there");
  }
}

// ---- Writer ------------------------------------------------------------------------------------

RecordingWriter::~RecordingWriter() {
  Close();
}

bool RecordingWriter::Open(const std::string& path, const RecordingHeader& header) {
  Close();
  path_ = path;
  error_.clear();
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    error_ = "cannot write the recording \"" + path + "\": not a regular file";
    return false;
  }
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    error_ = "cannot write the recording \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  std::string text = HeaderJson(header).dump();
  std::string o(kMagic, sizeof kMagic);
  PutRaw<uint16_t>(o, kRecordingFormat);
  PutRaw<uint32_t>(o, static_cast<uint32_t>(text.size()));
  o += text;
  PutRaw<uint32_t>(o, Crc32(0, text.data(), text.size()));
  crc_ = 0;
  lastFrame_ = 0;
  haveStep_ = false;
  heights_.clear();
  if (Put(o)) return true;
  // Without its whole header the file is no recording at all: nothing is left of it.
  ::close(fd_);
  fd_ = -1;
  ::unlink(path.c_str());
  return false;
}

bool RecordingWriter::Put(const std::string& bytes) {
  if (fd_ < 0 || Failed()) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = "cannot write the recording \"" + path_ + "\": " + std::strerror(n < 0 ? errno : ENOSPC);
      // What got in of this frame is taken out again, so that the file ends on its last whole
      // frame; where even that fails, its reader names the part and plays to the frame before.
      if (done > 0 && ::ftruncate(fd_, static_cast<off_t>(size_)) != 0) error_ += "; its last frame is left in part";
      return false;
    }
    done += static_cast<size_t>(n);
  }
  size_ += bytes.size();
  return true;
}

bool RecordingWriter::WriteFrame(const RecordedFrame& frame) {
  if (fd_ < 0 || Failed()) return false;
  // A run writes every frame as it ends; a recording that skipped one would not play back as run.
  if (frame.frame != lastFrame_ + 1) {
    error_ = "cannot write the recording \"" + path_ + "\": frame " + std::to_string(frame.frame) +
             " does not follow frame " + std::to_string(lastFrame_);
    return false;
  }
  buffer_.clear();
  EncodeFrame(frame, lastFrame_, haveStep_ ? &lastStep_ : nullptr, crc_, heights_, buffer_);
  // The state moves on before the result of Put is known; that is enough, as a failed write makes
  // this method refuse every later frame.
  lastFrame_ = frame.frame;
  lastStep_ = frame.step;
  haveStep_ = true;
  return Put(buffer_);
}

void RecordingWriter::Close() {
  if (fd_ >= 0 && !Failed()) {
    // The closing mark: a file without one was cut short (the run crashed or was killed).
    std::string o(1, static_cast<char>(kEnd));
    crc_ = Crc32(crc_, o.data(), 1);
    PutU8(o, static_cast<uint8_t>(crc_ & 0xff));
    Put(o);
  }
  // A file system that takes the data late (over a network, a quota) tells of it here.
  if (fd_ >= 0 && ::close(fd_) != 0 && !Failed())
    error_ = "cannot write the recording \"" + path_ + "\": " + std::strerror(errno);
  fd_ = -1;
}

// ---- Reader ------------------------------------------------------------------------------------

bool ReadRecording(const std::string& path, Recording& out, std::string& error) {
  out = Recording();
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    error = "cannot read the recording \"" + path + "\": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "cannot read the recording \"" + path + "\": not a regular file";
    return false;
  }
  if (static_cast<uint64_t>(st.st_size) > kMaxFile) {
    error = "\"" + path + "\" is larger than any recording (" + std::to_string(kMaxFile >> 20) + " MB, some 300 hours)";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = "cannot read the recording \"" + path + "\"";
    return false;
  }
  const std::string name = "\"" + path + "\"";
  Cursor c{reinterpret_cast<const unsigned char*>(bytes.data()),
           reinterpret_cast<const unsigned char*>(bytes.data()) + bytes.size()};
  if (bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    error = name + " is not a recording of this game";
    return false;
  }
  c.p += sizeof kMagic;
  uint16_t format = c.Raw<uint16_t>();
  uint32_t length = c.Raw<uint32_t>();
  if (c.bad || length == 0 || length > kMaxHeader || !c.Need(length + 4u)) {
    error = name + " is a recording whose header is cut short or missing";
    return false;
  }
  if (format != kRecordingFormat && format != kRecordingFormat - 1) {
    error = name + " is a recording of format " + std::to_string(format) + "; this game reads formats " +
            std::to_string(kRecordingFormat - 1) + " and " + std::to_string(kRecordingFormat);
    return false;
  }
  std::string text(reinterpret_cast<const char*>(c.p), length);
  c.p += length;
  uint32_t crc = c.Raw<uint32_t>();
  if (crc != Crc32(0, text.data(), text.size())) {
    error = name + " is a recording whose header is damaged";
    return false;
  }
  try {
    json j = ParseDataText(text, path, 8);
    if (!j.is_object()) throw std::runtime_error("its header is not a JSON object");
    HeaderFrom(j, out.header);
  } catch (const std::exception& e) {
    error = name + " cannot be played: " + e.what();
    return false;
  }

  // Frames, up to the last whole one.
  uint32_t running = 0;
  PointerHeights heights;  // as far as the frames read so far leave them; the reading stops at a bad one
  uint64_t frame = 0;
  double step = out.header.frameStep;
  while (c.p < c.end) {
    const unsigned char* start = c.p;
    uint64_t at = static_cast<uint64_t>(start - reinterpret_cast<const unsigned char*>(bytes.data()));
    RecordedFrame f;
    uint8_t flags = c.U8();
    if (flags == kEnd) {
      uint8_t check = c.U8();
      if (!c.bad && check == (Crc32(running, &flags, 1) & 0xff) && c.p == c.end) {
        out.closed = true;
        return true;
      }
      out.stoppedShort = true;
      out.stopByte = at;
      out.stopReason = c.ranOut ? "cut short" : "damaged";
      return true;
    }
    if (flags & ~(kGap | kStep | kEntries)) c.bad = true;
    // The game writes every frame, so a frame never skips any: one that does (a made-up file could
    // skip a billion, to play for hours) stops the frames as a damaged one does.
    uint64_t gap = (flags & kGap) ? c.Varint() : 0;
    f.frame = frame + 1;
    f.step = (flags & kStep) ? c.Raw<double>() : step;
    if (flags & kEntries) {
      uint64_t n = c.Varint();
      if (n == 0 || n > kMaxEntries) c.bad = true;
      for (uint64_t i = 0; i < n && !c.bad; ++i) {
        RecordedEntry e;
        if (GetEntry(c, e, heights)) f.entries.push_back(std::move(e));
      }
    }
    uint32_t next = c.bad ? running : Crc32(running, start, static_cast<size_t>(c.p - start));
    uint8_t check = c.U8();
    bool whole = !c.bad && check == (next & 0xff);
    if (!whole || gap != 0 || !(f.step > 0 && f.step <= 1)) {
      out.stoppedShort = true;
      out.stopByte = at;
      out.stopReason = c.ranOut ? "cut short" : "damaged";
      // A frame that is whole but holds what no run writes is told by its field.
      if (whole && gap != 0)
        out.stopDetail = "its frame gap skips " + std::to_string(gap) + " frames, where a run records every frame";
      else if (whole)
        out.stopDetail = "its step is no step from 0 to 1 s";
      break;
    }
    running = Crc32(next, &check, 1);
    frame = f.frame;
    step = f.step;
    out.frames.push_back(std::move(f));
  }
  if (!out.stoppedShort) {
    // Whole frames to the end, but no closing mark: the run stopped without closing the file.
    out.stoppedShort = true;
    out.stopByte = bytes.size();
    out.stopReason = "unclosed";
  }
  return true;
}

}  // namespace br
