/*
 * Lets tests check sound by the events posted and by measuring the mix. AudioOf finds the audio
 * system for the other scene helpers, and Capture runs the scene while recording and returns a
 * Mix. Its samples are interleaved stereo, two floats to a frame.
 */
#include "support/audio_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace br::test {

AudioSystem& AudioOf(TestScene& scene) {
  auto* a = scene.engine().System<AudioSystem>();
  if (!a) throw std::logic_error("this scene has no audio system");
  return *a;
}

std::vector<std::string> PostedNames(TestScene& scene) {
  std::vector<std::string> out;
  for (auto& p : AudioOf(scene).Posted()) out.push_back(p.name);
  return out;
}

int PostCount(TestScene& scene, const std::string& event, const SceneObject* emitter) {
  // A null emitter counts the event from any object.
  int n = 0;
  for (auto& p : AudioOf(scene).Posted())
    if (p.name == event && (!emitter || p.emitterId == emitter->Id())) ++n;
  return n;
}

Mix Mix::Slice(double from, double to) const {
  // Negative times are raised to 0 before the cast, which would be undefined for them, and late
  // ones stop at the end. A reversed range gives an empty Mix.
  size_t a = std::min(Frames(), static_cast<size_t>(std::max(0.0, from) * audio::kSampleRate));
  size_t b = std::min(Frames(), static_cast<size_t>(std::max(0.0, to) * audio::kSampleRate));
  Mix m;
  if (b > a) m.samples.assign(samples.begin() + 2 * a, samples.begin() + 2 * b);
  return m;
}

double Mix::Rms() const {
  if (samples.empty()) return 0;
  double s = 0;
  for (float x : samples) s += static_cast<double>(x) * x;
  return std::sqrt(s / static_cast<double>(samples.size()));
}

double Mix::Peak() const {
  double p = 0;
  for (float x : samples) p = std::max(p, static_cast<double>(std::abs(x)));
  return p;
}

double Mix::ZeroCrossingRate() const {
  // Counted over the audible span only: a one-shot played faster is also shorter, so over a fixed
  // window its crossings would not change with pitch.
  size_t n = Frames();
  std::vector<float> mid(n);
  float peak = 0;
  for (size_t i = 0; i < n; ++i) {
    // The channels are summed without halving, as the tests below depend only on sign and on size
    // relative to the peak.
    mid[i] = samples[2 * i] + samples[2 * i + 1];
    peak = std::max(peak, std::abs(mid[i]));
  }
  if (peak == 0) return 0;
  size_t first = 0, last = n;
  while (first < n && std::abs(mid[first]) < 0.01f * peak) ++first;
  while (last > first && std::abs(mid[last - 1]) < 0.01f * peak) --last;
  if (last - first < 2) return 0;
  int crossings = 0;
  for (size_t i = first + 1; i < last; ++i)
    if ((mid[i] >= 0) != (mid[i - 1] >= 0)) ++crossings;
  // Crossings per second, not hertz: a steady 440 Hz sine crosses twice a cycle and gives about
  // 880.
  return crossings * static_cast<double>(audio::kSampleRate) / static_cast<double>(last - first);
}

Mix Capture(TestScene& scene, double seconds) {
  AudioSystem& a = AudioOf(scene);
  a.StartCapture();
  scene.Seconds(seconds);
  return Mix{a.TakeCapture()};
}

}  // namespace br::test
