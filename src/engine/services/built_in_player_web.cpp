// The built-in player's runs in the browser: the page cannot start a program of its own.
#include "platform/built_in_player.h"

namespace br {

void SetBuiltInPlayerProgram(std::string) {}

BuiltInPlayerRun PlayWithBuiltInPlayer(const std::string&, uint64_t, int64_t, const std::atomic<bool>&, double) {
  BuiltInPlayerRun run;
  run.error = "the browser cannot start a run of the game of its own: try the level in the desktop game";
  return run;
}

}  // namespace br
