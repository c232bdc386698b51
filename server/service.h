// The HTTP(S) front of the leaderboard: routes, keys, limits, validation and the request log.
#pragma once

#include "api_keys.h"
#include "options.h"
#include "score_store.h"

namespace leaderboard {

/// Binds, prints "listening on SCHEME://HOST:PORT" on stdout, and serves until SIGTERM or SIGINT,
/// which finish the requests in flight. SIGTERM and SIGINT must be blocked in every thread before
/// this is called. Returns the process exit code (0 after a signal, 1 when it cannot bind or load
/// the certificate).
int Serve(const ServiceOptions& options, ScoreStore& store, const ApiKeys& keys);

/// --verifier: replays the database's queue of recordings until SIGTERM or SIGINT (blocked, as for
/// `Serve`). Returns 1 when it has no game to replay with.
int RunVerifiersOnly(const ServiceOptions& options, ScoreStore& store);

}  // namespace leaderboard
