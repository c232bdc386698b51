#include "sandbox.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/landlock.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace leaderboard {
namespace {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// A sanitizer's shadow memory reserves terabytes of address space: no address-space cap fits it.
constexpr bool kCapAddressSpace = false;
#else
constexpr bool kCapAddressSpace = true;
#endif

#if defined(__x86_64__)
constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
#error "the verifier's system-call filter knows x86-64 and AArch64 only"
#endif

// The filter: no socket of any kind (so no network, and no local service such as the database's
// socket either), whatever a recording makes the game do; a system call of another ABI is refused
// too. Everything else is left to the other limits.
const sock_filter kFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
#if defined(__x86_64__)
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000, 3, 0),  // the x32 ABI
#else
    BPF_JUMP(BPF_JMP | BPF_JA, 0, 0, 0),
#endif
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 2, 0),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socketpair, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EACCES & SECCOMP_RET_DATA)),
};

// What the child got, as bits it reports to a probe.
enum Held : unsigned char { kNetworkNamespace = 1, kLandlock = 2, kFilterOn = 4, kMemoryCap = 8 };

// Only file-system writes are handled: reading and running the game's own files stays allowed.
uint64_t WriteRights(int abi) {
  uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                    LANDLOCK_ACCESS_FS_MAKE_SYM;
#ifdef LANDLOCK_ACCESS_FS_REFER
  if (abi >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
#endif
#ifdef LANDLOCK_ACCESS_FS_TRUNCATE
  if (abi >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
#endif
  (void)abi;
  return rights;
}

// In the child, between fork and exec: system calls only (the parent has threads, whose locks the
// child inherits held). Returns what it could put in place; -1 when the filter could not be, in
// which case nothing must run.
int Confine(int workDirFd, const SandboxLimits& limits) {
  int held = 0;
  const auto limit = [](int resource, rlim_t value) {
    rlimit r{value, value};
    return setrlimit(resource, &r) == 0;
  };
  rlimit cpu{static_cast<rlim_t>(limits.cpuSeconds), static_cast<rlim_t>(limits.cpuSeconds) + 1};
  setrlimit(RLIMIT_CPU, &cpu);
  if (kCapAddressSpace && limits.memoryBytes > 0 && limit(RLIMIT_AS, limits.memoryBytes)) held |= kMemoryCap;
  limit(RLIMIT_FSIZE, limits.fileBytes);
  limit(RLIMIT_CORE, 0);
  limit(RLIMIT_NOFILE, 256);
  setpriority(PRIO_PROCESS, 0, 10);  // the service's own threads come first

  // A network of its own with nothing in it: as root directly, else inside a user namespace.
  if (unshare(CLONE_NEWNET) == 0 || unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) held |= kNetworkNamespace;

  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi >= 1 && workDirFd >= 0) {
    landlock_ruleset_attr attr{};
    attr.handled_access_fs = WriteRights(static_cast<int>(abi));
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0);
    if (ruleset >= 0) {
      landlock_path_beneath_attr beneath{};
      beneath.allowed_access = attr.handled_access_fs;
      beneath.parent_fd = workDirFd;
      if (syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &beneath, 0) == 0 &&
          syscall(SYS_landlock_restrict_self, ruleset, 0) == 0)
        held |= kLandlock;
      close(static_cast<int>(ruleset));
    }
  }
  sock_fprog program{static_cast<unsigned short>(sizeof kFilter / sizeof kFilter[0]),
                     const_cast<sock_filter*>(kFilter)};
  if (prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) return -1;
  return held | kFilterOn;
}

void WriteAll(int fd, const char* text) {
  size_t left = strlen(text);
  while (left > 0) {
    const ssize_t n = write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<size_t>(n);
  }
}

// Forks the confined child. `report`, when not -1, gets the byte of what held (for the probe).
pid_t Spawn(const std::vector<std::string>& argv, const std::string& workDir, const SandboxLimits& limits,
            int outFd, int errFd, int report, std::string& error) {
  // Everything the child needs is made before the fork.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  char* noEnvironment[] = {nullptr};
  const int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int workDirFd = open(workDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (devNull < 0 || workDirFd < 0) {
    error = "cannot open " + std::string(devNull < 0 ? "/dev/null" : workDir) + ": " + std::strerror(errno);
    if (devNull >= 0) close(devNull);
    if (workDirFd >= 0) close(workDirFd);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // its own process group: the deadline kills all of it
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(125);
    dup2(devNull, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    if (chdir(workDir.c_str()) != 0) _exit(125);
    const int held = Confine(workDirFd, limits);
    if (report >= 0) {
      const unsigned char byte = held < 0 ? 0 : static_cast<unsigned char>(held);
      (void)!write(report, &byte, 1);
    }
    if (held < 0) {
      WriteAll(2, "sandbox: the system-call filter could not be put in place\n");
      _exit(125);
    }
    // Nothing of the service's (database, sockets, log) reaches the program.
    syscall(SYS_close_range, 3u, ~0u, 0u);
    execve(args[0], args.data(), noEnvironment);
    WriteAll(2, "sandbox: cannot run the program\n");
    _exit(126);
  }
  if (pid < 0) error = std::string("cannot fork: ") + std::strerror(errno);
  close(devNull);
  close(workDirFd);
  return pid;
}

}  // namespace

SandboxResult RunSandboxed(const std::vector<std::string>& argv, const std::string& workDir,
                           const SandboxLimits& limits, const std::atomic<bool>* cancel) {
  SandboxResult result;
  int out[2], err[2];
  if (pipe2(out, O_CLOEXEC) != 0) {
    result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    return result;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
    close(out[0]);
    close(out[1]);
    return result;
  }
  const auto started = Clock::now();
  const pid_t pid = Spawn(argv, workDir, limits, out[1], err[1], -1, result.error);
  close(out[1]);
  close(err[1]);
  if (pid < 0) {
    close(out[0]);
    close(err[0]);
    return result;
  }
  result.started = true;
  const auto deadline = started + limits.wall;
  bool killed = false;
  const auto kill = [&] {
    if (!killed) ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    killed = true;
  };
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[16384];
  while (open > 0 && !killed) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      result.timedOut = true;
      kill();
      break;
    }
    if (cancel && *cancel) {
      result.cancelled = true;
      kill();
      break;
    }
    if (poll(fds, 2, static_cast<int>(std::min<long long>(left, 100))) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --open;
        continue;
      }
      sinks[i]->append(buffer, static_cast<size_t>(n));
      if (sinks[i]->size() > limits.outputBytes) {
        sinks[i]->resize(limits.outputBytes);
        result.flooded = true;
        kill();
      }
    }
  }
  for (pollfd& f : fds)
    if (f.fd >= 0) close(f.fd);
  // Its outputs are closed; it may still run on (a program that closed them itself) until the deadline.
  int status = 0;
  rusage usage{};
  for (;;) {
    const pid_t done = wait4(pid, &status, killed ? 0 : WNOHANG, &usage);
    if (done == pid) break;
    if (done < 0 && errno != EINTR) break;
    if (Clock::now() >= deadline || (cancel && *cancel)) {
      (Clock::now() >= deadline ? result.timedOut : result.cancelled) = true;
      kill();
      continue;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(-pid, SIGKILL);  // anything it left behind in its group
  if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  result.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  result.maxRssKb = usage.ru_maxrss;
  if (result.exitCode == 125 && !killed) {
    result.started = false;
    result.error = "the sandbox could not be made";
  }
  return result;
}

std::string SandboxSummary() {
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return "sandbox: cannot probe the limits";
  const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::string error;
  char tmp[] = "/tmp/brick-rescue-probe-XXXXXX";
  const char* dir = mkdtemp(tmp);
  const pid_t pid = Spawn({"/bin/true"}, dir ? dir : "/", SandboxLimits{}, devNull, devNull, report[1], error);
  close(report[1]);
  unsigned char held = 0;
  const bool read1 = pid > 0 && read(report[0], &held, 1) == 1;
  close(report[0]);
  if (devNull >= 0) close(devNull);
  if (pid > 0) waitpid(pid, nullptr, 0);
  if (dir) rmdir(dir);
  if (!read1) return "sandbox: cannot start a child process" + (error.empty() ? std::string() : ": " + error);
  std::string holds = "CPU seconds, wall-clock deadline, output cap, file size cap, empty environment, closed descriptors";
  std::string missing;
  const auto note = [&](bool on, const char* what, const char* why) {
    if (on) {
      holds += ", ";
      holds += what;
    } else {
      missing += missing.empty() ? "" : "; ";
      missing += what;
      missing += " (";
      missing += why;
      missing += ")";
    }
  };
  note(held & kFilterOn, "no sockets (system-call filter)", "seccomp refused");
  note(held & kMemoryCap, "address-space cap", kCapAddressSpace ? "setrlimit refused" : "a sanitizer build");
  note(held & kNetworkNamespace, "an empty network namespace", "no namespaces without root here");
  note(held & kLandlock, "writes only in its own folder (Landlock)", "this kernel has no Landlock");
  return "sandbox: " + holds + (missing.empty() ? "" : "; not had: " + missing);
}

}  // namespace leaderboard
