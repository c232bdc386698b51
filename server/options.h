// The service's command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace leaderboard {

/// Everything the command line sets.
struct ServiceOptions {
  std::string host;         ///< from --listen HOST:PORT ("[::1]" written without its brackets here)
  int port = 0;             ///< 0 picks a free port
  std::string database;     ///< sqlite:PATH or postgresql://…
  std::string apiKeysFile;  ///< one key a line
  std::string certFile;     ///< PEM certificate chain; empty for plain HTTP (loopback only)
  std::string keyFile;      ///< PEM private key of the certificate
  int maxRecords = 100;     ///< records a GET answers at most
  double addressRate = 10;  ///< requests a second one address may make (0: no limit)
  double keyRate = 1000;    ///< requests a second one key may make (0: no limit)
  int threads = 0;          ///< I/O threads (0: one a core, at most 16)
  int maxConnections = 10000;     ///< connections open at once, in all
  int addressConnections = 64;    ///< connections open at once from one address (0: no limit)
  std::string webRoot;            ///< the web build's folder, served beside the API; empty: none
  std::vector<std::string> allowOrigins;  ///< other origins ("https://host[:port]") whose pages may call
  // Recordings: the proof of a score, replayed by the verifiers.
  std::vector<std::string> verifyWith;  ///< game executables to replay with; empty: the one beside the service
  int verifiers = 2;                    ///< verifier threads in this process (0: none here)
  bool verifiedOnly = false;            ///< the board lists verified records alone
  bool verifierOnly = false;            ///< --verifier: verify the database's queue, serve no HTTP
  int verifyCpuSeconds = 60;            ///< a replay's CPU seconds at most
  int verifyMemoryMb = 2048;            ///< a replay's address space at most (0: no cap)
  int recordingsPerAddress = 4;         ///< recordings one address may have waiting (0: no limit)
  int recordingsPerKey = 1000;          ///< and one key
};

/// The most records a GET may answer (--max-records): the game reads a board this long whatever
/// its records hold (see the game's leaderboard client).
inline constexpr int kMaxRecordsLimit = 100000;

/// What the command line asked for: options, help, or a mistake to report with the usage.
struct ParsedOptions {
  std::optional<ServiceOptions> options;
  bool help = false;
  std::string error;
};

ParsedOptions ParseOptions(int argc, const char* const* argv);

/// The usage text, ending with a newline.
std::string Usage();

/// Whether `origin` is written as a browser sends one: http:// or https://, a host, maybe a port,
/// nothing after.
bool IsOrigin(const std::string& origin);

/// Whether HOST is a loopback address or "localhost" (plain HTTP is allowed only there).
bool IsLoopbackHost(const std::string& host);

}  // namespace leaderboard
