// Recording a run as it is played, and playing a recording back. The run loop (app/runner.cpp)
// drives both: a recorder is told each frame's end, a player is asked for each frame's step
// before the frame runs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "replay/recording.h"

namespace br {

class Engine;
class InputSystem;
class RenderSystem;

/// Keeps every sample that leaves the input system, and the built-in player's figures, and
/// writes them frame by frame.
class Recorder {
 public:
  /// Opens the file and writes the header. Subscribes to `input` (so it must outlive the engine's
  /// input system: the run keeps it beside the engine). False with `error` when the file cannot
  /// be made.
  bool Start(const std::string& path, const RecordingHeader& header, InputSystem& input, std::string& error);
  /// The built-in player set this report figure: kept with the frame.
  void NoteFigure(std::string_view key);
  /// The frame that just ran: written with what it held. `frame` is the engine's frame count.
  void EndFrame(uint64_t frame, double step);
  ~Recorder();
  /// Closes the file with its closing mark.
  void Close();
  /// The writer failed (full disk): the frames after it are lost. Told once at the end of the run.
  bool Failed() const { return writer_.Failed(); }
  const std::string& Error() const { return writer_.Error(); }
  const std::string& Path() const { return writer_.Path(); }
  uint64_t Size() const { return writer_.Size(); }

 private:
  RecordingWriter writer_;
  InputSystem* input_ = nullptr;
  RecordedFrame frame_;
  ViewNote noted_;  // the view as last written down
  bool on_ = false;
};

/// Plays a recording: feeds each frame's samples before it runs and gives its recorded step, puts
/// back the recorded figures at the frame's end, and follows recorded view changes.
class Player {
 public:
  explicit Player(Recording recording) : rec_(std::move(recording)) {}
  ~Player();
  const Recording& Rec() const { return rec_; }
  /// The last recorded frame number (0 for a recording with no frame).
  uint64_t LastFrame() const { return rec_.frames.empty() ? 0 : rec_.frames.back().frame; }
  /// Turns off the devices, follows the stream for view changes, adds the system that puts back
  /// figures, and sets the figures recorded before the first frame.
  void Attach(Engine& engine, InputSystem& input, RenderSystem* render);
  /// Before running frame `frame` (the engine's frame count plus one): feeds its samples and
  /// returns its step.
  double BeginFrame(uint64_t frame);
  /// The recorded figures of the frame that is ending (called by the player's engine system).
  void EndFrame(uint64_t frame);

 private:
  void FollowView(const InputSample& sample);
  Recording rec_;
  InputSystem* input_ = nullptr;
  RenderSystem* render_ = nullptr;
  size_t next_ = 0;  // index of the next frame record to play
  const RecordedFrame* current_ = nullptr;
  size_t viewAt_ = 0;  // entries of the current frame looked through for view notes
  double step_ = 0;
};

}  // namespace br
