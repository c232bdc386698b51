// The leaderboard service under load on loopback, side by side with the smallest server the same
// HTTP library makes answering the same body (bench/http_baseline.cpp), each run by this program:
//   get/...       16 kept-alive connections fetching the board as fast as they are answered
//   mix/...       the same with one request in ten a post (a new record each)
//   idle10k/...   10,000 kept-alive connections, each fetching about once a second
//   attack/...    16 connections fetching as fast as they can while 1,000 connections trickle a
//                 head a byte a second and 100 send headers without end
// Reported: req_per_s, p50_ms, p99_ms, max_ms, errors, and rss_mb (the server's peak resident
// memory over the run). The board holds 1000 records, so a fetch answers --max-records (100).
//   build/bench/bench_leaderboard                                     SQLite (PostgreSQL too with
//                                                                     BR_TEST_POSTGRESQL_URL)
//   BR_BENCH_SECONDS=10 BR_BENCH_SERVER_CPUS=0-3 BR_BENCH_LOAD_CPUS=4-11 build/bench/bench_leaderboard
// The server runs with one I/O thread per server CPU (4 when none are given); pin server and load to
// separate CPUs on a quiet machine.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <queue>
#include <random>
#include <sstream>
#include <thread>

#include "test_env.h"

extern char** environ;

namespace leaderboard::bench {
namespace {

using namespace leaderboard::test;
using Clock = std::chrono::steady_clock;

constexpr int kBoardSize = 1000;
constexpr int kSourceAddresses = 8;  // 127.0.0.1 to .8: each has its own ephemeral ports

double Seconds() {
  const char* text = std::getenv("BR_BENCH_SECONDS");
  return text ? std::atof(text) : 5.0;
}

// "0-3,8" -> the CPU set; empty when not given.
cpu_set_t Cpus(const char* variable, int& count) {
  cpu_set_t set;
  CPU_ZERO(&set);
  count = 0;
  const char* text = std::getenv(variable);
  if (!text) return set;
  std::stringstream list(text);
  for (std::string part; std::getline(list, part, ',');) {
    const size_t dash = part.find('-');
    const int first = std::atoi(part.c_str());
    const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
    for (int cpu = first; cpu <= last; ++cpu) {
      CPU_SET(cpu, &set);
      ++count;
    }
  }
  return set;
}

void RaiseFileLimit() {
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  setrlimit(RLIMIT_NOFILE, &files);
}

// A server process: the service or the baseline, pinned to the server CPUs when given.
class Server {
 public:
  Server(const std::string& exe, std::vector<std::string> args, const std::string& logFile) {
    int serverCount = 0;
    const cpu_set_t serverCpus = Cpus("BR_BENCH_SERVER_CPUS", serverCount);
    cpu_set_t mine;
    sched_getaffinity(0, sizeof mine, &mine);
    if (serverCount > 0) sched_setaffinity(0, sizeof serverCpus, &serverCpus);  // the child inherits it
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return;
    const int logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, logFd, STDERR_FILENO);
    std::vector<char*> argv;
    std::string program = exe;
    argv.push_back(program.data());
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    sched_setaffinity(0, sizeof mine, &mine);
    close(pipeFds[1]);
    close(logFd);
    std::string line;
    char c;
    while (read(pipeFds[0], &c, 1) == 1 && c != '\n') line += c;
    close(pipeFds[0]);
    if (line.rfind("listening on ", 0) == 0) port_ = std::atoi(line.c_str() + line.rfind(':') + 1);
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      int status;
      waitpid(pid_, &status, 0);
    }
  }
  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  long ResidentKb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return 0;
  }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

int ConnectFrom(int port, int source, bool blocking) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (blocking ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK + static_cast<uint32_t>(source % kSourceAddresses));
  bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  const int yes = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return fd;
}

std::string GetRequest() {
  return "GET /api/LeaderboardScores HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + std::string(kKey) +
         "\r\nAccept: application/json\r\n\r\n";
}

std::string PostRequest(int client, long n) {
  const std::string body = "{\"Id\":0,\"ScoreDate\":\"2026-12-24T18:30:05." + std::to_string(1000000 + n % 9000000) +
                           "+01:00\",\"Score\":" + std::to_string((n * 7919) % 100000) + ",\"ScoreName\":\"load " +
                           std::to_string(client) + " " + std::to_string(n / 9000000) + "\"}";
  return "POST /api/LeaderboardScores HTTP/1.1\r\nHost: 127.0.0.1\r\nX-API-Key: " + std::string(kKey) +
         "\r\nAccept: application/json\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The length of the first whole answer in `in` (0 while incomplete) and its status.
size_t AnswerLength(const std::string& in, int& status) {
  const size_t end = in.find("\r\n\r\n");
  if (end == std::string::npos) return 0;
  status = in.size() > 12 ? std::atoi(in.c_str() + 9) : 0;
  size_t length = 0;
  for (size_t at = in.find("\r\n"); at < end; at = in.find("\r\n", at + 2)) {
    if (strncasecmp(in.c_str() + at + 2, "Content-Length:", 15) == 0) length = std::strtoul(in.c_str() + at + 17, nullptr, 10);
  }
  return in.size() >= end + 4 + length ? end + 4 + length : 0;
}

struct Figures {
  std::vector<double> latencies;  // ms
  long errors = 0;
  double elapsed = 0;
};

// Kept-alive connections on one epoll loop each thread: every connection sends a request, waits
// for the whole answer, and sends the next; as fast as answered (`pace` 0) or about every `pace`
// seconds. One request in `postEvery` is a post (0: none).
struct LoadOptions {
  int connections = 16;
  int threads = 4;
  double seconds = 5;
  double pace = 0;
  int postEvery = 0;
  int firstClient = 0;
  bool postsAnswer201 = true;  // the baseline answers everything with 200
};

Figures Load(int port, const LoadOptions& options) {
  struct Connection {
    int fd = -1;
    std::string in;
    Clock::time_point sent;
    bool waiting = false;
    long count = 0;
    int client = 0;
    int expect = 200;
  };
  std::vector<Figures> perThread(static_cast<size_t>(options.threads));
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  Clock::time_point start, end;
  std::vector<std::thread> threads;
  for (int t = 0; t < options.threads; ++t) {
    threads.emplace_back([&, t] {
      Figures& mine = perThread[static_cast<size_t>(t)];
      std::vector<Connection> connections;
      for (int c = t; c < options.connections; c += options.threads) {
        Connection connection;
        connection.client = options.firstClient + c;
        connection.fd = ConnectFrom(port, c, true);
        if (connection.fd >= 0) {
          fcntl(connection.fd, F_SETFL, fcntl(connection.fd, F_GETFL) | O_NONBLOCK);
          connections.push_back(std::move(connection));
        } else {
          ++mine.errors;
        }
      }
      const int epoll = epoll_create1(EPOLL_CLOEXEC);
      for (size_t i = 0; i < connections.size(); ++i) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = i;
        epoll_ctl(epoll, EPOLL_CTL_ADD, connections[i].fd, &event);
      }
      std::mt19937 random(static_cast<unsigned>(t));
      using Due = std::pair<Clock::time_point, size_t>;
      std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
      const std::string get = GetRequest();
      const auto send = [&](Connection& connection) {
        const bool post = options.postEvery > 0 && random() % static_cast<unsigned>(options.postEvery) == 0;
        const std::string request = post ? PostRequest(connection.client, connection.count) : get;
        connection.expect = post && options.postsAnswer201 ? 201 : 200;
        ++connection.count;
        connection.sent = Clock::now();
        connection.waiting = true;
        if (::send(connection.fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
          ++mine.errors;  // requests are small: a short send means the connection is gone
          connection.waiting = false;
        }
      };
      ++ready;
      while (!go) std::this_thread::yield();
      const double spread = options.pace > 0 ? options.pace : 0;
      for (size_t i = 0; i < connections.size(); ++i) {
        if (spread > 0) {
          due.push({start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(spread * (random() % 1000) / 1000.0)),
                    i});
        } else {
          send(connections[i]);
        }
      }
      std::vector<epoll_event> events(256);
      char buffer[65536];
      while (Clock::now() < end) {
        const auto now = Clock::now();
        while (!due.empty() && due.top().first <= now) {
          Connection& connection = connections[due.top().second];
          due.pop();
          if (!connection.waiting) send(connection);
        }
        const int n = epoll_wait(epoll, events.data(), static_cast<int>(events.size()), spread > 0 ? 1 : 10);
        for (int e = 0; e < n; ++e) {
          const size_t index = events[static_cast<size_t>(e)].data.u64;
          Connection& connection = connections[index];
          for (;;) {
            const ssize_t got = recv(connection.fd, buffer, sizeof buffer, 0);
            if (got <= 0) {
              if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                ++mine.errors;
                epoll_ctl(epoll, EPOLL_CTL_DEL, connection.fd, nullptr);
                connection.waiting = false;
              }
              break;
            }
            connection.in.append(buffer, static_cast<size_t>(got));
          }
          int status = 0;
          const size_t length = AnswerLength(connection.in, status);
          if (length == 0 || !connection.waiting) continue;
          connection.in.erase(0, length);
          connection.waiting = false;
          const auto answered = Clock::now();
          if (answered < end) {
            mine.latencies.push_back(std::chrono::duration<double, std::milli>(answered - connection.sent).count());
            if (status != connection.expect) ++mine.errors;
          }
          if (spread > 0) {
            due.push({connection.sent + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(spread)),
                      index});
          } else {
            send(connection);
          }
        }
      }
      for (Connection& connection : connections) close(connection.fd);
      close(epoll);
    });
  }
  while (ready < options.threads) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  start = Clock::now();
  end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  go = true;
  for (auto& thread : threads) thread.join();
  Figures all;
  all.elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  for (Figures& figures : perThread) {
    all.latencies.insert(all.latencies.end(), figures.latencies.begin(), figures.latencies.end());
    all.errors += figures.errors;
  }
  return all;
}

// 1,000 connections that send a head a byte a second and 100 that send headers without end; each
// closed by the server is opened again. Runs until `stop`.
void Attack(int port, std::atomic<bool>& stop, std::atomic<long>& slowClosed, std::atomic<long>& floodsCut) {
  constexpr int kSlow = 1000, kFlood = 100;
  std::thread slowThread([&] {
    std::vector<int> fds(kSlow, -1);
    const std::string start = "GET /api/LeaderboardScores HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    for (int tick = 0; !stop; ++tick) {
      for (int i = tick % 10; i < kSlow; i += 10) {
        int& fd = fds[static_cast<size_t>(i)];
        char probe[256];
        if (fd >= 0) {
          const ssize_t got = recv(fd, probe, sizeof probe, MSG_DONTWAIT);
          if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
              send(fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
            close(fd);
            fd = -1;
            ++slowClosed;
          }
        }
        if (fd < 0) {
          fd = ConnectFrom(port, 1000 + i, true);
          if (fd >= 0) send(fd, start.data(), start.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    for (const int fd : fds) close(fd);
  });
  std::thread floodThread([&] {
    std::vector<int> fds(kFlood, -1);
    std::string lines;
    for (int n = 0; lines.size() < 16384; ++n) lines += "X-Flood-" + std::to_string(n) + ": endless\r\n";
    const std::string start = "GET /api/LeaderboardScores HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    while (!stop) {
      for (int i = 0; i < kFlood; ++i) {
        int& fd = fds[static_cast<size_t>(i)];
        if (fd < 0) {
          fd = ConnectFrom(port, 2000 + i, true);
          if (fd < 0) continue;
          fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
          send(fd, start.data(), start.size(), MSG_NOSIGNAL);
        }
        char probe[256];
        const ssize_t got = recv(fd, probe, sizeof probe, 0);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
            (send(fd, lines.data(), lines.size(), MSG_NOSIGNAL) < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
            got > 0) {
          close(fd);
          fd = -1;
          ++floodsCut;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (const int fd : fds) close(fd);
  });
  slowThread.join();
  floodThread.join();
}

// Peak resident memory of the server while `run` runs.
template <class Run>
long PeakKb(const Server& server, Run run) {
  std::atomic<bool> done{false};
  std::atomic<long> peak{server.ResidentKb()};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), server.ResidentKb());
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  run();
  done = true;
  sampler.join();
  return std::max(peak.load(), server.ResidentKb());
}

void Report(benchmark::State& state, const Figures& figures, long peakKb) {
  std::vector<double> all = figures.latencies;
  std::sort(all.begin(), all.end());
  const auto at = [&](double q) { return all.empty() ? 0.0 : all[static_cast<size_t>(q * (all.size() - 1))]; };
  state.SetIterationTime(figures.elapsed);
  state.counters["req_per_s"] = static_cast<double>(all.size()) / figures.elapsed;
  state.counters["p50_ms"] = at(0.50);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
  state.counters["errors"] = static_cast<double>(figures.errors);
  state.counters["rss_mb"] = static_cast<double>(peakKb) / 1024.0;
}

enum class Kind { Get, Mix, Idle10k, Attack };

// The board both servers answer with: the service's own, once it holds kBoardSize records.
void Seed(int port) {
  std::vector<std::thread> posters;
  for (int p = 0; p < 16; ++p) {
    posters.emplace_back([port, p] {
      const int fd = ConnectFrom(port, p, true);
      std::string in;
      char buffer[4096];
      for (int n = p; n < kBoardSize; n += 16) {
        const std::string request = PostRequest(-1, n);
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        int status = 0;
        size_t length = 0;
        while ((length = AnswerLength(in, status)) == 0) {
          const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
          if (got <= 0) return;
          in.append(buffer, static_cast<size_t>(got));
        }
        in.erase(0, length);
      }
      close(fd);
    });
  }
  for (auto& poster : posters) poster.join();
}

std::string FetchBody(int port) {
  const int fd = ConnectFrom(port, 0, true);
  const std::string request = GetRequest();
  send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string in;
  char buffer[65536];
  int status = 0;
  size_t length = 0;
  while ((length = AnswerLength(in, status)) == 0) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    in.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return length ? in.substr(in.find("\r\n\r\n") + 4, length - in.find("\r\n\r\n") - 4) : "";
}

void Run(benchmark::State& state, Kind kind, bool baseline, const std::string& backend) {
  RaiseFileLimit();
  std::unique_ptr<PostgresDatabase> postgres;
  if (backend == "postgresql") {
    if (PostgresAdminUrl().empty()) {
      state.SkipWithError(kNoPostgres);
      return;
    }
    postgres = std::make_unique<PostgresDatabase>();
  }
  int serverCpus = 0;
  Cpus("BR_BENCH_SERVER_CPUS", serverCpus);
  const std::string threads = std::to_string(serverCpus > 0 ? serverCpus : 4);
  int loadCpus = 0;
  const cpu_set_t load = Cpus("BR_BENCH_LOAD_CPUS", loadCpus);
  if (loadCpus > 0) sched_setaffinity(0, sizeof load, &load);

  TempDir dir;
  // The limits stay on (so that their cost is measured) at rates no run reaches.
  std::unique_ptr<Server> service = std::make_unique<Server>(
      BR_LEADERBOARD_EXE,
      std::vector<std::string>{"--listen", "127.0.0.1:0", "--database", DatabaseFor(backend, dir, postgres.get()),
                               "--api-keys", WriteKeys(dir), "--address-rate", "100000000", "--key-rate",
                               "100000000", "--threads", threads, "--max-connections", "20000",
                               "--address-connections", "0"},
      dir.File("service.log"));
  if (service->port() == 0) {
    state.SkipWithError("the service did not start");
    return;
  }
  Seed(service->port());
  const std::string body = FetchBody(service->port());
  if (body.size() < 1000) {
    state.SkipWithError("the service's board did not fill");
    return;
  }
  std::unique_ptr<Server> baselineServer;
  if (baseline) {
    service.reset();
    WriteFile(dir.File("body.json"), body);
    baselineServer = std::make_unique<Server>(
        BR_HTTP_BASELINE_EXE,
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--body", dir.File("body.json"), "--threads", threads},
        dir.File("baseline.log"));
  }
  const Server& server = baseline ? *baselineServer : *service;
  LoadOptions options;
  options.seconds = Seconds();
  options.threads = loadCpus > 0 ? std::min(loadCpus, 8) : 4;
  options.postsAnswer201 = !baseline;
  for (auto _ : state) {
    Figures figures;
    const long peak = PeakKb(server, [&] {
      switch (kind) {
        case Kind::Get:
          figures = Load(server.port(), options);
          break;
        case Kind::Mix:
          options.postEvery = 10;
          figures = Load(server.port(), options);
          break;
        case Kind::Idle10k:
          options.connections = 10000;
          options.pace = 1.0;
          options.seconds = std::max(options.seconds, 5.0);
          figures = Load(server.port(), options);
          break;
        case Kind::Attack: {
          std::atomic<bool> stop{false};
          std::atomic<long> slowClosed{0}, floodsCut{0};
          std::thread attack([&] { Attack(server.port(), stop, slowClosed, floodsCut); });
          std::this_thread::sleep_for(std::chrono::seconds(2));  // the attack in place
          figures = Load(server.port(), options);
          stop = true;
          attack.join();
          state.counters["slow_closed"] = static_cast<double>(slowClosed);
          state.counters["floods_cut"] = static_cast<double>(floodsCut);
          break;
        }
      }
    });
    Report(state, figures, peak);
  }
  state.counters["body_bytes"] = static_cast<double>(body.size());
}

#define BR_LOAD(name, kind, backend)                                                                          \
  BENCHMARK_CAPTURE(Run, name##_baseline, kind, true, std::string(backend))                                   \
      ->Iterations(1)                                                                                         \
      ->UseManualTime()                                                                                       \
      ->Unit(benchmark::kSecond);                                                                             \
  BENCHMARK_CAPTURE(Run, name##_service, kind, false, std::string(backend))                                   \
      ->Iterations(1)                                                                                         \
      ->UseManualTime()                                                                                       \
      ->Unit(benchmark::kSecond)

BR_LOAD(get_sqlite, Kind::Get, "sqlite");
BR_LOAD(mix_sqlite, Kind::Mix, "sqlite");
BR_LOAD(idle10k_sqlite, Kind::Idle10k, "sqlite");
BR_LOAD(attack_sqlite, Kind::Attack, "sqlite");
BENCHMARK_CAPTURE(Run, mix_postgresql_service, Kind::Mix, false, std::string("postgresql"))
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace leaderboard::bench
