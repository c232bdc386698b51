// The sound bank: what every audio name means. Loaded from JSON; every sound is synthesised into
// a sample buffer when the bank loads (or read back from the cache of an earlier synthesis), so
// playing one is only mixing. A window's start does not wait for the samples: its bank knows
// every name at once and makes the samples on a worker (see `Samples::Later`).
#pragma once

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace br::audio {

constexpr int kSampleRate = 48000;

/// A piecewise-linear map from a parameter value to a multiplier; clamped at both ends.
struct Curve {
  std::vector<std::pair<float, float>> points;
  float Eval(float x) const;
};

/// A real-time parameter driving a sound's pitch or volume.
struct ParamBinding {
  int param = -1;  ///< index into SoundBank::parameters; -1: not bound
  Curve curve;
};

enum class Bus { Effects, Music };

/// A synthesised sound, ready to mix.
struct Sound {
  std::string name;
  std::vector<float> samples;  ///< mono at kSampleRate
  bool loop = false;
  float gain = 1;  ///< linear
  Bus bus = Bus::Effects;
  ParamBinding pitch, volume;
  float pitchRandom = 0;    ///< +- this fraction, chosen per play so repeats do not sound canned
  int limit = 0;            ///< most copies playing at once everywhere (0: no limit)
  int limitPerEmitter = 0;  ///< most copies playing at once on one emitter (0: no limit)
};

/// What a play action plays: one sound, or one chosen by a switch on the emitter or a global state.
struct Target {
  enum class Kind { Sound, Switch, State } kind = Kind::Sound;
  int sound = -1;                          ///< Kind::Sound, and the fallback of the others (-1: none)
  int group = -1;                          ///< switch or state group
  std::vector<std::pair<int, int>> cases;  ///< group value index -> sound
};

struct Action {
  enum class Type { Play, Stop, StopAll } type = Type::Play;
  Target target;            ///< Play
  int whenState = -1;       ///< Play only while this state group…
  int whenValue = -1;       ///< …holds this value
  std::vector<int> sounds;  ///< Stop: which sounds
  bool everywhere = false;  ///< Stop: on every emitter, not only the posting one
  float fade = 0.02f;       ///< Stop/StopAll: fade-out seconds
};

struct Group {
  std::string name;
  std::vector<std::string> values;
  int Find(std::string_view v) const;
};

struct Parameter {
  std::string name;
  float initial = 0;
};

/// Where the samples of a bank loaded with `Samples::Later` are.
class SampleFill {
 public:
  enum class State { Pending, Ready, Failed };
  State Get() const { return state_.load(std::memory_order_acquire); }
  /// Blocks until the samples are made or failed.
  State Wait() const;
  /// Why making them failed (the one line of the bank's DataError); empty otherwise.
  std::string Error() const;
  void Finish(State state, std::string error = {});

 private:
  std::atomic<State> state_{State::Pending};
  mutable std::mutex mutex_;
  mutable std::condition_variable done_;
  std::string error_;
};

/// Every name of the bank, resolved to indices.
struct SoundBank {
  std::vector<Sound> sounds;
  std::map<std::string, std::vector<Action>, std::less<>> events;
  std::vector<Group> switches;
  std::vector<Group> states;
  std::vector<Parameter> parameters;

  int FindSound(std::string_view name) const;
  int FindSwitch(std::string_view name) const;
  int FindState(std::string_view name) const;
  int FindParameter(std::string_view name) const;

  /// Whether every sound's `samples` may be read: always for a bank made at once; for one loaded
  /// with `Samples::Later` once its worker is done (until then only its names may be used).
  bool SamplesReady() const { return !fill || fill->Get() == SampleFill::State::Ready; }
  /// Nothing for a bank made at once; the progress of the samples of a `Samples::Later` one.
  std::shared_ptr<SampleFill> fill;
};

/// How a bank's samples are made: whole, spread over the machine's cores, or a piece at a time, as
/// the browser makes them between frames (a few steps of a tune's track, or one layer of an effect,
/// a piece). Either way they are the same samples, bit for bit.
enum class Making { Whole, InPieces };
/// Reads and synthesises a bank from JSON text; throws DataError naming `origin` and the bad entry.
std::shared_ptr<const SoundBank> ParseSoundBank(std::string_view jsonText, const std::string& origin,
                                                Making making = Making::Whole);
/// Reads a bank as ParseSoundBank does, every fault found the same, but makes none of its samples
/// (each sound's stays empty): for checks of the data alone, which the synthesis would slow.
std::shared_ptr<const SoundBank> ReadSoundBankNames(std::string_view jsonText, const std::string& origin);
/// When a loaded bank's samples are made: before `LoadSoundBank` returns, or on a worker of the
/// running engine (`RunOnWorker`, joined before that engine goes) while the caller goes on. The
/// names, events and groups are there at once either way, and a bad bank file still throws from
/// `LoadSoundBank`; only a sound that renders to nothing is found later.
enum class Samples { Now, Later };
/// Loads a bank file, sharing the synthesised result between engines of one process while the
/// file is unchanged (tests build many engines).
std::shared_ptr<const SoundBank> LoadSoundBank(const std::string& path, Samples when = Samples::Now);
/// Tests: while held, the workers of banks loaded with `Samples::Later` wait before making any
/// samples, so that a bank whose samples are not ready yet can be looked at.
void HoldSampleFills(bool hold);
/// While held, those workers wait before synthesising a bank the cache does not hold (one read
/// back from the cache is not held): a window's start holds them until its first picture is
/// shown, since synthesis takes cores and megabytes that the first picture needs.
void HoldSynthesis(bool hold);

}  // namespace br::audio
