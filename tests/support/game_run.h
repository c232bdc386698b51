// Runs the real game binary as a player would from a shell, for the whole-program tests (their
// target defines BR_GAME_BINARY).
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace br::test {

struct GameRun {
  int code;         ///< the exit code, or 128 + the signal that ended it
  std::string out;  ///< stdout and stderr together
};

/// Runs the game with `args`; `prefix` is shell set-up before it. Both are test-made, never outside input.
inline GameRun RunGame(const std::string& args, const std::string& prefix = "") {
  std::string cmd = prefix + std::string(BR_GAME_BINARY) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  int status = pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), out};
}

}  // namespace br::test
