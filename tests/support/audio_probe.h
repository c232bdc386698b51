// Reading the audio engine in tests: what the game posted, and measurements of the rendered mix
// (the headless output renders at the frame rate, so a capture is exactly what a player hears).
#pragma once

#include <string>
#include <vector>

#include "engine/audio/audio_system.h"
#include "support/scene_fixture.h"

namespace br::test {

/// The scene's audio system (fails the test when there is none).
AudioSystem& AudioOf(TestScene& scene);
/// Names of the events posted so far, oldest first.
std::vector<std::string> PostedNames(TestScene& scene);
/// How often `event` was posted (on `emitter` only, when one is given).
int PostCount(TestScene& scene, const std::string& event, const SceneObject* emitter = nullptr);

/// A stretch of rendered stereo audio (interleaved L R at 48 kHz).
struct Mix {
  std::vector<float> samples;
  size_t Frames() const { return samples.size() / 2; }
  /// The part between two times in seconds from the start of the capture.
  Mix Slice(double from, double to) const;
  /// Root mean square over both channels.
  double Rms() const;
  /// Largest absolute sample.
  double Peak() const;
  /// Sign changes per second of the mid (L+R) signal over its audible span: follows pitch for a
  /// given sound.
  double ZeroCrossingRate() const;
};

/// Renders `seconds` of frames and returns what was mixed during them.
Mix Capture(TestScene& scene, double seconds);

}  // namespace br::test
