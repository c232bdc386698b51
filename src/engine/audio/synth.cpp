#include "engine/audio/synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "engine/audio/bank.h"

namespace br::audio {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Sine of one turn-based phase (0..1 is a full cycle), by a polynomial on a quarter wave:
// about 1e-7 off, and several times quicker than the library's, which loading the bank feels.
double SinTurns(double turns) {
  double x = turns - std::floor(turns);  // [0, 1)
  if (x > 0.5) return -SinTurns(x - 0.5);
  if (x > 0.25) x = 0.5 - x;  // [0, 0.25]
  double r = x * kTwoPi;      // [0, pi/2]
  double r2 = r * r;
  return r *
         (1 + r2 * (-1.0 / 6 + r2 * (1.0 / 120 + r2 * (-1.0 / 5040 + r2 * (1.0 / 362880 + r2 * (-1.0 / 39916800))))));
}

// Single cycles of the saw and the triangle, band-limited: one table for each of a ladder of
// harmonic counts, summed from their Fourier series. A wave at f Hz under a band top plays the
// table with the most harmonics that all lie below the top, so none of its partials pass it (and
// none folds back as the hiss a naive wave's corners make at high pitches).
class WaveTables {
 public:
  static constexpr int kSize = 4096;  // samples a cycle (a power of two)
  static constexpr int kMostHarmonics = 1024;

  static const WaveTables& Get() {
    static const WaveTables tables;
    return tables;
  }
  // The table of the wave with no more than `harmonics` harmonics; null for none.
  const float* Saw(int harmonics) const { return Pick(saw_, harmonics); }
  const float* Triangle(int harmonics) const { return Pick(triangle_, harmonics); }
  // The table's value at a phase in [0, 1), interpolated.
  static double At(const float* table, double phase) {
    double p = phase * kSize;
    int i = static_cast<int>(p);
    double f = p - i;
    i &= kSize - 1;
    return table[i] + (table[(i + 1) & (kSize - 1)] - table[i]) * f;
  }

 private:
  WaveTables() {
    // Every count to 8, then four steps an octave: a step leaves at most a fifth of the band
    // under the top empty.
    for (int k = 1; k <= kMostHarmonics;) {
      counts_.push_back(k);
      int octave = 1;
      while (octave * 2 <= k) octave *= 2;
      k += k < 8 ? 1 : octave / 4;
    }
    rung_.assign(kMostHarmonics + 1, -1);
    for (int k = 1, r = 0; k <= kMostHarmonics; ++k) {
      while (r + 1 < static_cast<int>(counts_.size()) && counts_[r + 1] <= k) ++r;
      rung_[k] = r;
    }
    std::vector<double> sine(kSize);
    for (int n = 0; n < kSize; ++n) sine[n] = std::sin(kTwoPi * n / kSize);
    // The naive waves these stand for: saw 2p - 1, triangle 1 - 4|p - 1/2| (-1 at phase 0).
    std::vector<double> saw(kSize, 0.0), tri(kSize, 0.0);
    int done = 0;
    for (int count : counts_) {
      for (int k = done + 1; k <= count; ++k) {
        double a = -2.0 / (std::numbers::pi * k);
        double b = k % 2 ? -8.0 / (std::numbers::pi * std::numbers::pi * k * k) : 0.0;
        for (int n = 0; n < kSize; ++n) {
          int at = static_cast<int>((static_cast<int64_t>(k) * n) & (kSize - 1));
          saw[n] += a * sine[at];
          if (b != 0) tri[n] += b * sine[(at + kSize / 4) & (kSize - 1)];  // cosine
        }
      }
      done = count;
      saw_.emplace_back(saw.begin(), saw.end());
      triangle_.emplace_back(tri.begin(), tri.end());
    }
  }
  const float* Pick(const std::vector<std::vector<float>>& tables, int harmonics) const {
    if (harmonics < 1) return nullptr;
    return tables[rung_[std::min(harmonics, kMostHarmonics)]].data();
  }
  std::vector<int> counts_;
  std::vector<int> rung_;  // harmonic count -> the rung with the most harmonics not above it
  std::vector<std::vector<float>> saw_, triangle_;
};

// How loud an oscillator at `f` may sound under `top`: silent above it, faded in over the tenth
// below, so that a sweep that crosses the top goes quiet smoothly.
double UnderTop(double f, double top) {
  return std::clamp((top - f) / (0.1 * top), 0.0, 1.0);
}

// Sidebands of phase modulation each side of the carrier, at most: at an index of 20 the last is
// some 60 dB under the strongest.
constexpr int kMostSidebands = 40;

// J_0(x) .. J_k(x) into `j`, Bessel functions of the first kind, from their series; returns k,
// the last one that is not negligible (under a millionth) for this index.
int BesselUpTo(double x, std::array<double, kMostSidebands + 1>& j) {
  x = std::fabs(x);
  double half = x / 2, first = 1;  // (x/2)^k / k!
  int last = 0;
  for (int k = 0; k <= kMostSidebands; ++k) {
    if (k > 0) first *= half / k;
    double term = first, sum = 0;
    for (int m = 0; m < 200 && std::fabs(term) > 1e-15 * (std::fabs(sum) + 1e-300); ++m) {
      sum += term;
      term *= -half * half / ((m + 1.0) * (m + 1.0 + k));
    }
    j[k] = sum;
    if (k > x && std::fabs(sum) < 1e-6) {
      for (int r = k + 1; r <= kMostSidebands; ++r) j[r] = 0;
      return last;
    }
    last = k;
  }
  return last;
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

// The envelope as played: attack and release no shorter than the floors, and both within the
// layer's length.
Envelope Played(const Envelope& e, double length) {
  Envelope p = e;
  p.attack = std::max(p.attack, kMinAttack);
  p.release = std::max(p.release, kMinRelease);
  double room = length / std::max(1e-6, static_cast<double>(p.attack + p.release));
  if (room < 1) {
    p.attack = static_cast<float>(p.attack * room);
    p.release = static_cast<float>(p.release * room);
  }
  return p;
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
  double a1 = 0, a2 = 0, a3 = 0, k = 1;
  void Tune(double cutoff, double q) {
    double fc = std::clamp(cutoff, 10.0, kSampleRate * 0.45);
    double g = std::tan(std::numbers::pi * fc / kSampleRate);
    k = 1.0 / std::max(0.1, q);
    a1 = 1.0 / (1.0 + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
  }
  double Run(FilterType type, double x) {
    double v3 = x - ic2;
    double v1 = a1 * ic1 + a2 * v3;
    double v2 = ic2 + a2 * ic1 + a3 * v3;
    ic1 = 2 * v1 - ic1;
    ic2 = 2 * v2 - ic2;
    switch (type) {
      case FilterType::LowPass:
        return v2;
      case FilterType::HighPass:
        return x - k * v1 - v2;
      case FilterType::BandPass:
        return v1;
      case FilterType::None:
        break;
    }
    return x;
  }
};

// Glides, sweeps and the envelope move at a control rate: fine enough to be smooth, and it keeps
// loading the bank quick (every test engine loads it).
constexpr size_t kControlStep = 16;

}  // namespace

float BandTopFor(float fastest) {
  // Slowed down, a sound may hold higher partials; never so high that its samples fold them.
  return std::min(kBandTop / std::max(0.05f, fastest), 0.45f * kSampleRate);
}

void RenderLayer(const Layer& layer, float freqScale, float length, std::vector<float>& out, size_t at, bool wrap,
                 float bandTop) {
  if (out.empty() || length <= 0) return;
  if (!wrap) {
    // A layer running past the end of the sound ends with it, released, not cut off mid-wave.
    if (at >= out.size()) return;
    length = std::min(length, static_cast<float>(out.size() - at) / kSampleRate);
  }
  size_t n = static_cast<size_t>(length * kSampleRate);
  const Envelope shape = Played(layer.env, length);
  const WaveTables& tables = WaveTables::Get();
  double phase = 0, fmPhase = 0, vibPhase = 0;
  uint32_t noise = layer.seed ? layer.seed * 2654435761u : 0x9e3779b9u;
  Svf svf;
  // Noise and saturation reach up to the output's Nyquist limit whatever they are made of: a
  // steep low-pass at the band top (two of the filter, 24 dB an octave) holds them under it.
  const bool tame = layer.wave == Wave::Noise || layer.drive > 0;
  Svf top[2];
  for (Svf& t : top) t.Tune(bandTop, 0.707);
  double cutoffEnd = layer.cutoffEnd > 0 ? layer.cutoffEnd : layer.cutoff;
  double fmEnd = layer.fmIndexEnd >= 0 ? layer.fmIndexEnd : layer.fmIndex;
  double f0 = 0, env = 0, envStep = 0, idx = layer.fmIndex;
  std::array<double, kMostSidebands + 1> bessel{};
  int sidebands = 0;
  for (size_t i = 0; i < n; ++i) {
    if (i % kControlStep == 0) {
      double t = static_cast<double>(i) / kSampleRate;
      double u = t / length;
      f0 = FreqAt(layer.freq, t) * freqScale;
      // The envelope is interpolated between control points: a 3 ms attack stays a ramp.
      env = EnvelopeAt(shape, t, length) * layer.gain;
      double tNext = static_cast<double>(i + kControlStep) / kSampleRate;
      envStep = (EnvelopeAt(shape, std::min(tNext, static_cast<double>(length)), length) * layer.gain - env) /
                static_cast<double>(kControlStep);
      idx = layer.fmIndex + (fmEnd - layer.fmIndex) * u;
      if (layer.fmRatio > 0) sidebands = BesselUpTo(idx, bessel);
      if (layer.filter != FilterType::None && (i == 0 || cutoffEnd != layer.cutoff)) {
        double c =
            layer.cutoff > 0 && cutoffEnd > 0 ? layer.cutoff * std::pow(cutoffEnd / layer.cutoff, u) : layer.cutoff;
        svf.Tune(c, layer.q);
      }
    }
    double f = f0;
    if (layer.vibratoDepth > 0) {
      f *= 1.0 + layer.vibratoDepth * SinTurns(vibPhase);
      vibPhase += layer.vibratoRate / kSampleRate;
      if (vibPhase >= 1) vibPhase -= 1;
    }
    double dt = std::clamp(f / kSampleRate, 0.0, 0.5);
    // The most harmonics of `f` that stay under the band top.
    int harmonics = f > 0 ? static_cast<int>(std::min(bandTop / f, 4096.0)) : 0;
    double s = 0;
    switch (layer.wave) {
      case Wave::Sine:
        if (layer.fmRatio > 0) {
          // Phase modulation, as its sidebands: sin(c + i sin m) is the sum over every k of
          // J_k(i) sin(c + k m), a partial at |f + k fm| for each. Summed so, every sideband
          // under the band top is the same as the modulation's, and none above it is made.
          double fm = f * layer.fmRatio;
          // sin(c + k m) for k up and down from 0, turned by m each step.
          const double sinC = SinTurns(phase), cosC = SinTurns(phase + 0.25);
          const double sinM = SinTurns(fmPhase), cosM = SinTurns(fmPhase + 0.25);
          for (int way : {1, -1}) {
            double sk = sinC, ck = cosC;
            for (int k = way > 0 ? 0 : 1; k <= sidebands; ++k) {
              if (k > 0) {
                double turned = sk * cosM + way * ck * sinM;
                ck = ck * cosM - way * sk * sinM;
                sk = turned;
              }
              double amp = bessel[k] * (way < 0 && (k & 1) ? -1 : 1);  // J_-k = (-1)^k J_k
              double w = UnderTop(std::fabs(f + way * k * fm), bandTop);
              if (w > 0) s += amp * w * sk;
            }
          }
          fmPhase += fm / kSampleRate;
          if (fmPhase >= 1) fmPhase -= std::floor(fmPhase);
        } else {
          s = SinTurns(phase) * UnderTop(f, bandTop);
        }
        break;
      case Wave::Triangle:
        if (const float* t = tables.Triangle(harmonics)) s = WaveTables::At(t, phase) * UnderTop(f, bandTop);
        break;
      case Wave::Square:
        // A pulse is a saw less the same saw a duty later; centred on zero whatever the duty, so
        // narrow pulses do not push the mix off centre.
        if (const float* t = tables.Saw(harmonics)) {
          double later = phase - layer.duty;
          s = (WaveTables::At(t, later - std::floor(later)) - WaveTables::At(t, phase)) * UnderTop(f, bandTop);
        }
        break;
      case Wave::Saw:
        if (const float* t = tables.Saw(harmonics)) s = WaveTables::At(t, phase) * UnderTop(f, bandTop);
        break;
      case Wave::Noise:
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        s = static_cast<double>(noise) / 2147483648.0 - 1.0;
        break;
    }
    phase += dt;
    if (phase >= 1.0) phase -= std::floor(phase);
    if (layer.filter != FilterType::None) s = svf.Run(layer.filter, s);
    if (layer.drive > 0) s = std::tanh(s * (1.0 + layer.drive)) / std::tanh(1.0 + layer.drive);
    if (tame) s = top[1].Run(FilterType::LowPass, top[0].Run(FilterType::LowPass, s));
    s *= env;
    env += envStep;
    size_t j = at + i;
    if (j >= out.size()) {
      if (!wrap) break;
      j %= out.size();
    }
    out[j] += static_cast<float>(s);
  }
}

float NoteFrequency(const std::string& name) {
  if (name.size() < 2) return -1;
  static const int kSemis[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  char letter = name[0];
  if (letter < 'A' || letter > 'G') return -1;
  int semi = kSemis[letter - 'A'];
  size_t i = 1;
  if (name[i] == '#')
    semi += 1, ++i;
  else if (name[i] == 'b')
    semi -= 1, ++i;
  if (i >= name.size()) return -1;
  int octave = 0;
  for (; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
    octave = octave * 10 + (name[i] - '0');
  }
  int midi = (octave + 1) * 12 + semi;
  return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

size_t SequenceLength(const Sequence& seq, bool loop) {
  size_t steps = 0;
  for (auto& t : seq.tracks) steps = std::max(steps, t.steps.size());
  double stepSec = 60.0 / seq.bpm / seq.stepsPerBeat;
  float tail = 0;
  if (!loop)
    for (auto& t : seq.tracks)
      for (auto& l : t.instrument)
        tail = std::max(tail, std::max(l.env.release, kMinRelease) + (l.length > 0 ? l.length : 0.f));
  return static_cast<size_t>((steps * stepSec + tail) * kSampleRate);
}

void RenderSequenceSteps(const Sequence& seq, bool loop, size_t track, size_t from, size_t to, std::vector<float>& out,
                         float bandTop) {
  const Track& t = seq.tracks[track];
  const double stepSec = 60.0 / seq.bpm / seq.stepsPerBeat;
  const size_t n = t.steps.size();
  for (size_t i = from; i < std::min(to, n); ++i) {
    const std::string& tok = t.steps[i];
    if (tok == "-" || tok == ".") continue;
    float f = tok == "x" ? 1.f : NoteFrequency(tok);
    size_t held = 1;
    while (held < n && t.steps[(i + held) % n] == "-") ++held;
    double noteSec = held * stepSec;
    size_t at = static_cast<size_t>(i * stepSec * kSampleRate);
    for (const Layer& l : t.instrument) {
      Layer copy = l;
      copy.gain *= t.gain;
      double len = copy.length > 0 ? copy.length : noteSec + std::max(copy.env.release, kMinRelease);
      float scale = copy.absolute ? 1.f : f;
      RenderLayer(copy, scale, static_cast<float>(len), out, at + static_cast<size_t>(copy.start * kSampleRate), loop,
                  bandTop);
    }
  }
}

std::vector<float> RenderSequence(const Sequence& seq, bool loop, int onlyTrack, float bandTop) {
  std::vector<float> out(SequenceLength(seq, loop), 0.f);
  for (size_t ti = 0; ti < seq.tracks.size(); ++ti) {
    if (onlyTrack >= 0 && static_cast<size_t>(onlyTrack) != ti) continue;
    RenderSequenceSteps(seq, loop, ti, 0, seq.tracks[ti].steps.size(), out, bandTop);
  }
  if (!loop && onlyTrack < 0)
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
