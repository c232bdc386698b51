// The built-in player's runs where the game may start a program: a child process of this
// program, in a scratch folder of its own.
#include "platform/built_in_player.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace br {

namespace fs = std::filesystem;

namespace {

// A sanitizer reserves far more address space than any limit a run of the game needs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kLimitMemory = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kLimitMemory = false;
#else
constexpr bool kLimitMemory = true;
#endif
#else
constexpr bool kLimitMemory = true;
#endif

constexpr rlim_t kMemoryBytes = rlim_t{3} << 30;  // address space: the game headless uses a few hundred MB
constexpr rlim_t kFileBytes = rlim_t{256} << 20;  // its log and its kept recording
constexpr size_t kMostOutput = 1u << 20;          // the report is one line

std::mutex g_programMutex;
std::string g_program;  // set by a test that is not the game

std::string OwnProgram() {
  {
    std::lock_guard lock(g_programMutex);
    if (!g_program.empty()) return g_program;
  }
  char buf[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  buf[n] = '\0';
  return buf;
}

// A fresh folder only this process uses, removed with everything in it when the run is over.
struct Scratch {
  std::string dir;
  Scratch() {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string pattern = (base / "brick-rescue-trial-XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data())) dir = name.data();
  }
  ~Scratch() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

void Limit(int resource, rlim_t value) {
  rlimit r{value, value};
  ::setrlimit(resource, &r);
}

}  // namespace

void SetBuiltInPlayerProgram(std::string path) {
  std::lock_guard lock(g_programMutex);
  g_program = std::move(path);
}

BuiltInPlayerRun PlayWithBuiltInPlayer(const std::string& setText, uint64_t seed, int64_t frames,
                                       const std::atomic<bool>& stop, double wallSeconds) {
  BuiltInPlayerRun run;
  const std::string program = OwnProgram();
  if (program.empty()) {
    run.error = "cannot find the game's own program";
    return run;
  }
  Scratch scratch;
  if (scratch.dir.empty()) {
    run.error = std::string("cannot make a scratch folder (") + std::strerror(errno) + ")";
    return run;
  }
  const std::string setFile = scratch.dir + "/set.json";
  {
    std::ofstream out(setFile, std::ios::binary);
    out << setText;
    if (!out) {
      run.error = "cannot write the level set into " + scratch.dir;
      return run;
    }
  }
  // Every argument is the game's own: the set's text goes in a file, never on the command line.
  std::vector<std::string> args = {program,  "--headless", "--levelset", setFile, "--autoplay", "--seed",
                                   std::to_string(seed), "--frames", std::to_string(frames), "--report",
                                   "--data-dir", scratch.dir + "/data"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    run.error = std::string("cannot make a pipe (") + std::strerror(errno) + ")";
    return run;
  }
  const double cpuSeconds = wallSeconds + 5;
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    run.error = std::string("cannot start the game (") + std::strerror(errno) + ")";
    return run;
  }
  if (pid == 0) {
    // The child: only calls that are safe between fork and exec.
    ::setpgid(0, 0);
    int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
      ::dup2(devNull, 0);
      ::dup2(devNull, 2);  // the run's own log lines are not the report
    }
    ::dup2(pipeFds[1], 1);
    ::close_range(3, ~0U, 0);  // none of this game's files are the run's business
    if (kLimitMemory) Limit(RLIMIT_AS, kMemoryBytes);
    Limit(RLIMIT_CPU, static_cast<rlim_t>(cpuSeconds));
    Limit(RLIMIT_FSIZE, kFileBytes);
    Limit(RLIMIT_CORE, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  ::setpgid(pid, pid);  // as the child does, whichever comes first

  std::string out;
  bool stopped = false, late = false, overflow = false;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                             std::chrono::duration<double>(wallSeconds));
  for (;;) {
    if (stop.load()) {
      stopped = true;
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      late = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    int ready = ::poll(&p, 1, 20);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buf[4096];
    ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the run closed its output: it is ending
    if (out.size() + static_cast<size_t>(n) > kMostOutput) {
      overflow = true;
      break;
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  if (stopped || late || overflow) ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (stopped) {
    run.error = "stopped";
    return run;
  }
  if (late) {
    run.error = "the run took longer than " + std::to_string(static_cast<int>(wallSeconds)) + " s";
    return run;
  }
  if (overflow) {
    run.error = "the run printed more than a report";
    return run;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.error = WIFSIGNALED(status) ? "the run ended on signal " + std::to_string(WTERMSIG(status))
                                    : "the run failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
    return run;
  }
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line))
    if (line.starts_with("{\"frames\"")) run.report = line;
  run.ok = !run.report.empty();
  if (!run.ok) run.error = "the run printed no report";
  return run;
}

}  // namespace br
