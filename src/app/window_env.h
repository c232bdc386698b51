// What a window's start asks of the desktop's own libraries, told them through the environment.
#pragma once

namespace br {

/// Sets, where the player's environment does not already, what spares the window's start work
/// that can only be wasted: where the X library keeps its parsed compose table, and that there is
/// no session bus to look for when none can be found or started. Call it before the video layer
/// is loaded and while the program has one thread (the environment is not safe to change after).
void PrepareWindowEnvironment();

/// Once the window is open: should the connection to its X display be lost (the server ended, or
/// the connection broke), `lost` is called and the process ends at once with exit status 1. The X
/// library's own ending would run the program's exit handlers, among them a video shutdown that
/// waits on the dead connection for ever, spinning. `lost` must not return to the X library by any
/// other way (it says so and lets the logs go). Nothing where the window is not on X.
void EndRunIfDisplayLost(void (*lost)());

}  // namespace br
