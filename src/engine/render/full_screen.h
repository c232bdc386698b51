// Full screen on a desktop: whether the window system itself keeps a window over the whole
// display (its own full-screen state, which its window manager lays out and gives back), or
// nobody would answer the request and the window has to cover the display by itself.
#pragma once

struct SDL_Window;

namespace br {

/// True when asking the window system for full screen is answered: every desktop but an X server
/// without a window manager that takes full-screen requests (a bare virtual display), where the
/// request would leave the window where it was while the picture took the display's size.
bool WindowSystemTakesFullScreen(SDL_Window* window);

}  // namespace br
