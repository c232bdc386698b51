// What the leaderboard service tests share: temporary folders, a PostgreSQL database of their own,
// and the service run as a separate process.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace leaderboard::test {

/// A folder removed with everything in it when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void WriteFile(const std::string& path, const std::string& text);
std::string ReadFile(const std::string& path);

/// The PostgreSQL server the tests may use (BR_TEST_POSTGRESQL_URL), or "" when none is given.
std::string PostgresAdminUrl();
/// The message a test skips with when there is no PostgreSQL.
inline constexpr const char* kNoPostgres =
    "no PostgreSQL for the tests: set BR_TEST_POSTGRESQL_URL=postgresql://USER@HOST:PORT "
    "(.ci/run starts a throw-away cluster and sets it)";

/// A database of its own on that server, dropped (with its connections) when the object goes.
class PostgresDatabase {
 public:
  PostgresDatabase();
  ~PostgresDatabase();
  PostgresDatabase(const PostgresDatabase&) = delete;
  PostgresDatabase& operator=(const PostgresDatabase&) = delete;
  /// The connection URI of this database.
  const std::string& url() const { return url_; }
  /// Drops the database, ending every connection to it.
  void Drop();
  /// Creates it again, empty.
  void Create();

 private:
  void Admin(const std::string& sql);
  std::string name_;
  std::string url_;
};

/// The "--database" value for a back end ("sqlite" or "postgresql"); makes what it needs in `dir`
/// or in `postgres`.
std::string DatabaseFor(const std::string& backend, const TempDir& dir, PostgresDatabase* postgres);

/// brick-rescue-leaderboard run as a child process. Its stderr goes to a file.
class ServiceProcess {
 public:
  /// Starts the service and waits for its "listening on" line (or for it to exit).
  ServiceProcess(const std::vector<std::string>& args, const std::string& logFile);
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  bool running() const { return port_ > 0 && !exited_; }
  int port() const { return port_; }
  /// The first stdout line as printed ("listening on http://127.0.0.1:PORT").
  const std::string& banner() const { return banner_; }
  pid_t pid() const { return pid_; }
  /// Sends the signal and waits for the process; returns its exit code, or 128 + signal.
  int Stop(int signal);
  /// Waits for the process to end by itself; returns as Stop does.
  int Wait();
  std::string Log() const { return ReadFile(logFile_); }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  bool exited_ = false;
  int exitCode_ = -1;
  std::string banner_;
  std::string logFile_;
};

/// A TCP connection to 127.0.0.1:port whose reads give up after `seconds`; -1 when refused.
int ConnectLoopback(int port, int seconds);

/// Runs the service to its end (for command lines it refuses); returns the exit code and its stderr.
int RunService(const std::vector<std::string>& args, std::string& stderrText);

/// A well-formed API key for the tests, and a keys file holding the given ones.
inline constexpr const char* kKey = "Test0key0for0the0leaderboard0001";
inline constexpr const char* kSecondKey = "Test0key0for0the0leaderboard0002";
std::string WriteKeys(const TempDir& dir, const std::vector<std::string>& keys = {kKey});

/// Writes a self-signed certificate for 127.0.0.1 and localhost (P-256, an hour long) and its key.
void MakeCertificate(const std::string& certFile, const std::string& keyFile);

}  // namespace leaderboard::test
