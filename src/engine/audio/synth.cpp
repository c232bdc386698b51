/*
 * Computes sample buffers from descriptions of layers and note sequences. RenderSequence works out
 * when each note starts and how long it lasts, and has RenderLayer add every layer of the
 * instrument into one shared buffer. For each sample a layer goes from oscillator through filter
 * and drive to envelope. CrossfadeLoop instead hides the seam of a finished buffer. Nothing here
 * keeps state between calls, and noise comes from a seed, so the same input gives the same
 * samples.
 */
#include "engine/audio/synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/audio/bank.h"

namespace br::audio {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Band-limited step correction, so square and saw waves do not alias into hiss at high pitches.
double PolyBlep(double t, double dt) {
  // `t` is the phase from 0 to 1 and `dt` its step per sample. The correction runs from -1 just
  // after the wrap to 0 one sample away, and from 0 up to 1 just before it. With a `dt` of 0
  // neither branch is taken, so nothing divides by zero.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

// Frequency at time t: exponential glide between the given points.
double FreqAt(const std::vector<std::pair<float, float>>& pts, double t) {
  if (pts.empty()) return 0;
  if (t <= pts.front().first) return pts.front().second;
  for (size_t i = 1; i < pts.size(); ++i) {
    if (t < pts[i].first) {
      auto [t0, f0] = pts[i - 1];
      auto [t1, f1] = pts[i];
      double u = (t - t0) / std::max(1e-6f, t1 - t0);
      // Equal times give equal musical intervals: halfway from 100 to 400 Hz is 200, not 250. A
      // point at zero or below has no such ratio and gets a straight line.
      if (f0 > 0 && f1 > 0) return f0 * std::pow(f1 / f0, u);
      return f0 + (f1 - f0) * u;
    }
  }
  return pts.back().second;
}

double EnvelopeAt(const Envelope& e, double t, double length) {
  double level;
  if (t < e.attack) {
    level = t / std::max(1e-6f, e.attack);
  } else {
    double d = t - e.attack;
    // exp(-4.6) is about 0.01, so `decay` is the time to come within 1% of the sustain level: with
    // a sustain of 0.5 the level is then about 0.505.
    level = e.sustain + (1.0 - e.sustain) * std::exp(-4.6 * d / std::max(1e-4f, e.decay));
  }
  double relStart = length - e.release;
  // The release reaches zero exactly at `length`. If the sound is shorter than its release it
  // starts partly faded: 0.1 s with a release of 0.2 s begins at half level.
  if (e.release > 0 && t > relStart) level *= std::max(0.0, (length - t) / e.release);
  return level;
}

// Zero-delay-feedback state-variable filter: stable under fast cutoff sweeps.
struct Svf {
  double ic1 = 0, ic2 = 0;
  double Run(FilterType type, double x, double cutoff, double q) {
    // The tangent below shoots up towards half the sample rate, so the cutoff stops at 21600 Hz.
    double fc = std::clamp(cutoff, 10.0, kSampleRate * 0.45);
    double g = std::tan(std::numbers::pi * fc / kSampleRate);
    double k = 1.0 / std::max(0.1, q);
    double a1 = 1.0 / (1.0 + g * (g + k));
    double a2 = g * a1;
    double a3 = g * a2;
    double v3 = x - ic2;
    double v1 = a1 * ic1 + a2 * v3;
    double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    switch (type) {
      case FilterType::LowPass: return v2;
      case FilterType::HighPass: return x - k * v1 - v2;
      case FilterType::BandPass: return v1;
      case FilterType::None: break;
    }
    return x;
  }
};

}  // namespace

// Adds to `out` from sample `at` and never clears or grows it. What runs past the end is cut off,
// or with `wrap` continues at the start. `freqScale` multiplies the layer's whole frequency curve.
void RenderLayer(const Layer& layer, float freqScale, float length, std::vector<float>& out, size_t at, bool wrap) {
  if (out.empty() || length <= 0) return;
  size_t n = static_cast<size_t>(length * kSampleRate);
  double phase = 0, fmPhase = 0, vibPhase = 0;
  // A xorshift generator stuck at zero would stay there, so seed 0 gets a fixed non-zero start.
  uint32_t noise = layer.seed ? layer.seed * 2654435761u : 0x9e3779b9u;
  Svf svf;
  double cutoffEnd = layer.cutoffEnd > 0 ? layer.cutoffEnd : layer.cutoff;
  // Zero is a valid final index, so a negative one means no change; for the cutoff above, zero
  // already means that.
  double fmEnd = layer.fmIndexEnd >= 0 ? layer.fmIndexEnd : layer.fmIndex;
  for (size_t i = 0; i < n; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double u = t / length;
    double f = FreqAt(layer.freq, t) * freqScale;
    if (layer.vibratoDepth > 0) {
      f *= 1.0 + layer.vibratoDepth * std::sin(vibPhase);
      vibPhase += kTwoPi * layer.vibratoRate / kSampleRate;
    }
    double dt = std::clamp(f / kSampleRate, 0.0, 0.5);
    double s = 0;
    switch (layer.wave) {
      case Wave::Sine: {
        double idx = layer.fmIndex + (fmEnd - layer.fmIndex) * u;
        double mod = layer.fmRatio > 0 ? idx * std::sin(fmPhase) : 0.0;
        s = std::sin(kTwoPi * phase + mod);
        fmPhase += kTwoPi * f * layer.fmRatio / kSampleRate;
        break;
      }
      case Wave::Triangle: s = 1.0 - 4.0 * std::abs(phase - 0.5); break;
      case Wave::Square: {
        s = phase < layer.duty ? 1.0 : -1.0;
        s += PolyBlep(phase, dt);
        // A square has two jumps: up at phase 0 and down at `duty`. `p2` is the phase counted from
        // the second, so a phase of 0.25 with a duty of 0.25 gives 0.
        double p2 = std::fmod(phase + 1.0 - layer.duty, 1.0);
        s -= PolyBlep(p2, dt);
        break;
      }
      case Wave::Saw: s = 2.0 * phase - 1.0 - PolyBlep(phase, dt); break;
      case Wave::Noise:
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        s = static_cast<double>(noise) / 2147483648.0 - 1.0;
        break;
    }
    phase += dt;
    if (phase >= 1.0) phase -= std::floor(phase);
    if (layer.filter != FilterType::None) {
      // The cutoff also moves by ratio: from 200 to 800 Hz it passes 400 halfway.
      double c = layer.cutoff > 0 && cutoffEnd > 0 ? layer.cutoff * std::pow(cutoffEnd / layer.cutoff, u) : layer.cutoff;
      s = svf.Run(layer.filter, s, c, layer.q);
    }
    // Dividing by the tanh of the same factor keeps a full-scale input at full scale, so drive
    // adds harmonics without raising the peak.
    if (layer.drive > 0) s = std::tanh(s * (1.0 + layer.drive)) / std::tanh(1.0 + layer.drive);
    s *= EnvelopeAt(layer.env, t, length) * layer.gain;
    size_t j = at + i;
    if (j >= out.size()) {
      if (!wrap) break;
      j %= out.size();
    }
    out[j] += static_cast<float>(s);
  }
}

// Returns -1 for anything that is not a capital letter, an optional # or b, and an octave in
// digits. A4 is semitone 9 of octave 4, so number 69 and 440 Hz; Cb4 gives 59, the same as B3.
float NoteFrequency(const std::string& name) {
  if (name.size() < 2) return -1;
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  char letter = name[0];
  if (letter < 'A' || letter > 'G') return -1;
  int semi = kSemis[letter - 'A'];
  size_t i = 1;
  if (name[i] == '#') semi += 1, ++i;
  else if (name[i] == 'b') semi -= 1, ++i;
  if (i >= name.size()) return -1;
  int octave = 0;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    octave = octave * 10 + (name[i] - '0');
  }
  int midi = (octave + 1) * 12 + semi;
  return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

std::vector<float> RenderSequence(const Sequence& seq, bool loop) {
  size_t steps = 0;
  for (auto& t : seq.tracks) steps = std::max(steps, t.steps.size());
  double stepSec = 60.0 / seq.bpm / seq.stepsPerBeat;
  float tail = 0;
  // A one-shot gets room for its last notes to ring out. A loop must keep its exact length to stay
  // in time, so its tails wrap to the start instead.
  if (!loop)
    for (auto& t : seq.tracks)
      for (auto& l : t.instrument) tail = std::max(tail, l.env.release + (l.length > 0 ? l.length : 0.f));
  std::vector<float> out(static_cast<size_t>((steps * stepSec + tail) * kSampleRate), 0.f);
  for (auto& track : seq.tracks) {
    size_t n = track.steps.size();
    for (size_t i = 0; i < n; ++i) {
      const std::string& tok = track.steps[i];
      if (tok == "-" || tok == ".") continue;
      float f = tok == "x" ? 1.f : NoteFrequency(tok);
      // Counts the "-" steps that follow: "C4 - - ." holds for 3 steps. The count wraps round the
      // track, so a note at the end of a loop can be held into its beginning.
      size_t held = 1;
      while (held < n && track.steps[(i + held) % n] == "-") ++held;
      double noteSec = held * stepSec;
      // Worked out from the step number rather than summed up, so rounding does not build up. At
      // 120 bpm and 4 steps per beat a step is 0.125 s, or 6000 samples.
      size_t at = static_cast<size_t>(i * stepSec * kSampleRate);
      for (const Layer& l : track.instrument) {
        Layer copy = l;
        copy.gain *= track.gain;
        double len = copy.length > 0 ? copy.length : noteSec + copy.env.release;
        float scale = copy.absolute ? 1.f : f;
        RenderLayer(copy, scale, static_cast<float>(len), out, at + static_cast<size_t>(copy.start * kSampleRate), loop);
      }
    }
  }
  // Trims near-silence from the end so that a one-shot frees its voice sooner; one that is silent
  // throughout comes back empty.
  if (!loop)
    while (!out.empty() && std::abs(out.back()) < 1e-5f) out.pop_back();
  return out;
}

// Blends the last `seconds` into the start and cuts them off. The new first sample is the one that
// used to follow the new last sample, so the wrap has no jump. 48000 samples with 0.1 s become
// 43200. A buffer no longer than two fades is left alone.
void CrossfadeLoop(std::vector<float>& s, float seconds) {
  size_t x = static_cast<size_t>(seconds * kSampleRate);
  if (x == 0 || s.size() <= 2 * x) return;
  size_t keep = s.size() - x;
  for (size_t i = 0; i < x; ++i) {
    float u = static_cast<float>(i) / static_cast<float>(x);
    s[i] = s[i] * u + s[keep + i] * (1.f - u);
  }
  s.resize(keep);
}

}  // namespace br::audio
