// The leaderboard service under load on loopback: 16 kept-alive connections, 90 % board fetches
// and 10 % posts, against the real executable on SQLite and on PostgreSQL. Reports requests a
// second and the 50th and 99th percentile latency (req_per_s, p50_ms, p99_ms).
//   build/bench/bench_leaderboard                      SQLite (PostgreSQL with BR_TEST_POSTGRESQL_URL)
//   BR_BENCH_SECONDS=20 build/bench/bench_leaderboard  a longer run
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "test_env.h"

namespace leaderboard::bench {
namespace {

using namespace leaderboard::test;
using Clock = std::chrono::steady_clock;

// Each connection is one thread with its own client, which sends its next request only after the
// last one is answered, so at most 16 requests are outstanding.
constexpr int kConnections = 16;
constexpr int kBoardSize = 1000;  // records stored before the run, so that every fetch answers 100

// The number n sets both the fraction of the second and the score, so one client's records differ:
// n = 13 gives .1000013 and 13 * 7919 % 100000 = 2947. Seeding passes client -1, which keeps its
// names apart from those of connections 0 to 15.
std::string Body(int client, int n) {
  return "{\"Id\":0,\"ScoreDate\":\"2026-12-24T18:30:05." + std::to_string(1000000 + n) +
         "+01:00\",\"Score\":" + std::to_string((n * 7919) % 100000) + ",\"ScoreName\":\"bench " +
         std::to_string(client) + "\"}";
}

void Mix(benchmark::State& state, const std::string& backend) {
  // Declared before the directory and the service, so it is destroyed after them: the service
  // object goes first, while its database and files still exist.
  std::unique_ptr<PostgresDatabase> postgres;
  if (backend == "postgresql") {
    if (PostgresAdminUrl().empty()) {
      state.SkipWithError(kNoPostgres);
      return;
    }
    postgres = std::make_unique<PostgresDatabase>();
  }
  TempDir dir;
  // The limits stay on (so that their cost is measured) at rates no run reaches.
  ServiceProcess service({"--listen", "127.0.0.1:0", "--database", DatabaseFor(backend, dir, postgres.get()),
                          "--api-keys", WriteKeys(dir), "--address-rate", "100000000", "--key-rate", "100000000"},
                         dir.File("service.log"));
  if (!service.running()) {
    state.SkipWithError("the service did not start");
    return;
  }
  const httplib::Headers headers = {{"X-API-Key", kKey}, {"Accept", "application/json"}};
  {
    httplib::Client seed("127.0.0.1", service.port());
    for (int i = 0; i < kBoardSize; ++i) {
      seed.Post("/api/LeaderboardScores", headers, Body(-1, i), "application/json; charset=utf-8");
    }
  }
  const char* secondsText = std::getenv("BR_BENCH_SECONDS");
  // Text that is not a number reads as 0; the clients then send nothing and the counters fall back
  // to zero.
  const double seconds = secondsText ? std::atof(secondsText) : 5.0;

  for (auto _ : state) {
    std::vector<std::vector<double>> latencies(kConnections);
    std::atomic<long> errors{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> clients;
    // Plain variables shared with the threads: both are written before the atomic go is set and
    // read only after it is seen, so setting go earlier would be a data race.
    Clock::time_point start, end;
    for (int c = 0; c < kConnections; ++c) {
      clients.emplace_back([&, c] {
        httplib::Client client("127.0.0.1", service.port());
        client.set_keep_alive(true);
        client.set_tcp_nodelay(true);
        client.set_read_timeout(10);
        // Seeding by connection number gives each connection the same order of fetches and posts
        // on every run.
        std::mt19937 random(static_cast<unsigned>(c));
        std::uniform_int_distribution<int> percent(0, 99);
        int posted = 0;
        // The outer vector has its full size before any thread starts, so each thread can append
        // to its own element without a lock.
        auto& mine = latencies[static_cast<size_t>(c)];
        mine.reserve(200000);
        while (!go) std::this_thread::yield();
        while (Clock::now() < end) {
          const auto before = Clock::now();
          bool ok;
          if (percent(random) < 10) {
            auto res =
                client.Post("/api/LeaderboardScores", headers, Body(c, posted++), "application/json; charset=utf-8");
            // A result is empty when no response arrived, so it is tested before its status is
            // read.
            ok = res && res->status == 201;
          } else {
            auto res = client.Get("/api/LeaderboardScores", headers);
            ok = res && res->status == 200 && res->body.size() > 1000;
          }
          // Failed requests are timed too, so a timeout shows up in the percentiles as well as in
          // errors.
          mine.push_back(std::chrono::duration<double, std::milli>(Clock::now() - before).count());
          if (!ok) ++errors;
        }
      });
    }
    start = Clock::now();
    end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    go = true;
    for (auto& thread : clients) thread.join();
    // Taken after the joins, so it includes requests still in flight at the deadline, whose counts
    // are in the rate.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(elapsed);

    std::vector<double> all;
    for (const auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    // The index is rounded down: with 200 sorted samples, 0.50 picks index 99 and 0.99 picks index
    // 197.
    const auto at = [&](double q) { return all.empty() ? 0.0 : all[static_cast<size_t>(q * (all.size() - 1))]; };
    state.counters["requests"] = static_cast<double>(all.size());
    state.counters["req_per_s"] = static_cast<double>(all.size()) / elapsed;
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = all.empty() ? 0.0 : all.back();
    state.counters["errors"] = static_cast<double>(errors);
  }
}

// One iteration is already a whole timed run, so the count is fixed at 1, and the time reported is
// the elapsed time set by hand.
BENCHMARK_CAPTURE(Mix, sqlite, std::string("sqlite"))->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Mix, postgresql, std::string("postgresql"))->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
}  // namespace leaderboard::bench
