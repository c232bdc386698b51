// The crash line: when the game dies of a fatal signal or an uncaught error, one line on stderr
// and in the log names the recording of the run, so whoever meets the fault can play it again.
#pragma once

#include <string>

namespace br {

/// From now on a fatal signal (SIGSEGV, SIGABRT, SIGFPE, SIGILL, SIGBUS) or std::terminate writes
/// "crash: <what>; this run's recording: <recording>" (for a replay "this run replays: <replayed>",
/// with neither "no recording of this run") and the process then dies as it would have: the
/// signal is raised again with its default action, so the exit status and a core file stay what
/// they were. Called again, the line names the new recording.
void ArmCrashLine(const std::string& recording, const std::string& replayed = "");

/// The crash line is no longer written (the run is over).
void DisarmCrashLine();

/// A crash on purpose, for tests of the crash line: `spec` is "KIND@FRAME" with KIND one of
/// segv, abort, fpe, ill, bus (the signal) or throw (an uncaught error). True when `spec` reads;
/// the caller crashes with `CrashNow` once the frame is reached.
struct PlannedCrash {
  std::string kind;
  long long frame = -1;
};
bool ParsePlannedCrash(const std::string& spec, PlannedCrash& out);
[[noreturn]] void CrashNow(const std::string& kind);

}  // namespace br
