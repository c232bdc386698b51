// What the synthesiser and the mixer make of the bank: every sound fades in and out instead of
// starting or stopping in one sample, holds no partial above the band top at the fastest the game
// plays it, and the mixer starts, stops and takes voices without a step.
#include "engine/audio/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/audio/bank.h"
#include "engine/audio/mixer.h"
#include "support/scene_fixture.h"

namespace br::test {
namespace {

using audio::kSampleRate;

void Fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j |= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> step = std::polar(1.0, -2 * std::numbers::pi / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> w = 1;
      for (size_t k = 0; k < len / 2; ++k, w *= step) {
        std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The share of a sound's energy above `hz`, from spectra of Hann-weighted blocks.
double ShareAbove(const std::vector<float>& x, double hz) {
  constexpr size_t kBlock = 4096;
  std::vector<float> padded = x;
  padded.resize(std::max(kBlock, (x.size() + kBlock - 1) / kBlock * kBlock), 0.f);
  const size_t from = static_cast<size_t>(hz * kBlock / kSampleRate);
  double above = 0, all = 0;
  for (size_t start = 0; start + kBlock <= padded.size(); start += kBlock / 2) {
    std::vector<std::complex<double>> a(kBlock);
    for (size_t k = 0; k < kBlock; ++k)
      a[k] = padded[start + k] * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(k) / kBlock));
    Fft(a);
    for (size_t b = 1; b < kBlock / 2; ++b) {
      double p = std::norm(a[b]);
      all += p;
      if (b >= from) above += p;
    }
  }
  return all > 0 ? above / all : 0;
}

float Peak(const std::vector<float>& x, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < std::min(to, x.size()); ++i) p = std::max(p, std::abs(x[i]));
  return p;
}

// The fastest the mixer plays a sound: its pitch curve's highest point, its random pitch on top.
float Fastest(const audio::Sound& s) {
  float fastest = 1;
  if (s.pitch.param >= 0) {
    fastest = 0;
    for (auto& point : s.pitch.curve.points) fastest = std::max(fastest, point.second);
  }
  return fastest * (1 + s.pitchRandom);
}

TEST(Synth, EverySoundOfTheBankFadesInAndOutAndHoldsNothingAboveItsBandTop) {
  auto bank = audio::LoadSoundBank(ProjectRoot() + "/assets/audio/soundbank.json");
  const size_t ms = kSampleRate / 1000;
  for (const audio::Sound& s : bank->sounds) {
    SCOPED_TRACE(s.name);
    const std::vector<float>& x = s.samples;
    ASSERT_GT(x.size(), 20 * ms);
    const float peak = Peak(x, 0, x.size());
    ASSERT_GT(peak, 0.05f);
    if (!s.loop) {
      // It starts and ends at silence, and takes more than a millisecond to rise to half its peak
      // and to fall from it: a step, or a ramp of a few samples, is heard as a click.
      EXPECT_LE(std::abs(x.front()), 1e-3f * peak);
      EXPECT_LE(std::abs(x.back()), 1e-3f * peak);
      EXPECT_LE(Peak(x, 0, ms), 0.5f * peak) << "rises to " << Peak(x, 0, ms) / peak << " of its peak in 1 ms";
      EXPECT_LE(Peak(x, x.size() - ms, x.size()), 0.5f * peak)
          << "falls from " << Peak(x, x.size() - ms, x.size()) / peak << " of its peak in its last 1 ms";
    }
    // Played at its fastest, nothing of it may reach past the band top: what would is not made.
    // (Noise is only filtered at the top, so a little of it lies just above.)
    const double top = audio::BandTopFor(Fastest(s));
    EXPECT_LE(ShareAbove(x, top), 1e-3) << "energy above " << top << " Hz";
  }
}

// Phase modulation is made as its sidebands: where all of them lie under the band top, the sum is
// the modulation itself, sample for sample; a lower top leaves out those above it and no more.
TEST(Synth, PhaseModulationIsItsSidebandsUnderTheTop) {
  audio::Layer fm;
  fm.wave = audio::Wave::Sine;
  fm.freq = {{0.f, 300.f}};
  fm.fmRatio = 2.5f;
  fm.fmIndex = 2.f;
  fm.env = {audio::kMinAttack, 1.f, 1.f, audio::kMinRelease};
  const float seconds = 0.5f;
  std::vector<float> wide(static_cast<size_t>(seconds * kSampleRate), 0.f), narrow = wide;
  audio::RenderLayer(fm, 1.f, seconds, wide, 0, false, 20000);
  audio::RenderLayer(fm, 1.f, seconds, narrow, 0, false, 2000);
  double worst = 0;
  for (size_t i = 2000; i < wide.size() - 2000; ++i) {
    double t = static_cast<double>(i) / kSampleRate;
    double pm = std::sin(2 * std::numbers::pi * 300 * t + 2 * std::sin(2 * std::numbers::pi * 750 * t));
    worst = std::max(worst, std::abs(wide[i] - pm));
  }
  EXPECT_LT(worst, 1e-3);
  // Under 2 kHz: the carrier and the sidebands at 450, 1050, 1800 and 1950 Hz; from 2.55 kHz on,
  // nearly 2 % of the sound.
  EXPECT_GT(ShareAbove(wide, 2200), 0.01);
  EXPECT_LT(ShareAbove(narrow, 2200), 1e-4);
  EXPECT_GT(ShareAbove(narrow, 1500), 0.05) << "the 1800 Hz sideband, under the top, stays";
}

// The mixer's own edges: a loop that starts at its loop point (mid-sound), a stop asked with no
// fade at all, and the oldest voice taken to make room for a new one all come and go over a few
// milliseconds, so the mix never jumps further between two samples than its tones do.
TEST(Synth, TheMixerStartsStopsAndTakesVoicesWithoutAStep) {
  auto bank = audio::ParseSoundBank(R"({
    "sounds": {
      "hum": {"duration": 0.51, "loop": true, "layers": [{"wave": "sine", "freq": 440,
              "env": {"attack": 0, "decay": 1, "sustain": 1, "release": 0}}]},
      "tone": {"duration": 2, "layers": [{"wave": "sine", "freq": 440,
              "env": {"attack": 0.01, "decay": 1, "sustain": 1, "release": 0.05}}]}
    },
    "events": {}
  })", "test-bank.json");
  const int hum = bank->FindSound("hum"), tone = bank->FindSound("tone");
  audio::Mixer mixer(bank);
  std::vector<float> all, block(2 * 1024);
  auto render = [&](int blocks) {
    for (int b = 0; b < blocks; ++b) {
      mixer.Render(block.data(), block.size() / 2);
      all.insert(all.end(), block.begin(), block.end());
    }
  };
  auto push = [&](audio::Command::Type type, int sound, float value, uint64_t emitter = 1) {
    audio::Command c;
    c.type = type;
    c.sound = sound;
    c.value = value;
    c.emitter = emitter;
    mixer.Push(c);
  };
  // The loop's first sample is the middle of its sound.
  ASSERT_GT(std::abs(bank->sounds[hum].samples.front()), 0.1f);
  push(audio::Command::Type::Play, hum, 0);
  render(8);
  push(audio::Command::Type::Stop, hum, 0);  // no fade asked for
  render(4);
  // Every voice taken by a long tone, one more asked for: the oldest makes room.
  for (int i = 0; i < audio::Mixer::kMaxVoices; ++i) {
    push(audio::Command::Type::Play, tone, 0, 10 + i);
    render(1);
  }
  render(8);
  push(audio::Command::Type::Play, hum, 0);
  render(8);

  float level = 0, step = 0;
  for (size_t i = 0; i < all.size(); i += 2) {
    level = std::max(level, std::abs(all[i]));
    float before = i >= 2 ? all[i - 2] : 0.f;
    step = std::max(step, std::abs(all[i] - before));
  }
  ASSERT_GT(level, 0.05f);
  // A 440 Hz tone moves at most 2 pi 440 / 48000 of its level between two samples.
  const float toneStep = static_cast<float>(2 * std::numbers::pi * 440 / kSampleRate);
  EXPECT_LE(step, 1.5f * toneStep * level) << "the mix jumped " << step << " at a level of " << level;
  EXPECT_LE(mixer.LargestEdgeStep().size, 0.01f * level);
}

}  // namespace
}  // namespace br::test
