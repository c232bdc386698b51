// The synthesiser behind the sound bank: oscillators, noise, envelopes, pitch and filter sweeps,
// and a step sequencer for music loops. Everything renders offline into mono buffers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/enum_names.h"

namespace br::audio {

enum class Wave { Sine, Triangle, Square, Saw, Noise };
enum class FilterType { None, LowPass, HighPass, BandPass };
}  // namespace br::audio

namespace br {
template <>
struct EnumNames<audio::Wave> {
  static constexpr std::string_view names[] = {"sine", "triangle", "square", "saw", "noise"};
};
template <>
struct EnumNames<audio::FilterType> {
  static constexpr std::string_view names[] = {"none", "lowpass", "highpass", "bandpass"};
};
}  // namespace br

namespace br::audio {

/// Every voice fades in over at least this long and out over at least `kMinRelease` (seconds):
/// a sound that starts or stops at full level in one sample clicks. Shorter envelope times in a
/// bank are played as these.
constexpr float kMinAttack = 0.003f;
constexpr float kMinRelease = 0.005f;
/// The highest partial a sound may hold as it reaches the output (Hz): half the output rate's
/// Nyquist limit. Above it the game's sounds gain only harshness, and a partial past the limit
/// folds back into the band as hiss. A sound the mixer may play faster (a pitch curve, a random
/// pitch) is made with its partials lower still.
constexpr float kBandTop = 12000;
/// Changes whenever the same bank text would be synthesised differently, so that samples cached on
/// disk by an older synthesiser are made again.
constexpr uint32_t kSynthesisRevision = 2;

/// Attack (linear), decay towards the sustain level, hold, then a linear release at the end.
struct Envelope {
  float attack = kMinAttack;
  float decay = 0.1f;  ///< seconds to fall most of the way from full to `sustain`
  float sustain = 0;
  float release = 0.01f;
};

/// One voice of a sound: an oscillator or noise through an envelope and an optional filter.
struct Layer {
  Wave wave = Wave::Sine;
  /// Frequency over time as (seconds, Hz) points, exponential between points. For instruments
  /// of a sequence the values are ratios to the note's frequency unless `absolute` is set.
  std::vector<std::pair<float, float>> freq{{0.f, 440.f}};
  bool absolute = true;
  float duty = 0.5f;                                ///< square waves
  float fmRatio = 0, fmIndex = 0, fmIndexEnd = -1;  ///< phase modulation of sine waves
  float vibratoRate = 0, vibratoDepth = 0;          ///< depth as a fraction of the frequency
  Envelope env;
  float gain = 1;     ///< linear
  float start = 0;    ///< seconds after the sound starts
  float length = -1;  ///< seconds including the release; <0: to the end
  FilterType filter = FilterType::None;
  float cutoff = 1000, cutoffEnd = -1, q = 0.707f;
  float drive = 0;    ///< soft saturation amount (0: clean)
  uint32_t seed = 1;  ///< noise
};

/// Mixes `layer` into `out` starting at sample `at`, lasting `length` seconds, with its frequency
/// points scaled by `freqScale`, no partial above `bandTop` Hz (oscillators are band-limited, an
/// FM index is held to what stays under it, noise and saturation are filtered there). Samples past
/// the end of `out` wrap to its start when `wrap` is set (seamless music loops); otherwise the
/// layer ends, released, with `out`.
void RenderLayer(const Layer& layer, float freqScale, float length, std::vector<float>& out, size_t at, bool wrap,
                 float bandTop = kBandTop);
/// The band top of a sound the mixer plays at up to `fastest` times its speed.
float BandTopFor(float fastest);

/// One track of a music loop: an instrument and one token per step ("C4", "F#3", "-" holds, "." rests,
/// "x" strikes the instrument at its own pitch).
struct Track {
  std::vector<Layer> instrument;
  float gain = 1;
  std::vector<std::string> steps;
};

struct Sequence {
  float bpm = 120;
  int stepsPerBeat = 4;
  std::vector<Track> tracks;
};

/// The frequency of a note name ("A4" = 440, "C#5", "Bb2"); <0 when it is not one.
float NoteFrequency(const std::string& name);
/// Renders a sequence. A loop is exactly its steps long, note tails wrapped to its start; a one-shot
/// keeps its last notes' tails.
/// `onlyTrack` >= 0 renders that track alone (at the whole sequence's length), for rendering tracks
/// in parallel and summing them.
std::vector<float> RenderSequence(const Sequence& seq, bool loop, int onlyTrack = -1, float bandTop = kBandTop);
/// How many samples a sequence's render holds: its steps, and after a one-shot the longest release.
size_t SequenceLength(const Sequence& seq, bool loop);
/// Adds the notes that start at steps [from, to) of one track into `out` (`SequenceLength` long): a
/// track rendered in pieces, in order, is the same track, sample for sample.
void RenderSequenceSteps(const Sequence& seq, bool loop, size_t track, size_t from, size_t to, std::vector<float>& out,
                         float bandTop = kBandTop);
/// Makes a buffer loop without a click: its last `seconds` are faded into its start and cut off.
void CrossfadeLoop(std::vector<float>& samples, float seconds);

}  // namespace br::audio
