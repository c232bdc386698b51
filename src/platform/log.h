// The game's log: one line of plain text per call, to stderr and to the log file.
//
// Thread safety: safe from any thread; each call is one whole line.
#pragma once

#include <string_view>

namespace br {

/// Writes one line to the log.
void Log(std::string_view line);

}  // namespace br
