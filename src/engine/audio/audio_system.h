// The audio engine behind platform/audio.h: resolves events, switches, states and parameters
// against the sound bank and drives the mixer from the SDL audio callback, or, headless, from the
// frame loop at the frame rate (so a headless run's WAV is exact and repeatable).
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/audio/bank.h"
#include "engine/audio/mixer.h"
#include "engine/core/engine.h"
#include "engine/core/output_file.h"

namespace br {

/// One event the game posted, as tests read it.
struct PostedEvent {
  std::string name;
  uint64_t emitterId = 0;  ///< 0: the global emitter
  std::string emitterName;
  Ref<SceneObject> emitter;
  double gameTime = 0;
  bool known = true;  ///< false: the bank has no such event
};

/// Writes 16-bit stereo PCM WAV files, whole or not at all: the file appears under its name only
/// when it was written to the end. A failure is kept as an output failure of the run.
class WavWriter {
 public:
  ~WavWriter();
  bool Open(const std::string& path);
  void Write(const float* interleaved, size_t frames);
  /// Fills in the sizes and puts the file in place; safe to call twice.
  void Close();
  bool IsOpen() const { return out_.IsOpen(); }

 private:
  OutputFile out_;
  uint64_t frames_ = 0;
  bool reported_ = false;
  void Report();
};

class AudioSystem : public EngineSystem {
 public:
  struct Options {
    std::string bankPath;  ///< assets/audio/soundbank.json
    bool device = false;   ///< play through the sound card; otherwise render silently per frame
    std::string wavPath;   ///< also write the mix here (--audio-out)
    /// When the bank's samples are made. Its names are there at once in every case, so scene
    /// data is checked against them while the samples are still being made.
    enum class Samples {
      AtLoad,          ///< before the constructor returns
      BeforeFirstMix,  ///< on a worker, and the first mix waits for them: the mix is the same as
                       ///< with `AtLoad`, sound for sound (a headless run)
      WhenReady,       ///< on a worker; until they are in the mix is silent, and what was posted
                       ///< plays when they come or, a one-shot effect too late to go with what
                       ///< made it, not at all (`Mixer::kLateSeconds`; a window's start)
    };
    Samples samples = Samples::AtLoad;
  };
  /// Loads the bank (throws DataError on a bad one) and opens the output.
  explicit AudioSystem(Options options);
  ~AudioSystem() override;

  /// What `Audio::Post` and friends do (platform/audio.h).
  void Post(std::string_view event, SceneObject* emitter);
  void SetSwitch(std::string_view group, std::string_view value, SceneObject* emitter);
  void SetState(std::string_view group, std::string_view value);
  void SetParameter(std::string_view name, float value);

  /// The loaded bank, shared with the mixer (its samples only once `SamplesReady`).
  const audio::SoundBank& Bank() const { return *bank_; }
  /// Blocks until the bank's samples are in; throws DataError when they could not be made (a
  /// bank file whose sound renders to nothing).
  void WaitForSamples() const;
  /// True when the bank defines this event (known before its samples are).
  bool HasEvent(std::string_view name) const { return bank_->events.count(name) > 0; }
  /// Logs "Audio: unknown <kind> "<name>"" the first time a name is met; later meetings are quiet.
  void ReportUnknown(std::string_view kind, std::string_view name);

  // ---- What tests read ---------------------------------------------------------------------
  /// Events posted since start or the last clear, oldest first.
  const std::vector<PostedEvent>& Posted() const { return posted_; }
  void ClearPosted() { posted_.clear(); }
  /// The value of a state group ("" before any is set).
  std::string State(std::string_view group) const;
  /// The switch value on an emitter ("" when never set).
  std::string Switch(std::string_view group, const SceneObject* emitter) const;
  /// The current value of a real-time parameter (its bank default until set).
  float Parameter(std::string_view name) const;
  /// Headless: keeps every rendered frame from now on, for `TakeCapture`.
  void StartCapture();
  /// The frames rendered since `StartCapture` (interleaved L R at 48 kHz); capturing continues.
  std::vector<float> TakeCapture();
  /// Voices playing after the last mix.
  int PlayingVoices() const { return mixer_->PlayingVoices(); }
  /// Frames the limiter had to turn down so far.
  uint64_t LimitedFrames() const { return mixer_->LimitedSamples(); }

  // ---- Frame hooks ----------------------------------------------------------------------------
  void AfterFrameEnd(float dt) override;
  void ObjectDestroyed(SceneObject& obj) override;
  void Quit() override;

 private:
  static void Callback(void* self, unsigned char* stream, int len);
  void PlaySound(int sound, uint64_t emitterId, float pan);
  void CloseOutput();
  void OpenDevice();

  Options options_;
  std::shared_ptr<const audio::SoundBank> bank_;
  std::unique_ptr<audio::Mixer> mixer_;
  std::vector<PostedEvent> posted_;
  std::set<std::string, std::less<>> unknown_;
  std::unordered_map<uint64_t, std::vector<int>> switches_;  // emitter -> value per switch group
  std::vector<int> states_;
  std::vector<float> params_;
  uint32_t rng_ = 0x2545F491u;

  uint32_t device_ = 0;  // SDL device id; 0 renders from the frame loop
  bool deviceTried_ = false;
  int framesBeforeDevice_ = 0;
  double owed_ = 0;      // headless: frames of audio due but not yet rendered
  std::vector<float> block_;
  WavWriter wav_;
  std::mutex teeMutex_;  // device output copied for the WAV file
  std::vector<float> tee_;
  bool capturing_ = false;
  std::vector<float> capture_;
  bool closed_ = false;
  bool failureLogged_ = false;
  bool samplesWaited_ = false;
};

}  // namespace br
