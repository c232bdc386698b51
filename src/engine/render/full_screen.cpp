#include "engine/render/full_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <vector>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xatom.h>
#endif

namespace br {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// The few X library calls the check needs, from the library SDL has loaded already: linking it
// would load it into every run, headless ones included.
struct XCalls {
  void* lib = nullptr;
  decltype(&XInternAtom) internAtom = nullptr;
  decltype(&XGetWindowProperty) getProperty = nullptr;
  decltype(&XFree) free = nullptr;
  decltype(&XSync) sync = nullptr;
  decltype(&XSetErrorHandler) setErrorHandler = nullptr;
  decltype(&XDefaultRootWindow) rootWindow = nullptr;

  XCalls() {
    lib = SDL_LoadObject("libX11.so.6");
    if (!lib) return;
    internAtom = reinterpret_cast<decltype(internAtom)>(SDL_LoadFunction(lib, "XInternAtom"));
    getProperty = reinterpret_cast<decltype(getProperty)>(SDL_LoadFunction(lib, "XGetWindowProperty"));
    free = reinterpret_cast<decltype(free)>(SDL_LoadFunction(lib, "XFree"));
    sync = reinterpret_cast<decltype(sync)>(SDL_LoadFunction(lib, "XSync"));
    setErrorHandler = reinterpret_cast<decltype(setErrorHandler)>(SDL_LoadFunction(lib, "XSetErrorHandler"));
    rootWindow = reinterpret_cast<decltype(rootWindow)>(SDL_LoadFunction(lib, "XDefaultRootWindow"));
  }
  ~XCalls() {
    if (lib) SDL_UnloadObject(lib);
  }
  XCalls(const XCalls&) = delete;
  XCalls& operator=(const XCalls&) = delete;
  bool Usable() const { return internAtom && getProperty && free && sync && setErrorHandler && rootWindow; }
};

bool g_xFailed = false;
int NoteXError(Display*, XErrorEvent*) {
  g_xFailed = true;
  return 0;
}

// The 32-bit items of a window's property of type `type`; none when it has no such property or
// the window is gone (a window manager that has quit leaves its check window's id behind).
std::vector<unsigned long> Property(const XCalls& x, Display* d, Window w, Atom name, Atom type) {
  std::vector<unsigned long> out;
  if (name == None) return out;
  g_xFailed = false;
  auto previous = x.setErrorHandler(NoteXError);
  Atom got = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  int status = x.getProperty(d, w, name, 0, 1024, False, type, &got, &format, &count, &after, &data);
  x.sync(d, False);
  x.setErrorHandler(previous);
  if (status == Success && !g_xFailed && got == type && format == 32 && data) {
    auto* items = reinterpret_cast<unsigned long*>(data);  // format 32 comes as longs
    out.assign(items, items + count);
  }
  if (data) x.free(data);
  return out;
}

// A window manager is running (its check window names itself, as the desktop conventions ask)
// and says it takes full-screen requests.
bool ManagerTakesFullScreen(Display* d) {
  XCalls x;
  if (!x.Usable()) return true;  // no way to tell: ask, as anywhere else
  Window root = x.rootWindow(d);
  Atom check = x.internAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  std::vector<unsigned long> manager = Property(x, d, root, check, XA_WINDOW);
  if (manager.size() != 1) return false;
  std::vector<unsigned long> self = Property(x, d, static_cast<Window>(manager[0]), check, XA_WINDOW);
  if (self.size() != 1 || self[0] != manager[0]) return false;
  Atom fullScreen = x.internAtom(d, "_NET_WM_STATE_FULLSCREEN", True);
  for (unsigned long a : Property(x, d, root, x.internAtom(d, "_NET_SUPPORTED", True), XA_ATOM))
    if (fullScreen != None && a == fullScreen) return true;
  return false;
}

}  // namespace
#endif

bool WindowSystemTakesFullScreen(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
    return ManagerTakesFullScreen(info.info.x11.display);
#endif
  (void)window;
  return true;
}

}  // namespace br
