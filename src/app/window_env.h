// What a window's start asks of the desktop's own libraries, told them through the environment.
#pragma once

namespace br {

/// Sets, where the player's environment does not already, what spares the window's start work
/// that can only be wasted: where the X library keeps its parsed compose table, and that there is
/// no session bus to look for when none can be found or started. Call it before the video layer
/// is loaded and while the program has one thread (the environment is not safe to change after).
void PrepareWindowEnvironment();

}  // namespace br
