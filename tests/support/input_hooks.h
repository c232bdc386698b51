// Input for tests, through the same path a player's input takes: touches and presses queued into
// the input system (they take effect in the next frame's input phase), widget presses by object
// path, typing, and reading back what was drawn.
#pragma once

#include <string>

#include "platform/input.h"
#include "platform/math.h"
#include "support/scene_fixture.h"

namespace br::test {

/// A world point as a screen point of the main camera.
Vec2 WorldToScreen(Vec2 world);

/// Queues one pointer step (id -1 is the mouse); runs no frame.
void InjectTouch(long long id, TouchPhase phase, Vec2 screen);

/// Presses and releases at a screen point: down, one frame, up, one frame.
void PressAt(TestScene& scene, Vec2 screen, long long id = -1);
/// The same at a world point of the main camera.
void PressAtWorld(TestScene& scene, Vec2 world, long long id = -1);
/// Presses the centre of the object's UiRect; false when there is no such object or rectangle.
bool PressWidget(TestScene& scene, const std::string& path);
/// Presses at `from`, drags in `steps` frames to `to` (screen points), then releases there.
void Drag(TestScene& scene, Vec2 from, Vec2 to, int steps, long long id = -1);

/// Types text (one frame), as the platform's text input would deliver it.
void TypeText(TestScene& scene, const std::string& utf8);
/// Presses and releases a key by name ("enter", "backspace", "escape"), one frame each.
void PressKey(TestScene& scene, const std::string& name);

/// A key goes down or up in the input stream (a held key until it is let go); runs no frame.
void SetKey(const std::string& name, bool down);

/// A gamepad sample into the input stream, as a plugged-in pad would send it: "Added", then
/// controls by name ("buttonSouth", "dpad/down", "leftStick/x") with their value; runs no frame.
void PlugPad(int device = 1);
void SetPad(const std::string& control, float value, int device = 1);
/// Presses and releases a pad button, one frame each.
void PressPad(TestScene& scene, const std::string& button, int device = 1);

/// Headless: makes the run draw into the off-screen surface, of this output size.
void DrawOffscreen(int width = 1080, int height = 1920);
/// Writes the last drawn frame (the view only) as a PNG; false on failure.
bool Screenshot(const std::string& path);

}  // namespace br::test
