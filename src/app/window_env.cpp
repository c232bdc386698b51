#include "app/window_env.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#if defined(__linux__)
#include <unistd.h>
#endif
#if defined(__linux__) && !defined(__ANDROID__) && !defined(__EMSCRIPTEN__) && __has_include(<X11/Xlib.h>)
#include <X11/Xlib.h>
#include <dlfcn.h>
#define BR_WATCH_X_DISPLAY 1
#endif

#include "engine/core/disk_cache.h"

namespace br {

namespace fs = std::filesystem;

namespace {

#if defined(__linux__)
bool Unset(const char* name) {
  const char* v = std::getenv(name);
  return !v || !*v;
}

// Whether `program` can be run by name: in the folder the bus library looks in first, or on PATH.
bool Runnable(const std::string& program) {
  if (access(("/usr/bin/" + program).c_str(), X_OK) == 0) return true;
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (size_t start = 0; start <= dirs.size();) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string dir = dirs.substr(start, end - start);
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}
#endif

#if defined(BR_WATCH_X_DISPLAY)
void (*g_displayLost)() = nullptr;

int DisplayLost(Display*) {
  if (g_displayLost) g_displayLost();
  _exit(1);
}
#endif

}  // namespace

void PrepareWindowEnvironment() {
#if defined(__linux__)
  // Opening the window, the X library reads the compose table of the player's locale (for a
  // UTF-8 one half a megabyte of text, some twenty milliseconds of a start) and keeps a parsed
  // copy only in a cache folder that exists: ~/.compose-cache, unless XCOMPOSECACHE names
  // another. The game offers one in its own cache. (The library ignores it when run as root.)
  if (Unset("XCOMPOSECACHE")) {
    if (std::string dir = CacheDir(); !dir.empty()) {
      std::error_code ec;
      fs::path compose = fs::path(dir) / "compose";
      fs::create_directories(compose, ec);
      if (fs::is_directory(compose, ec)) setenv("XCOMPOSECACHE", compose.c_str(), 0);
    }
  }
  // The video layer asks for the session bus. With none in the environment or at its usual place,
  // the bus library's last resort forks the program to run dbus-launch and start one; where there
  // is no dbus-launch that fork can only fail, and costs the start several milliseconds. The
  // address "disabled:" says at once that there is no bus, which is how that attempt ends.
  if (Unset("DBUS_SESSION_BUS_ADDRESS")) {
    std::error_code ec;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    bool userBus = runtime && *runtime && fs::exists(fs::path(runtime) / "bus", ec);
    if (!userBus && !Runnable("dbus-launch")) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  }
#endif
}

void EndRunIfDisplayLost(void (*lost)()) {
#if defined(BR_WATCH_X_DISPLAY)
  // The X library the video layer loaded, if it did (a window on another kind of display leaves
  // it unloaded): linking it would load it into every run, headless ones included.
  void* lib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!lib) return;
  auto set = reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(lib, "XSetIOErrorHandler"));
  if (set) {
    g_displayLost = lost;
    set(DisplayLost);
  }
  dlclose(lib);  // the video layer's own reference keeps it loaded
#else
  (void)lost;
#endif
}

}  // namespace br
