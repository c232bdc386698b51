// The player's controls over a replay shown in a window: pause and resume, one frame at a time
// while paused, and 1×, 4× or as fast as the machine goes, with a small sign of the state in a
// corner of the view. They change only how fast the recorded frames pass on the wall clock: every
// recorded frame still runs, with its recorded step, so the run ends as it was recorded.
#pragma once

#include <cstdint>
#include <string>

#include "engine/input/input_sample.h"

namespace br {

class Engine;
class InputSystem;
class RenderSystem;

class ReplayControls {
 public:
  enum class Speed { Normal, Fast, Fastest };  ///< 1×, 4×, no waiting at all

  /// Takes the window's devices away from the game (`InputSystem::DivertDevices`) and draws the
  /// sign over everything else.
  ReplayControls(Engine& engine, InputSystem& input, RenderSystem& render);
  ~ReplayControls();
  ReplayControls(const ReplayControls&) = delete;
  ReplayControls& operator=(const ReplayControls&) = delete;

  /// One sample of the player's devices. Space pauses and resumes; the right arrow or the period
  /// runs one frame while paused; 1, 4 and 0 (top row or keypad) play at 1×, 4× and full speed.
  /// Nothing reaches the game, and the window keeps the replay's size (full screen or a resize
  /// would change the view that the recorded touches are points of).
  void Take(const InputSample& sample);

  /// Before each recorded frame: while paused, reads the keys and keeps the sign up until the
  /// player resumes, asks for one frame or closes the window. False when the run is to end.
  bool WaitWhilePaused();
  /// How long on the wall clock a recorded frame of `step` seconds should take (0: no wait).
  double WallSecondsFor(double step) const;

  bool Paused() const { return paused_; }
  Speed CurrentSpeed() const { return speed_; }
  /// What the sign says ("paused", "1×", "4×", "max"), then the frame number.
  std::string SignText() const;

 private:
  void Draw(class Canvas& c);
  Engine& engine_;
  InputSystem& input_;
  RenderSystem& render_;
  bool paused_ = false;
  int stepsAsked_ = 0;
  bool redraw_ = false;
  Speed speed_ = Speed::Normal;
};

}  // namespace br
