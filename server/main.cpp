// brick-rescue-leaderboard: the self-hostable leaderboard service the game posts its scores to.
#include <signal.h>

#include <cstdio>
#include <string>

#include "api_keys.h"
#include "log.h"
#include "options.h"
#include "score_store.h"
#include "service.h"

int main(int argc, char** argv) {
  using namespace leaderboard;

  // Every thread started from here on inherits the blocked stop signals; one thread waits for them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);  // a client that hangs up mid-answer is an error on that socket only

  const ParsedOptions parsed = ParseOptions(argc, argv);
  if (parsed.help) {
    std::fputs(Usage().c_str(), stdout);
    return 0;
  }
  if (!parsed.options) {
    std::fprintf(stderr, "brick-rescue-leaderboard: %s\n%s", parsed.error.c_str(), Usage().c_str());
    return 2;
  }
  const ServiceOptions& options = *parsed.options;

  try {
    if (options.verifierOnly) {
      std::unique_ptr<ScoreStore> store = OpenScoreStore(options.database);
      const int code = RunVerifiersOnly(options, *store);
      LogLine(code == 0 ? "stopped" : "stopped after an error");
      return code;
    }
    const ApiKeys keys = ApiKeys::Load(options.apiKeysFile);
    std::unique_ptr<ScoreStore> store = OpenScoreStore(options.database);
    const int code = Serve(options, *store, keys);
    store.reset();  // closes the database: SQLite folds its write-ahead log back into the file
    LogLine(code == 0 ? "stopped" : "stopped after an error");
    return code;
  } catch (const ApiKeysError& e) {
    LogLine(e.what());
  } catch (const StoreOpenError& e) {
    LogLine(e.what());
  }
  return 1;
}
