// The mixer: voices playing bank sounds, summed into a stereo bus with a soft limiter. The main
// loop hands it commands; `Render` (the audio callback, or the frame loop when headless) applies
// them and mixes. The two sides share only a short-locked command list. Until the bank's samples
// are in (see `Samples::Later`) the mix is silent and the commands wait for them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/audio/bank.h"

namespace br::audio {

struct Command {
  enum class Type : uint8_t { Play, Stop, StopOnEmitter, StopAll, SetParameter, EmitterGone };
  Type type = Type::Play;
  int sound = -1;        ///< Play, Stop, StopOnEmitter
  int param = -1;        ///< SetParameter
  uint64_t emitter = 0;  ///< Play, StopOnEmitter, EmitterGone
  float value = 0;       ///< Play: pan in [-1, 1]; Stop*: fade seconds; SetParameter: the value
  float pitch = 1;       ///< Play: the pitch chosen for this copy
};

class Mixer {
 public:
  /// Voices sounding at once; a voice made to stop fades out over a few milliseconds beside them,
  /// in one of `kFadingVoices` more.
  static constexpr int kMaxVoices = 64;
  static constexpr int kFadingVoices = 16;
  /// Level of the music bus against the effects, so the theme never masks the play.
  static constexpr float kMusicGain = 0.5f;
  static constexpr float kEffectsGain = 0.9f;
  /// A one-shot effect still waiting for the bank's samples this long after it was posted is
  /// dropped when they come: heard that late it no longer goes with what made it. Music and loops
  /// start whenever the samples come.
  static constexpr float kLateSeconds = 0.2f;

  explicit Mixer(std::shared_ptr<const SoundBank> bank);

  /// Queues a command for the next render (main loop).
  void Push(const Command& c);
  /// Applies queued commands, then mixes `frames` stereo frames into `out` (interleaved L R).
  void Render(float* out, size_t frames);
  /// Moves every voice on by `frames` as `Render` would, without mixing (a headless run that
  /// nobody listens to).
  void Advance(size_t frames);
  /// Voices playing after the last render.
  int PlayingVoices() const { return playing_.load(std::memory_order_relaxed); }
  /// Frames the limiter has turned down so far (diagnostics: a single sound should never need it).
  uint64_t LimitedSamples() const { return limited_.load(std::memory_order_relaxed); }
  /// The largest jump in the mix a voice made so far by starting or ending (its first sample after
  /// silence, its last before it); a click is such a jump. Diagnostics of `Render` only.
  struct EdgeStep {
    float size = 0;  ///< full scale 1, in the louder channel
    int sound = -1;
    bool atStart = false;
  };
  EdgeStep LargestEdgeStep() const;

 private:
  struct Voice {
    int sound = -1;
    uint64_t emitter = 0;
    uint64_t order = 0;
    double pos = 0;
    float pitch = 1;
    float gainL = 1, gainR = 1;
    float level = -1;  ///< the volume reached at the end of the last render (<0: not yet)
    float fade = 1;    ///< 1 while playing; falls to 0 when stopping
    float fadeStep = 0;
    float rise = 1;    ///< rises from 0 to 1 as a voice that starts mid-sound (a loop) comes in
    float riseStep = 0;
    bool alive = false;
    bool started = false;  ///< it has made a sample
    float lastOut = 0;     ///< its last sample in the louder channel
  };
  /// Notes a voice's first or last sample as an edge of the mix.
  void NoteEdge(const Voice& v, float size, bool atStart);
  void Apply(const Command& c);
  /// Applies the queued commands; false (and nothing applied) while the bank's samples are not in,
  /// `frames` being the time that passes before the next call.
  bool TakeCommands(size_t frames);
  /// Playback rate of a voice with its sound's pitch curve applied.
  float Rate(const Voice& v, const Sound& s) const;
  /// The volume a sound plays at now (its gain, bus and volume curve).
  float TargetLevel(const Sound& s) const;
  /// Fades a voice out over `fadeSeconds`, never quicker than `kMinRelease`.
  void StopVoice(Voice& v, float fadeSeconds);
  Voice* FreeVoice();

  std::shared_ptr<const SoundBank> bank_;
  std::mutex mutex_;
  std::vector<Command> pending_;
  std::vector<Command> work_;
  bool samplesIn_ = false;
  std::vector<std::pair<Command, uint64_t>> held_;  // waiting for the samples, with `waited_` when posted
  uint64_t waited_ = 0;                             // frames passed without samples
  std::vector<Voice> voices_;
  std::vector<float> params_;
  uint64_t order_ = 0;
  float limiterEnv_ = 0;
  std::atomic<int> playing_{0};
  std::atomic<uint64_t> limited_{0};
  mutable std::mutex edgeMutex_;
  EdgeStep edge_;
};

}  // namespace br::audio
