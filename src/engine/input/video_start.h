// Opening SDL's video layer (the connection to the display server, with its event queue) ahead of
// the window, on a thread of its own: the layer's start is mostly waiting for the server's
// answers, some dozens of them, and a window's start loads its scene and makes its first
// picture's rasters meanwhile. Every other SDL call waits for the start to be over.
#pragma once

#include <string>

namespace br {

/// Sets the hints the window needs and begins opening the video layer on a worker thread, then
/// returns at once. Main thread, before any other SDL video or event call of the run. Where the
/// layer must be opened on the main thread (any platform but Linux), it is opened by
/// `AwaitVideoStart` instead.
void BeginVideoStart();

/// Waits for the start `BeginVideoStart` began, or sets the hints and opens the video layer now
/// when none was begun, and hands the open layer to the caller, who closes it (`SDL_QuitSubSystem(SDL_INIT_VIDEO)`).
/// \returns SDL's error when the layer could not be opened, else empty. Main thread.
std::string AwaitVideoStart();

/// Waits for a start nobody awaited and closes what it opened (a run ended before its window).
void AbandonVideoStart();

/// A start begun by `BeginVideoStart` is under way (not awaited yet). Main thread.
bool VideoStarting();

/// Whether SDL's video and event calls may be made: the layer is open and no start of it is
/// under way on the worker. Main thread.
bool VideoReady();

}  // namespace br
