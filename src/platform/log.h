// The game's log: one line of plain text per call, to stderr and to the log file.
#pragma once

#include <string_view>

namespace br {

/// Writes one line to the log.
void Log(std::string_view line);

}  // namespace br
