// What a window's start sets in the environment for the desktop's libraries: never over the
// player's own settings, and the session bus is said to be absent only where none could be found
// or started.
#include "app/window_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/cache_dir.h"
#include "support/test_dir.h"

namespace br::test {
namespace {

namespace fs = std::filesystem;

// Sets (or, with nullopt, removes) a variable for the test, and puts it back afterwards.
class EnvVar {
 public:
  // The old value is copied before Set runs, because the pointer from getenv may no longer hold
  // once the variable is changed.
  EnvVar(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~EnvVar() { Set(old_); }

 private:
  // Unset and empty are kept apart: nullopt removes the variable, while an empty string would
  // leave it set.
  void Set(const std::optional<std::string>& v) {
    if (v)
      setenv(name_, v->c_str(), 1);
    else
      unsetenv(name_);
  }
  // Only the pointer is kept, so the name must outlive the object, as a string literal does.
  const char* name_;
  std::optional<std::string> old_;
};

std::optional<std::string> Get(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}

// Each case sets the whole environment that the decision depends on, then compares both variables
// with what they should hold afterwards.
TEST(WindowEnvironment, SetsOnlyWhatThePlayerLeftUnsetAndTurnsTheBusOffOnlyWhereNoneCanBeHad) {
  const fs::path dir = FreshTestDir("br-window-env");
  const fs::path runtimeWithBus = dir / "runtime-bus", runtimeEmpty = dir / "runtime", launcherDir = dir / "bin";
  fs::create_directories(runtimeWithBus);
  fs::create_directories(runtimeEmpty);
  fs::create_directories(launcherDir);
  std::ofstream(runtimeWithBus / "bus") << "";
  std::ofstream(launcherDir / "dbus-launch") << "#!/bin/sh\n";
  // A newly written file is not executable, and the launcher has to be one that can be run.
  fs::permissions(launcherDir / "dbus-launch", fs::perms::owner_all);
  // The machine running the test may have a launcher of its own, which counts even when PATH does
  // not lead to it, so the last case expects "disabled:" only where there is none.
  const bool systemLauncher = access("/usr/bin/dbus-launch", X_OK) == 0;

  struct Case {
    const char* what;
    std::optional<std::string> compose, bus;  // the player's own
    fs::path runtime;
    std::string path;
    std::optional<std::string> composeAfter, busAfter;
  };
  const std::string ours = (dir / "cache" / "brick-rescue" / "compose").string();
  const Case cases[] = {
      {"the player's own settings", "/their/compose", "unix:path=/their/bus", runtimeEmpty, "/nowhere",
       "/their/compose", "unix:path=/their/bus"},
      {"a user bus at its usual place", std::nullopt, std::nullopt, runtimeWithBus, "/nowhere", ours, std::nullopt},
      {"a launcher on PATH", std::nullopt, std::nullopt, runtimeEmpty, "/nowhere:" + launcherDir.string(), ours,
       std::nullopt},
      {"no bus and no launcher", std::nullopt, std::nullopt, runtimeEmpty, "/nowhere", ours,
       systemLauncher ? std::nullopt : std::optional<std::string>("disabled:")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // These guards live for one round of the loop and are undone in reverse order at its end, so
    // no case inherits the settings of the one before. They must all stand before
    // PrepareWindowEnvironment reads them.
    CacheDirForTest cache(dir / "cache" / "brick-rescue");
    EnvVar compose("XCOMPOSECACHE", c.compose);
    EnvVar bus("DBUS_SESSION_BUS_ADDRESS", c.bus);
    EnvVar runtime("XDG_RUNTIME_DIR", c.runtime.string());
    EnvVar path("PATH", c.path);
    PrepareWindowEnvironment();
    EXPECT_EQ(Get("XCOMPOSECACHE"), c.composeAfter);
    EXPECT_EQ(Get("DBUS_SESSION_BUS_ADDRESS"), c.busAfter);
    // The folder is checked only where the game chose it; a path the player set is left as it is.
    if (c.composeAfter == ours) {
      EXPECT_TRUE(fs::is_directory(ours)) << "the X library caches only into a folder that is there";
    }
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace br::test
