// The audio engine as the game sees it: named events posted on emitter objects, switches set on
// emitters, global states and global real-time parameters. What each name does lives in the sound
// bank (assets/audio/soundbank.json); unknown names are logged once and otherwise ignored.
//
// Thread safety: main loop only (the mix runs on the sound device's own thread, inside the engine).
#pragma once

#include <string>
#include <string_view>

#include "platform/schema.h"

namespace br {

class SceneObject;

/// Calls into the audio engine. All of them are cheap, never throw and never block on the mixer.
class Audio {
 public:
  /// Runs the bank's actions for `event` (play, stop on the emitter or everywhere, stop all).
  /// `emitter` places the sound and owns its switches; null posts on the global emitter.
  static void Post(std::string_view event, SceneObject* emitter);
  /// Sets switch `group` to `value` on one emitter; later posts on it pick their sound by it.
  static void SetSwitch(std::string_view group, std::string_view value, SceneObject* emitter);
  /// Sets the global state `group` to `value`; sounds chosen by state follow it from then on.
  static void SetState(std::string_view group, std::string_view value);
  /// Sets a global real-time parameter; playing sounds bound to it follow its curves at once.
  static void SetParameter(std::string_view name, float value);
};

/// An event configured in scene data, by name (`"collision_sound": "Ball_Collision"`).
struct AudioEvent {
  /// The event name the scene data gave; empty posts nothing.
  std::string name;
  /// Posts the configured event on `emitter`.
  void Post(SceneObject* emitter) const;
  /// True when scene data named an event.
  bool IsSet() const { return !name.empty(); }
};

/// Scene data gives an audio event as its name, a text.
template <>
struct FieldTraits<AudioEvent> {
  /// Reads the name; a name the bank does not know is logged once (when a bank is loaded).
  static void Load(const DataNode& n, AudioEvent& v);
  /// Names need no re-pointing in template copies.
  static void Remap(AudioEvent&, const RefRemap&) {}
};

}  // namespace br
