/*
 * Leaves one line on stderr and in the log when the process dies. The end of that line, which
 * depends on the run, is built in advance into a fixed buffer; at the crash, the signal or
 * terminate handler makes the start and hands it to one shared writer. Two atomic flags govern the
 * writer: one says the buffer is ready, the other that the line is out.
 */
#include "app/crash_line.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <exception>
#include <stdexcept>

#include "engine/core/services.h"

namespace br {

namespace {

struct FatalSignal {
  int number;
  const char* name;
};
constexpr FatalSignal kSignals[] = {
    {SIGSEGV, "SIGSEGV"}, {SIGABRT, "SIGABRT"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGBUS, "SIGBUS"}};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

// Everything the handler writes is made before any crash: it may only copy bytes and call write(2).
char g_tail[4096];
size_t g_tailLength = 0;
std::atomic<bool> g_armed{false};
std::atomic<bool> g_written{false};  // one line, even when terminate ends in abort
// Same index as kSignals, so disarming gives each signal its own earlier action back.
struct sigaction g_previous[kSignalCount];
// Keeps a second arming from saving this code's own handlers as the earlier ones, which would make
// OnTerminate call itself without end.
bool g_installed = false;
std::terminate_handler g_previousTerminate = nullptr;
#if !defined(__EMSCRIPTEN__)
// A stack of its own, so that a crash of an overflowed stack still gets its line.
alignas(16) char g_altStack[64 * 1024];
#endif

size_t Append(char* out, size_t at, size_t cap, const char* text, size_t n) {
  for (size_t i = 0; i < n && at < cap; ++i) out[at++] = text[i];
  return at;
}
size_t Length(const char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// write(2) may take only part of the bytes, so the rest is offered again; an error or zero ends
// the loop.
void WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

// Writes "crash: <what><tail>" to stderr and the log, once.
void WriteCrashLine(const char* what, size_t whatLength) {
  // The order matters: an unarmed call must not use up `g_written`. The exchange lets a single
  // caller through, even when two threads crash together.
  if (!g_armed.load() || g_written.exchange(true)) return;
  // The longest start comes from OnTerminate: 7 + 14 + 2 + 300 = 323 bytes, so the extra 512 leave
  // room for a full tail.
  char line[sizeof g_tail + 512];
  size_t n = Append(line, 0, sizeof line, "crash: ", 7);
  n = Append(line, n, sizeof line, what, whatLength);
  n = Append(line, n, sizeof line, g_tail, g_tailLength);
  WriteAll(STDERR_FILENO, line, n);
  int fd = LogFileDescriptor();
  if (fd >= 0) WriteAll(fd, line, n);
}

void OnFatalSignal(int sig) {
  // "signal 11 (SIGSEGV)", made from digits by hand: no formatting call is safe here.
  char what[64];
  size_t n = Append(what, 0, sizeof what, "signal ", 7);
  char digits[12];
  int d = 0;
  for (int v = sig; v > 0 && d < 11; v /= 10) digits[d++] = static_cast<char>('0' + v % 10);
  while (d > 0) n = Append(what, n, sizeof what, &digits[--d], 1);
  for (const FatalSignal& s : kSignals)
    if (s.number == sig) {
      n = Append(what, n, sizeof what, " (", 2);
      n = Append(what, n, sizeof what, s.name, Length(s.name));
      n = Append(what, n, sizeof what, ")", 1);
    }
  WriteCrashLine(what, n);
  // The handler was reset on entry: the signal, raised again, ends the process as it would have.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void OnTerminate() {
  std::string what = "uncaught error";
  // Null when terminate was called without an exception. Rethrowing gives access to the message; a
  // thrown value that is no std::exception keeps the bare text.
  if (std::exception_ptr e = std::current_exception()) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      what += ": ";
      std::string text = x.what();
      for (char c : text.substr(0, 300)) what += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    } catch (...) {
    }
  }
  WriteCrashLine(what.data(), what.size());
  if (g_previousTerminate) g_previousTerminate();
  std::abort();
}

}  // namespace

void ArmCrashLine(const std::string& recording, const std::string& replayed) {
  // Cleared while the tail is rewritten and set again last, so a crash in between cannot print a
  // half-made tail.
  g_armed = false;
  std::string tail = !recording.empty() ? "; this run's recording: " + recording + "\n"
                     : !replayed.empty() ? "; this run replays: " + replayed + "\n"
                                         : std::string("; no recording of this run\n");
  // Cut to 4095 bytes plus the newline, which fills the buffer exactly and still ends the line.
  if (tail.size() > sizeof g_tail) tail = tail.substr(0, sizeof g_tail - 1) + "\n";
  g_tailLength = Append(g_tail, 0, sizeof g_tail, tail.data(), tail.size());
  g_written = false;
  if (!g_installed) {
#if !defined(__EMSCRIPTEN__)  // the browser has no signal stacks: a trap there ends in the page's error handler
    stack_t alt{};
    alt.ss_sp = g_altStack;
    alt.ss_size = sizeof g_altStack;
    ::sigaltstack(&alt, nullptr);
#endif
    for (int i = 0; i < kSignalCount; ++i) {
      struct sigaction sa {};
      sa.sa_handler = OnFatalSignal;
      sigemptyset(&sa.sa_mask);
      // SA_RESETHAND keeps a repeat of the same signal from entering the handler again; SA_ONSTACK
      // runs it on the stack registered above.
      sa.sa_flags = SA_RESETHAND | SA_ONSTACK;
      ::sigaction(kSignals[i].number, &sa, &g_previous[i]);
    }
    g_previousTerminate = std::set_terminate(OnTerminate);
    g_installed = true;
  }
  g_armed = true;
}

void DisarmCrashLine() {
  g_armed = false;
  if (!g_installed) return;
  for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i].number, &g_previous[i], nullptr);
  std::set_terminate(g_previousTerminate);
  g_installed = false;
}

bool ParsePlannedCrash(const std::string& spec, PlannedCrash& out) {
  size_t at = spec.find('@');
  if (at == std::string::npos) return false;
  std::string kind = spec.substr(0, at);
  if (kind != "segv" && kind != "abort" && kind != "fpe" && kind != "ill" && kind != "bus" && kind != "throw")
    return false;
  // "segv@120" reads as frame 120; "segv@", "segv@-1" and "segv@12x" are refused, and `out` is set
  // only on success.
  long long frame = -1;
  const char* end = spec.data() + spec.size();
  auto [p, ec] = std::from_chars(spec.data() + at + 1, end, frame);
  if (ec != std::errc() || p != end || frame < 0) return false;
  out = {kind, frame};
  return true;
}

void CrashNow(const std::string& kind) {
  if (kind == "throw") throw std::runtime_error("a crash asked for by BRICK_RESCUE_TEST_CRASH");
  int sig = kind == "abort" ? SIGABRT
            : kind == "fpe" ? SIGFPE
            : kind == "ill" ? SIGILL
            : kind == "bus" ? SIGBUS
                            : SIGSEGV;
  ::raise(sig);
  // Reached if the raised signal is blocked or ignored, so the function still never returns.
  std::abort();
}

}  // namespace br
