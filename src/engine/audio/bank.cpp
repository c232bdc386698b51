#include "engine/audio/bank.h"

#include "engine/core/json_file.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "engine/audio/synth.h"
#include "engine/core/disk_cache.h"
#include "engine/core/engine.h"
#include "platform/schema.h"
#include "platform/time.h"

namespace br::audio {

using nlohmann::json;

// Interpolates linearly between neighbouring points and holds the end values outside them; a curve
// without points gives 1. With points (0, 1) and (10, 3), x = 5 gives 1 + 2 * 5 / 10 = 2, and x =
// 20 gives 3.
float Curve::Eval(float x) const {
  if (points.empty()) return 1;
  if (x <= points.front().first) return points.front().second;
  for (size_t i = 1; i < points.size(); ++i) {
    if (x < points[i].first) {
      auto [x0, y0] = points[i - 1];
      auto [x1, y1] = points[i];
      // The x values must strictly increase, which Parser::Points enforces; two equal ones would
      // divide by zero here.
      return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
    }
  }
  return points.back().second;
}

// Returns the position of the value in the list, which is what cases and "when" conditions store
// instead of the text. The first of two equal values wins, and -1 means not found.
int Group::Find(std::string_view v) const {
  for (size_t i = 0; i < values.size(); ++i)
    if (values[i] == v) return static_cast<int>(i);
  return -1;
}

namespace {
// Shared lookup for the lists whose entries have a name. The index it returns stays valid because
// parsing only appends to these lists.
template <class V>
int FindByName(const V& list, std::string_view name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int>(i);
  return -1;
}
}  // namespace

int SoundBank::FindSound(std::string_view n) const {
  return FindByName(sounds, n);
}
int SoundBank::FindSwitch(std::string_view n) const {
  return FindByName(switches, n);
}
int SoundBank::FindState(std::string_view n) const {
  return FindByName(states, n);
}
int SoundBank::FindParameter(std::string_view n) const {
  return FindByName(parameters, n);
}

namespace {

// Threads that synthesise a bank: as many as help when the caller waits for it; two on the worker
// that fills one behind its caller (a window's start, a headless run's scene load), where a
// first start's memory counts and every track in flight is megabytes (the whole bank is a
// fraction of a second's work either way).
constexpr size_t kWaitedForThreads = 8, kBehindThreads = 2;
// The longest sound or layer a bank may make, in seconds (the theme is a sequence, bounded by its
// steps); every sample is made when the bank loads.
constexpr float kMaxSoundSeconds = 120;
const std::string kMaxSeconds = "120 s";

// What holds the workers back: a test looking at a bank that is not ready (every fill), a
// window's start (synthesis only: a bank read back from the cache is a few milliseconds' work).
struct FillGate {
  std::mutex mutex;
  std::condition_variable open;
  bool held = false;
  void Pass() {
    std::unique_lock lock(mutex);
    open.wait(lock, [this] { return !held; });
  }
  // For work that runs on the thread that would open the gate (the browser's pieces): a look, no wait.
  bool Held() {
    std::lock_guard lock(mutex);
    return held;
  }
  void Hold(bool hold) {
    {
      std::lock_guard lock(mutex);
      held = hold;
    }
    open.notify_all();
  }
} g_fillGate, g_synthesisGate;

// A sound's synthesis in pieces, to run in order: the pieces of a tune's track a few steps each,
// of an effect a layer each, so that where the samples are made a piece at a time between frames
// (the browser) no piece holds a frame up for long.
using Chain = std::vector<std::function<void()>>;
// Steps of a tune's track in one piece: a few milliseconds of synthesis at most.
constexpr size_t kStepsAPiece = 8;

// Every chain, on up to `most` threads (the caller's among them), and never more than the machine
// has; a chain stays on one.
void RenderAll(const std::vector<Chain>& chains, size_t most) {
  std::atomic<size_t> next{0};
  auto worker = [&] {
    for (size_t i; (i = next.fetch_add(1)) < chains.size();)
      for (const auto& piece : chains[i]) piece();
  };
  size_t n = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, std::max<size_t>(most, 1));
  std::vector<std::thread> threads;
  for (size_t i = 1; i < std::min(n, chains.size()); ++i) threads.emplace_back(worker);
  worker();
  for (auto& t : threads) t.join();
}

// A sequence's tracks summed in track order as they come in, each let go once it is added: the
// same sum, sample for sample, as adding them all at the end, without every track of a long
// tune held at once (tens of megabytes for the longest).
struct TrackMix {
  explicit TrackMix(size_t tracks) : parts(tracks), done(tracks, 0) {}
  void Add(size_t track, std::vector<float> part) {
    std::lock_guard lock(mutex);
    parts[track] = std::move(part);
    done[track] = 1;
    for (; next < parts.size() && done[next]; ++next) {
      std::vector<float>& p = parts[next];
      if (next == 0) sum.assign(p.size(), 0.f);
      for (size_t i = 0; i < p.size(); ++i) sum[i] += p[i];
      std::vector<float>().swap(p);
    }
  }
  std::mutex mutex;
  std::vector<std::vector<float>> parts;
  std::vector<char> done;
  size_t next = 0;
  std::vector<float> sum;
};

// What makes a parsed bank's samples: a look in the cache, then every chain of pieces, then each
// sound's last touch and the check that none renders to nothing. Run whole, or a piece at a time.
// Work that runs behind its caller first waits while synthesis is held (see HoldSynthesis). The
// pieces hold the bank by a plain pointer: whoever runs the work keeps the bank alive.
class SampleWork {
 public:
  SampleWork(SoundBank& bank, std::string origin, std::function<bool(SoundBank&)> cached, std::vector<Chain> chains,
             std::vector<std::function<void()>> finish)
      : bank_(bank), origin_(std::move(origin)), cached_(std::move(cached)), chains_(std::move(chains)),
        finish_(std::move(finish)) {}

  /// All of it, on up to `threads` threads. Throws DataError naming a sound that renders to nothing.
  void Run(size_t threads, bool behind) {
    if (!cached_ || !cached_(bank_)) {
      if (behind) g_synthesisGate.Pass();
      RenderAll(chains_, threads);
      for (auto& f : finish_) f();
    }
    chains_.clear();
    Check();
  }

  /// The next piece; false once all is done (while synthesis is held, a piece does nothing). Throws
  /// as `Run` does.
  bool Step(bool behind) {
    if (stage_ == Stage::Cache) {
      stage_ = cached_ && cached_(bank_) ? Stage::Check : Stage::Render;
      return true;
    }
    if (stage_ == Stage::Render) {
      if (behind && g_synthesisGate.Held()) return true;
      if (chain_ < chains_.size()) {
        Chain& c = chains_[chain_];
        c[piece_++]();
        if (piece_ == c.size()) {
          Chain().swap(c);  // what the chain held goes as soon as it is done
          ++chain_;
          piece_ = 0;
        }
        return true;
      }
      for (auto& f : finish_) f();
      stage_ = Stage::Check;
      return true;
    }
    if (stage_ == Stage::Check) {
      stage_ = Stage::Done;
      Check();
    }
    return false;
  }

 private:
  void Check() const {
    for (const Sound& s : bank_.sounds)
      if (s.samples.empty()) throw DataError(origin_ + ": sound \"" + s.name + "\": renders to nothing");
  }

  SoundBank& bank_;
  std::string origin_;
  std::function<bool(SoundBank&)> cached_;
  std::vector<Chain> chains_;
  std::vector<std::function<void()>> finish_;
  enum class Stage { Cache, Render, Check, Done } stage_ = Stage::Cache;
  size_t chain_ = 0, piece_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string origin) : origin_(std::move(origin)) {}

  // One line of a readable length, whatever the names and values the bank quoted.
  [[noreturn]] void Fail(const std::string& where, const std::string& what) const {
    std::string line = where + ": " + what;
    for (char& c : line)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
    if (line.size() > 300) line = line.substr(0, 297) + "...";
    throw DataError(origin_ + ": " + line);
  }

  void Keys(const json& j, const std::string& where, std::initializer_list<const char*> allowed) const {
    if (!j.is_object()) Fail(where, "expected an object, found " + j.dump(-1, ' ', true, json::error_handler_t::replace));
    for (auto& [k, v] : j.items()) {
      bool ok = false;
      for (const char* a : allowed) ok = ok || k == a;
      if (!ok) Fail(where, "unknown key \"" + k + "\"");
    }
  }

  // Only a missing key gives the fallback; one that is present with null or text is an error. The
  // contains test also has to come first because operator[] on a const json must not be given a
  // missing key.
  float Num(const json& j, const char* key, float fallback, const std::string& where) const {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_number()) Fail(where, std::string("\"") + key + "\" must be a number");
    return j[key].get<float>();
  }

  // A member read as a text or a flag must be one: json's value() throws its own error at a
  // member of another kind, which names neither the file nor the field.
  std::string Text(const json& j, const char* key, const char* fallback, const std::string& where) const {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_string()) Fail(where, std::string("\"") + key + "\" must be a text");
    return j[key].get<std::string>();
  }

  bool Flag(const json& j, const char* key, bool fallback, const std::string& where) const {
    if (!j.contains(key)) return fallback;
    if (!j[key].is_boolean()) Fail(where, std::string("\"") + key + "\" must be true or false");
    return j[key].get<bool>();
  }

  // The members of an object that maps names to entries ("sounds", "events", ...).
  const json& Members(const json& root, const char* key) const {
    if (!root[key].is_object()) Fail(std::string("\"") + key + "\"", "expected an object of named entries");
    return root[key];
  }

  // Decibels to an amplitude factor: 0 gives 1, 20 gives 10, and -6 gives about 0.5.
  static float Db(float db) { return std::pow(10.f, db / 20.f); }

  // A bare number becomes one point at x = 0, which Curve::Eval returns for every x, so constants
  // and curves share one form.
  std::vector<std::pair<float, float>> Points(const json& j, const std::string& where) const {
    std::vector<std::pair<float, float>> pts;
    if (j.is_number()) return {{0.f, j.get<float>()}};
    if (!j.is_array() || j.empty()) Fail(where, "expected a number or a list of [x, y] points");
    for (auto& p : j) {
      if (!p.is_array() || p.size() != 2 || !p[0].is_number() || !p[1].is_number())
        Fail(where, "expected [x, y] points, found " + p.dump());
      float x = p[0].get<float>();
      // Equal x values are refused as well as falling ones, since Curve::Eval divides by the
      // distance between neighbours.
      if (!pts.empty() && x <= pts.back().first) Fail(where, "point x values must increase");
      pts.emplace_back(x, p[1].get<float>());
    }
    return pts;
  }

  Layer ParseLayer(const json& j, const std::string& where, bool instrument) const {
    Keys(j, where,
         {"wave", "freq", "ratio", "duty", "fm", "vibrato", "env", "gain", "start", "length", "filter", "drive",
          "seed"});
    Layer l;
    std::string wave = Text(j, "wave", "sine", where);
    if (auto w = EnumFromName<Wave>(wave))
      l.wave = *w;
    else
      Fail(where, "unknown wave \"" + wave + "\" (" + EnumNameList<Wave>() + ")");
    if (j.contains("freq")) {
      l.freq = Points(j["freq"], where + ".freq");
      l.absolute = true;
    } else if (instrument) {
      l.freq = Points(j.value("ratio", json(1.0)), where + ".ratio");
      l.absolute = false;
    } else if (l.wave != Wave::Noise) {
      Fail(where, "needs \"freq\"");
    }
    l.duty = Num(j, "duty", 0.5f, where);
    if (j.contains("fm")) {
      auto& f = j["fm"];
      Keys(f, where + ".fm", {"ratio", "index", "indexEnd"});
      l.fmRatio = Num(f, "ratio", 1, where + ".fm");
      l.fmIndex = Num(f, "index", 1, where + ".fm");
      l.fmIndexEnd = Num(f, "indexEnd", -1, where + ".fm");
    }
    if (j.contains("vibrato")) {
      auto& v = j["vibrato"];
      Keys(v, where + ".vibrato", {"rate", "depth"});
      l.vibratoRate = Num(v, "rate", 5, where + ".vibrato");
      l.vibratoDepth = Num(v, "depth", 0.01f, where + ".vibrato");
    }
    if (j.contains("env")) {
      auto& e = j["env"];
      Keys(e, where + ".env", {"attack", "decay", "sustain", "release"});
      l.env.attack = Num(e, "attack", l.env.attack, where + ".env");
      l.env.decay = Num(e, "decay", l.env.decay, where + ".env");
      l.env.sustain = Num(e, "sustain", l.env.sustain, where + ".env");
      l.env.release = Num(e, "release", l.env.release, where + ".env");
    }
    l.gain = Db(Num(j, "gain", 0, where));
    l.start = Num(j, "start", 0, where);
    l.length = Num(j, "length", -1, where);
    // Every sample is made when the bank loads: a sound of hours would take the memory with it.
    if (!(l.start >= 0 && l.start <= kMaxSoundSeconds)) Fail(where, "\"start\" must be from 0 to " + kMaxSeconds);
    if (!(l.length == -1 || (l.length > 0 && l.length <= kMaxSoundSeconds)))
      Fail(where, "\"length\" must be above 0 and at most " + kMaxSeconds + " (or left out)");
    if (j.contains("filter")) {
      auto& f = j["filter"];
      Keys(f, where + ".filter", {"type", "cutoff", "cutoffEnd", "q"});
      std::string t = Text(f, "type", "lowpass", where + ".filter");
      std::optional<FilterType> type = EnumFromName<FilterType>(t);
      if (!type || *type == FilterType::None)  // "none" is what a layer without a filter has
        Fail(where + ".filter", "unknown type \"" + t + "\" (" + EnumNameList<FilterType>(1) + ")");
      l.filter = *type;
      l.cutoff = Num(f, "cutoff", 1000, where + ".filter");
      l.cutoffEnd = Num(f, "cutoffEnd", -1, where + ".filter");
      l.q = Num(f, "q", 0.707f, where + ".filter");
    }
    l.drive = Num(j, "drive", 0, where);
    l.seed = static_cast<uint32_t>(Num(j, "seed", 1, where));
    return l;
  }

  std::vector<Layer> ParseLayers(const json& j, const std::string& where, bool instrument) const {
    if (!j.is_array() || j.empty()) Fail(where, "expected a list of layers");
    std::vector<Layer> out;
    for (size_t i = 0; i < j.size(); ++i)
      out.push_back(ParseLayer(j[i], where + "[" + std::to_string(i) + "]", instrument));
    return out;
  }

  Sequence ParseSequence(const json& j, const std::string& where) const {
    Keys(j, where, {"bpm", "stepsPerBeat", "tracks"});
    Sequence s;
    s.bpm = Num(j, "bpm", 120, where);
    s.stepsPerBeat = static_cast<int>(Num(j, "stepsPerBeat", 4, where));
    if (!(s.bpm >= 10 && s.bpm <= 1000) || s.stepsPerBeat < 1 || s.stepsPerBeat > 64)
      Fail(where, "bpm must be from 10 to 1000 and stepsPerBeat from 1 to 64");
    if (!j.contains("tracks") || !j["tracks"].is_array() || j["tracks"].empty()) Fail(where, "needs a list of tracks");
    for (size_t i = 0; i < j["tracks"].size(); ++i) {
      auto& t = j["tracks"][i];
      std::string tw = where + ".tracks[" + std::to_string(i) + "]";
      Keys(t, tw, {"name", "instrument", "gain", "notes"});
      Track tr;
      if (!t.contains("instrument")) Fail(tw, "needs an instrument");
      tr.instrument = ParseLayers(t["instrument"], tw + ".instrument", true);
      tr.gain = Db(Num(t, "gain", 0, tw));
      std::string notes;
      if (t.contains("notes") && t["notes"].is_string())
        notes = t["notes"].get<std::string>();
      else if (t.contains("notes") && t["notes"].is_array())
        for (auto& bar : t["notes"]) {
          if (!bar.is_string()) Fail(tw, "\"notes\" bars must be texts");
          notes += " " + bar.get<std::string>();
        }
      else
        Fail(tw, "needs \"notes\" (a text or a list of bars)");
      std::istringstream in(notes);
      for (std::string tok; in >> tok;) {
        if (tok != "-" && tok != "." && tok != "x" && NoteFrequency(tok) < 0)
          Fail(tw, "\"" + tok + "\" is not a note (C4, F#3, Bb2), \"x\", \"-\" or \".\"");
        tr.steps.push_back(tok);
      }
      if (tr.steps.empty()) Fail(tw, "has no steps");
      if (static_cast<double>(tr.steps.size()) * 60.0 / (s.bpm * s.stepsPerBeat) > 600)
        Fail(tw, "lasts more than 600 s");
      s.tracks.push_back(std::move(tr));
    }
    return s;
  }

  ParamBinding ParseBinding(const json& j, const std::string& where, const SoundBank& bank) const {
    Keys(j, where, {"parameter", "curve"});
    ParamBinding b;
    std::string p = Text(j, "parameter", "", where);
    b.param = bank.FindParameter(p);
    if (b.param < 0) Fail(where, "names undefined parameter \"" + p + "\"");
    if (!j.contains("curve")) Fail(where, "needs a curve");
    b.curve.points = Points(j["curve"], where + ".curve");
    return b;
  }

  // Reads a sound and returns the work that synthesises it, so the bank renders its sounds in
  // parallel (or in pieces) once everything has been checked.
  void ParseSound(const std::string& name, const json& j, SoundBank& bank, std::vector<Chain>& chains,
                  std::vector<std::function<void()>>& finish) const {
    std::string where = "sound \"" + name + "\"";
    Keys(j, where,
         {"comment", "duration", "gain", "loop", "bus", "pitch", "volume", "pitchRandom", "limit", "limitPerEmitter",
          "layers", "sequence", "crossfade"});
    Sound s;
    s.name = name;
    s.loop = Flag(j, "loop", false, where);
    s.gain = Db(Num(j, "gain", 0, where));
    std::string bus = Text(j, "bus", "effects", where);
    if (bus == "music")
      s.bus = Bus::Music;
    else if (bus != "effects")
      Fail(where, "bus must be \"effects\" or \"music\"");
    if (j.contains("pitch")) s.pitch = ParseBinding(j["pitch"], where + ".pitch", bank);
    if (j.contains("volume")) s.volume = ParseBinding(j["volume"], where + ".volume", bank);
    s.pitchRandom = Num(j, "pitchRandom", 0, where);
    s.limit = static_cast<int>(Num(j, "limit", 0, where));
    s.limitPerEmitter = static_cast<int>(Num(j, "limitPerEmitter", 0, where));
    if (j.contains("sequence") == j.contains("layers")) Fail(where, "needs either \"layers\" or \"sequence\"");
    // Made with its partials low enough to stay under the band top when the mixer plays it at its
    // fastest: its pitch curve's highest point, and its random pitch on top.
    float fastest = 1;
    if (s.pitch.param >= 0) {
      fastest = 0;
      for (auto& point : s.pitch.curve.points) fastest = std::max(fastest, point.second);
    }
    const float top = BandTopFor(fastest * (1 + std::max(0.f, s.pitchRandom)));
    size_t index = bank.sounds.size();
    bank.sounds.push_back(std::move(s));
    SoundBank* b = &bank;
    bool loop = bank.sounds[index].loop;
    if (j.contains("sequence")) {
      // A chain a track, each track summed into the tune as it is done.
      auto seq = std::make_shared<Sequence>(ParseSequence(j["sequence"], where + ".sequence"));
      auto mix = std::make_shared<TrackMix>(seq->tracks.size());
      for (size_t t = 0; t < seq->tracks.size(); ++t) {
        auto part = std::make_shared<std::vector<float>>();
        Chain chain;
        chain.push_back([seq, part, loop] { part->assign(SequenceLength(*seq, loop), 0.f); });
        for (size_t from = 0; from < seq->tracks[t].steps.size(); from += kStepsAPiece)
          chain.push_back([seq, part, loop, t, from, top] {
            RenderSequenceSteps(*seq, loop, t, from, from + kStepsAPiece, *part, top);
          });
        chain.push_back([mix, part, t] { mix->Add(t, std::move(*part)); });
        chains.push_back(std::move(chain));
      }
      finish.push_back([b, index, mix, loop] {
        std::vector<float>& out = b->sounds[index].samples;
        out = std::move(mix->sum);
        if (!loop)
          while (!out.empty() && std::abs(out.back()) < 1e-5f) out.pop_back();
      });
      return;
    }
    float dur = Num(j, "duration", 0, where);
    float xfade = loop ? Num(j, "crossfade", 0.05f, where) : 0.f;
    if (!(dur > 0 && dur <= kMaxSoundSeconds)) Fail(where, "needs a \"duration\" above 0 and at most " + kMaxSeconds);
    if (!(xfade >= 0 && xfade <= dur)) Fail(where, "\"crossfade\" must be from 0 to the duration");
    auto layers = std::make_shared<std::vector<Layer>>(ParseLayers(j["layers"], where + ".layers", false));
    auto samples = std::make_shared<std::vector<float>>();
    Chain chain;
    chain.push_back([samples, dur, xfade] { samples->assign(static_cast<size_t>((dur + xfade) * kSampleRate), 0.f); });
    for (size_t i = 0; i < layers->size(); ++i)
      chain.push_back([samples, layers, i, dur, xfade, top] {
        const Layer& l = (*layers)[i];
        float len = l.length > 0 ? l.length : dur + xfade - l.start;
        RenderLayer(l, 1.f, len, *samples, static_cast<size_t>(l.start * kSampleRate), false, top);
      });
    chain.push_back([b, index, samples, xfade, loop] {
      if (loop) CrossfadeLoop(*samples, xfade);
      b->sounds[index].samples = std::move(*samples);
    });
    chains.push_back(std::move(chain));
  }

  // Turns a sound's name into its index, which works only once every sound of the bank has been
  // added; events are therefore parsed last.
  int SoundRef(const json& j, const std::string& where, const SoundBank& bank) const {
    if (!j.is_string()) Fail(where, "expected a sound name, found " + j.dump());
    int i = bank.FindSound(j.get<std::string>());
    if (i < 0) Fail(where, "names undefined sound \"" + j.get<std::string>() + "\"");
    return i;
  }

  Target ParseTarget(const json& j, const std::string& where, const SoundBank& bank) const {
    Target t;
    if (j.is_string()) {
      t.sound = SoundRef(j, where, bank);
      return t;
    }
    Keys(j, where, {"switch", "state", "cases", "default"});
    bool isSwitch = j.contains("switch");
    if (isSwitch == j.contains("state")) Fail(where, "chooses by either a \"switch\" or a \"state\"");
    std::string g = Text(j, isSwitch ? "switch" : "state", "", where);
    t.kind = isSwitch ? Target::Kind::Switch : Target::Kind::State;
    t.group = isSwitch ? bank.FindSwitch(g) : bank.FindState(g);
    if (t.group < 0)
      Fail(where, std::string("names undefined ") + (isSwitch ? "switch" : "state") + " group \"" + g + "\"");
    const Group& grp = isSwitch ? bank.switches[t.group] : bank.states[t.group];
    if (!j.contains("cases") || !j["cases"].is_object()) Fail(where, "needs \"cases\": value -> sound");
    for (auto& [value, snd] : j["cases"].items()) {
      int v = grp.Find(value);
      if (v < 0) Fail(where, "\"" + value + "\" is not a value of \"" + g + "\"");
      t.cases.emplace_back(v, SoundRef(snd, where + ".cases." + value, bank));
    }
    if (j.contains("default")) t.sound = SoundRef(j["default"], where + ".default", bank);
    return t;
  }

  Action ParseAction(const json& j, const std::string& where, const SoundBank& bank) const {
    Keys(j, where, {"play", "when", "stop", "scope", "fade", "stopAll"});
    Action a;
    int kinds = j.contains("play") + j.contains("stop") + j.contains("stopAll");
    if (kinds != 1) Fail(where, "needs exactly one of \"play\", \"stop\", \"stopAll\"");
    a.fade = Num(j, "fade", 0.02f, where);
    if (j.contains("play")) {
      a.target = ParseTarget(j["play"], where + ".play", bank);
      if (j.contains("when")) {
        auto& w = j["when"];
        Keys(w, where + ".when", {"state", "is"});
        std::string g = Text(w, "state", "", where + ".when");
        a.whenState = bank.FindState(g);
        if (a.whenState < 0) Fail(where + ".when", "names undefined state group \"" + g + "\"");
        std::string is = Text(w, "is", "", where + ".when");
        a.whenValue = bank.states[a.whenState].Find(is);
        if (a.whenValue < 0) Fail(where + ".when", "\"" + is + "\" is not a value of \"" + g + "\"");
      }
    } else if (j.contains("stop")) {
      a.type = Action::Type::Stop;
      const json& s = j["stop"];
      if (s.is_array()) {
        for (auto& x : s) a.sounds.push_back(SoundRef(x, where + ".stop", bank));
      } else {
        a.sounds.push_back(SoundRef(s, where + ".stop", bank));
      }
      std::string scope = Text(j, "scope", "emitter", where);
      if (scope == "all")
        a.everywhere = true;
      else if (scope != "emitter")
        Fail(where, "scope must be \"emitter\" or \"all\"");
    } else {
      a.type = Action::Type::StopAll;
    }
    return a;
  }

  /// Reads every name of the bank and returns it with `work`, which fills the samples: from
  /// `cached` when that can (returning true), else by synthesis.
  std::shared_ptr<SoundBank> Parse(std::string_view text, std::shared_ptr<SampleWork>& work,
                                   std::function<bool(SoundBank&)> cached = {}) const {
    // Read as the other data files are: a member named twice or a NUL is refused, and a syntax
    // error names its line and column, not the text.
    json root = ParseDataText(std::string(text), origin_, 32);
    Keys(root, "the bank", {"comment", "parameters", "switches", "states", "sounds", "events"});
    auto bank = std::make_shared<SoundBank>();
    auto groups = [&](const char* key, std::vector<Group>& into) {
      if (!root.contains(key)) return;
      for (auto& [name, vals] : Members(root, key).items()) {
        Group g{name, {}};
        if (!vals.is_array()) Fail(std::string(key) + " \"" + name + "\"", "expected a list of values");
        for (auto& v : vals) {
          if (!v.is_string()) Fail(std::string(key) + " \"" + name + "\"", "expected a list of texts");
          g.values.push_back(v.get<std::string>());
        }
        into.push_back(std::move(g));
      }
    };
    groups("switches", bank->switches);
    groups("states", bank->states);
    if (root.contains("parameters"))
      for (auto& [name, v] : Members(root, "parameters").items()) {
        if (!v.is_number()) Fail("parameter \"" + name + "\"", "expected its starting value");
        bank->parameters.push_back({name, v.get<float>()});
      }
    // Music first: the longest renders, started early, keep every worker busy to the end.
    std::vector<Chain> renders, effects;
    std::vector<std::function<void()>> finish;
    if (root.contains("sounds"))
      for (auto& [name, s] : Members(root, "sounds").items())
        ParseSound(name, s, *bank, s.is_object() && s.contains("sequence") ? renders : effects, finish);
    renders.insert(renders.end(), effects.begin(), effects.end());
    if (!root.contains("events")) Fail("the bank", "has no events");
    for (auto& [name, acts] : Members(root, "events").items()) {
      std::string where = "event \"" + name + "\"";
      if (!acts.is_array()) Fail(where, "expected a list of actions");
      std::vector<Action> list;
      for (size_t i = 0; i < acts.size(); ++i)
        list.push_back(ParseAction(acts[i], where + " action " + std::to_string(i), *bank));
      bank->events[name] = std::move(list);
    }
    work = std::make_shared<SampleWork>(*bank, origin_, std::move(cached), std::move(renders), std::move(finish));
    return bank;
  }

 private:
  std::string origin_;
};

}  // namespace

std::shared_ptr<const SoundBank> ParseSoundBank(std::string_view text, const std::string& origin, Making making) {
  std::shared_ptr<SampleWork> work;
  auto bank = Parser(origin).Parse(text, work);
  if (making == Making::Whole)
    work->Run(kWaitedForThreads, false);
  else
    while (work->Step(false)) {
    }
  return bank;
}

std::shared_ptr<const SoundBank> ReadSoundBankNames(std::string_view text, const std::string& origin) {
  std::shared_ptr<SampleWork> work;  // never run
  return Parser(origin).Parse(text, work);
}

SampleFill::State SampleFill::Wait() const {
  // Where the samples are made in pieces on this very thread (the browser), waiting for them is
  // making the rest of them.
  while (Get() == State::Pending && RunPendingWork()) {
  }
  std::unique_lock lock(mutex_);
  done_.wait(lock, [&] { return Get() != State::Pending; });
  return Get();
}

std::string SampleFill::Error() const {
  std::lock_guard lock(mutex_);
  return error_;
}

// The text is set before the state, so whoever sees Failed finds the reason in Error. Changing the
// state under the mutex keeps a waiter from missing the wake-up between its test and its sleep,
// and the release store publishes the samples written before it to an acquiring reader.
void SampleFill::Finish(State state, std::string error) {
  {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    state_.store(state, std::memory_order_release);
  }
  done_.notify_all();
}

namespace {

// The synthesised samples of a bank, cached on disk: a header with the key (the bank text's hash
// and the program's build), then each sound's name and samples in bank order.
constexpr char kMagic[8] = {'B', 'R', 'S', 'N', 'D', 'S', '0', '1'};

// One file a key: programs built differently (the game, each test program) each keep their own
// instead of writing over one another's, and only the few used last are kept.
constexpr size_t kBanksKept = 4;

// Always 16 hex digits, padded with zeros, plus the closing null: key 255 gives
// soundbank-00000000000000ff.bin.
std::string CacheName(uint64_t key) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
  return std::string("soundbank-") + hex + ".bin";
}

// Marks a bank file as used now and removes all but the most recently used few.
void KeepRecentBanks(const std::string& name) {
  namespace fs = std::filesystem;
  const std::string dir = CacheDir();
  if (dir.empty()) return;
  std::error_code ec;
  // Reading a file does not change its write time, so a bank found in the cache has to be stamped
  // here to count as recently used. A failure is ignored.
  fs::last_write_time(fs::path(dir) / name, fs::file_time_type::clock::now(), ec);
  std::vector<std::pair<fs::file_time_type, fs::path>> banks;
  for (auto& e : fs::directory_iterator(dir, ec)) {
    const std::string f = e.path().filename().string();
    // Other files may share the folder, so both the start and the end of the name must match
    // before a file is up for removal.
    if (f.rfind("soundbank-", 0) == 0 && f.size() > 4 && f.compare(f.size() - 4, 4, ".bin") == 0)
      banks.emplace_back(e.last_write_time(ec), e.path());
  }
  if (banks.size() <= kBanksKept) return;
  // Newest first, so the files from index kBanksKept on are the oldest: of 6 banks the last 2 are
  // removed.
  std::sort(banks.begin(), banks.end(), [](auto& x, auto& y) { return x.first > y.first; });
  for (size_t i = kBanksKept; i < banks.size(); ++i) fs::remove(banks[i].second, ec);
}

// Copies the raw bytes in the machine's own order, so it is only for plain values such as
// integers.
template <class T>
void Put(std::string& out, const T& v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

template <class T>
bool Take(std::string_view& in, T& v) {
  if (in.size() < sizeof v) return false;
  // Copied rather than read through a cast pointer, because names of varying length leave the
  // numbers behind them unaligned.
  std::memcpy(&v, in.data(), sizeof v);
  in.remove_prefix(sizeof v);
  return true;
}

// The order and widths must match what DecodeSamples takes: 32 bits for the sound count and name
// lengths, 64 for the key and sample counts.
std::string EncodeSamples(const SoundBank& bank, uint64_t key) {
  std::string out(kMagic, sizeof kMagic);
  Put(out, key);
  Put(out, static_cast<uint32_t>(bank.sounds.size()));
  for (const Sound& s : bank.sounds) {
    Put(out, static_cast<uint32_t>(s.name.size()));
    out += s.name;
    Put(out, static_cast<uint64_t>(s.samples.size()));
    out.append(reinterpret_cast<const char*>(s.samples.data()), s.samples.size() * sizeof(float));
  }
  return out;
}

// Fills the samples of a freshly parsed bank; false, leaving it untouched, unless the cached file
// is whole and made from the same bank by the same program.
bool DecodeSamples(std::string_view in, uint64_t key, SoundBank& bank) {
  if (in.size() < sizeof kMagic || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) return false;
  in.remove_prefix(sizeof kMagic);
  uint64_t k = 0;
  uint32_t count = 0;
  // The count has to equal the bank's before it sizes the list below, so a damaged number can't
  // ask for a huge allocation.
  if (!Take(in, k) || k != key || !Take(in, count) || count != bank.sounds.size()) return false;
  std::vector<std::vector<float>> all(count);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t nameLen = 0;
    uint64_t n = 0;
    if (!Take(in, nameLen) || in.size() < nameLen || in.substr(0, nameLen) != bank.sounds[i].name) return false;
    in.remove_prefix(nameLen);
    // Divides what is left instead of multiplying n, which could overflow for a damaged count:
    // with 10 bytes left 2 samples fit, so n = 3 is refused.
    if (!Take(in, n) || n == 0 || in.size() / sizeof(float) < n) return false;
    all[i].resize(n);
    std::memcpy(all[i].data(), in.data(), n * sizeof(float));
    in.remove_prefix(n * sizeof(float));
  }
  // Left-over bytes mean the file is not what EncodeSamples wrote for this bank.
  if (!in.empty()) return false;
  // Samples move into the bank only after the last check, so after a false the caller can
  // synthesise into a bank that is still empty.
  for (uint32_t i = 0; i < count; ++i) bank.sounds[i].samples = std::move(all[i]);
  return true;
}

}  // namespace

void HoldSampleFills(bool hold) {
  g_fillGate.Hold(hold);
}

void HoldSynthesis(bool hold) {
  g_synthesisGate.Hold(hold);
}

std::shared_ptr<const SoundBank> LoadSoundBank(const std::string& path, Samples when) {
  static std::mutex mutex;
  static std::map<std::string, std::pair<std::filesystem::file_time_type, std::shared_ptr<const SoundBank>>> cache;
  std::error_code ec;
  auto stamp = std::filesystem::last_write_time(path, ec);
  if (ec) throw DataError(path + ": sound bank not found");
  std::lock_guard lock(mutex);
  auto it = cache.find(path);
  if (it != cache.end() && it->second.first == stamp) {
    // One made at once is waited for by a caller that wants it so.
    if (when == Samples::Now && it->second.second->fill) it->second.second->fill->Wait();
    if (it->second.second->fill && it->second.second->fill->Get() == SampleFill::State::Failed)
      throw DataError(it->second.second->fill->Error());
    return it->second.second;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  // Synthesis is most of a start: a bank already synthesised from the same text by the same
  // program and synthesiser is read back from the cache instead; a changed bank, or one a changed
  // synthesiser would make otherwise, is synthesised again (the program's build stamp alone does
  // not tell where it is no file of this machine's own build).
  const uint64_t key = HashBytes(text, HashBytes("synthesis " + std::to_string(kSynthesisRevision), BuildStamp()));
  const std::string name = CacheName(key);
  auto fromCache = std::make_shared<bool>(false);
  std::shared_ptr<SampleWork> work;
  auto bank = Parser(path).Parse(text, work, [name, key, fromCache](SoundBank& b) {
    std::string bytes;
    *fromCache = ReadCacheFile(name, bytes) && DecodeSamples(bytes, key, b);
    return *fromCache;
  });
  auto finish = [bank, name, key, fromCache] {
    if (!*fromCache) WriteCacheFile(name, EncodeSamples(*bank, key));
    KeepRecentBanks(name);
  };
  if (when == Samples::Now) {
    work->Run(kWaitedForThreads, false);
    finish();
  } else {
    bank->fill = std::make_shared<SampleFill>();
    // The work keeps the bank until its samples are in; nobody reads them before `Ready`. It is
    // the running engine's, which finishes it before it goes. The cache is written before the
    // samples count as ready, so that a run that ends as soon as they are does not leave it half
    // made.
    auto whole = [bank, work, finish] {
#if defined(__linux__)
      // Behind the first picture: where this worker and the main thread share a core, the main
      // thread goes first (the synthesis threads it may start inherit this).
      setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
#endif
      g_fillGate.Pass();
      try {
        work->Run(kBehindThreads, true);
      } catch (const std::exception& e) {
        bank->fill->Finish(SampleFill::State::Failed, e.what());
        return;
      }
      finish();
      bank->fill->Finish(SampleFill::State::Ready);
    };
    auto piece = [bank, work, finish] {
      if (g_fillGate.Held()) return true;
      try {
        if (work->Step(true)) return true;
      } catch (const std::exception& e) {
        bank->fill->Finish(SampleFill::State::Failed, e.what());
        return false;
      }
      finish();
      bank->fill->Finish(SampleFill::State::Ready);
      return false;
    };
    RunOffMainLoop(std::move(whole), std::move(piece));
  }
  cache[path] = {stamp, bank};
  return bank;
}

}  // namespace br::audio
