// Engine-side set-up of the log, configuration and report (the game only writes to them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace br {

/// The size at which a log file is moved to "<file>.1" (replacing an older one) and started anew,
/// when a run opens it or while it writes: the data directory holds at most two of them.
inline constexpr unsigned long long kLogFileLimit = 256 * 1024;
/// Also write log lines to this file (appending); empty turns the file off. False, with `error`
/// naming the file, when it cannot be opened. A write that fails later stops the file and is kept
/// as an output failure of the run (see output_file.h). `own`: the file is the game's own, in the
/// data directory, where a link is replaced by a plain file rather than followed (a log named on
/// the command line may be a link, a device or a pipe on purpose).
bool SetLogFile(const std::string& path, std::string* error = nullptr, bool own = false);
/// The log file's descriptor, or -1: for a crash handler, which may only write(2) and takes no lock.
int LogFileDescriptor();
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
/// Sets one value whatever the environment says, for the rest of the process (a replay runs with
/// what its recording says, not with what this machine's environment would choose).
void ForceConfigValue(const std::string& key, const std::string& value);

/// This run's recording as `RunRecord` hands it out: the file it is written to (empty: the run
/// records nothing), set once its header is written and cleared at the end of the run.
void SetRunRecordingFile(const std::string& path);
/// Frame `frame` is in the run's recording, which is `bytes` long now; `failed`: the writer has
/// stopped (its later frames are lost), so that nothing more is handed out.
void RunRecordingWritten(uint64_t frame, uint64_t bytes, bool failed);

/// One figure of the report.
using ReportValue = std::variant<int64_t, double, std::string>;
/// The figures set so far, in the order they were first set.
std::vector<std::pair<std::string, ReportValue>> ReportFigures();
/// Sets a figure of any kind (a replay puts back what a recording kept).
void SetReportFigure(std::string_view key, const ReportValue& value);
/// The report as one line of JSON.
std::string ReportJson();
void ClearReport();

}  // namespace br
