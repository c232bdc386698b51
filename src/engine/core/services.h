// Engine-side set-up of the log, configuration and report (the game only writes to them).
#pragma once

#include <string>
#include <vector>

namespace br {

/// Also write log lines to this file (appending); empty turns the file off.
void SetLogFile(const std::string& path);
/// Echo log lines to stderr (on by default).
void SetLogToStderr(bool on);
/// Lines logged since the start or the last clear, oldest first (the last 10,000 are kept).
std::vector<std::string> LogHistory();
void ClearLogHistory();

/// Loads configuration: the defaults file, then the user's file, then an explicit file, then the
/// environment. Later sources override earlier ones; missing optional files are skipped.
void LoadConfig(const std::string& defaultsFile, const std::string& userFile, const std::string& explicitFile);
/// Sets one value (tests).
void SetConfigValue(const std::string& key, const std::string& value);

/// The report as one line of JSON.
std::string ReportJson();
void ClearReport();

}  // namespace br
