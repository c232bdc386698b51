// Brick Rescue: a brick-breaker for portrait touch screens.
#include <cstdio>
#include <string>
#include <vector>

#include "app/cli.h"
#include "app/runner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  bool help = false;
  auto options = br::ParseCommandLine(args, error, help);
  // Help comes first, since it also returns options, which must not start a game. Help exits with
  // 0, a bad command line with 2, and otherwise RunGame decides.
  if (help) {
    std::fputs(br::UsageText().c_str(), stdout);
    return 0;
  }
  if (!options) {
    std::fprintf(stderr, "brick-rescue: %s\n%s", error.c_str(), br::UsageText().c_str());
    return 2;
  }
  return br::RunGame(*options);
}
