// The service's log: one line of text per call, on stderr, stamped with the UTC time.
#pragma once

#include <string_view>

namespace leaderboard {

/// Writes "2026-12-24T18:30:05.123Z text" and a newline in one write, so lines from different
/// threads never mix.
void LogLine(std::string_view text);

}  // namespace leaderboard
