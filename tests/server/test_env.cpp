#include "test_env.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace leaderboard::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "br-leaderboard-XXXXXX").string();
  // mkdtemp writes the chosen name over the six X's in place, so it needs a mutable buffer and the
  // pattern holds the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports file system errors without throwing, which a destructor must
  // not do; a folder that cannot be removed stays behind.
  fs::remove_all(path_, ignored);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string PostgresAdminUrl() {
  const char* url = std::getenv("BR_TEST_POSTGRESQL_URL");
  return url ? url : "";
}

namespace {
// The URL with its database path replaced by `database`.
std::string WithDatabase(const std::string& url, const std::string& database) {
  const size_t authority = url.find("://") + 3;
  const size_t pathStart = url.find_first_of("/?", authority);
  std::string query;
  if (pathStart != std::string::npos) {
    const size_t q = url.find('?', pathStart);
    if (q != std::string::npos) query = url.substr(q);
  }
  return url.substr(0, pathStart == std::string::npos ? url.size() : pathStart) + "/" + database + query;
}
}  // namespace

PostgresDatabase::PostgresDatabase() {
  // The process id keeps test programs running side by side apart, and the counter does so for
  // objects within one: br_test_4711_0, then br_test_4711_1. The name goes into the SQL unquoted,
  // so it must stay a plain lower-case identifier.
  static std::atomic<int> counter{0};
  name_ = "br_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
  url_ = WithDatabase(PostgresAdminUrl(), name_);
  Create();
}

PostgresDatabase::~PostgresDatabase() {
  try {
    Drop();
  } catch (const std::exception&) {
  }
}

void PostgresDatabase::Admin(const std::string& sql) {
  // Connects to "postgres" because the test database does not exist before Create, and PostgreSQL
  // will not drop the database a session is connected to. Pass one statement per call: several in
  // one PQexec string share a transaction, where CREATE DATABASE and DROP DATABASE are refused.
  PGconn* connection = PQconnectdb(WithDatabase(PostgresAdminUrl(), "postgres").c_str());
  if (PQstatus(connection) != CONNECTION_OK) {
    // The message belongs to the connection, so it is copied before PQfinish frees it.
    std::string error = PQerrorMessage(connection);
    PQfinish(connection);
    throw std::runtime_error("cannot reach the test PostgreSQL: " + error);
  }
  // Silences notices, such as the one DROP DATABASE IF EXISTS gives for an absent database, which
  // libpq would print to stderr.
  PQsetNoticeProcessor(
      connection, [](void*, const char*) {}, nullptr);
  PGresult* result = PQexec(connection, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  std::string error = PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
  if (!ok) throw std::runtime_error(sql + ": " + error);
}

void PostgresDatabase::Drop() {
  Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
}
void PostgresDatabase::Create() {
  Admin("CREATE DATABASE " + name_);
}

std::string DatabaseFor(const std::string& backend, const TempDir& dir, PostgresDatabase* postgres) {
  // Only this branch touches the pointer, so callers testing SQLite may pass null.
  if (backend == "postgresql") return postgres->url();
  return "sqlite:" + dir.File("scores.sqlite");
}

std::string WriteKeys(const TempDir& dir, const std::vector<std::string>& keys) {
  std::string text = "# keys for the tests\n";
  for (const std::string& key : keys) text += key + "\n";
  const std::string path = dir.File("keys");
  WriteFile(path, text);
  return path;
}

namespace {
pid_t Spawn(const std::vector<std::string>& args, int stdoutFd, int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // dup2 clears close-on-exec on the copy, so the child keeps its stdout and stderr although the
  // callers open the originals with O_CLOEXEC.
  posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> argv;
  std::string exe = BR_LEADERBOARD_EXE;
  argv.push_back(exe.data());
  // argv needs mutable char pointers, so the arguments are copied first; the copies must stay
  // alive and unmoved until posix_spawn returns.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + exe);
  return pid;
}

// Follows the shell's convention: exit(3) gives 3, and death by SIGKILL, signal 9, gives 137.
int ExitCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}
}  // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string>& args, const std::string& logFile) : logFile_(logFile) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const int logFd = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  pid_ = Spawn(args, pipeFds[1], logFd);
  // The parent must give up its write end, or read would never report end of file when the child
  // dies without a banner.
  close(pipeFds[1]);
  close(logFd);

  // A sanitizer build starts slowly on a busy machine: be patient.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::string line;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd fd{pipeFds[0], POLLIN, 0};
    // Waiting in slices of 100 ms lets the loop check the deadline even when the child prints
    // nothing.
    if (poll(&fd, 1, 100) <= 0) continue;
    char c;
    const ssize_t n = read(pipeFds[0], &c, 1);
    if (n <= 0) break;  // the service ended without a banner
    if (c == '\n') break;
    line += c;
  }
  close(pipeFds[0]);
  banner_ = line;
  const size_t colon = line.rfind(':');
  if (line.rfind("listening on ", 0) == 0 && colon != std::string::npos) {
    port_ = std::atoi(line.c_str() + colon + 1);
  } else {
    Wait();
  }
}

ServiceProcess::~ServiceProcess() {
  if (!exited_) Stop(SIGKILL);
}

int ServiceProcess::Stop(int signal) {
  // Once the child is reaped the system may give its pid to another process, so no signal is sent
  // after that.
  if (exited_) return exitCode_;
  kill(pid_, signal);
  return Wait();
}

int ServiceProcess::Wait() {
  if (exited_) return exitCode_;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  exited_ = true;
  exitCode_ = ExitCode(status);
  return exitCode_;
}

int ConnectLoopback(int port, int seconds) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  timeval timeout{seconds, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  return fd;
}

int RunService(const std::vector<std::string>& args, std::string& stderrText) {
  TempDir dir;
  const std::string errFile = dir.File("stderr");
  const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = Spawn(args, outFd, errFd);
  close(errFd);
  close(outFd);
  // A command line it should refuse but takes would serve for good: end it after a while.
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // WNOHANG returns 0 while the child still runs. After a kill the blocking waitpid fills in the
  // status, so the caller sees 137.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    usleep(10000);
  }
  // Read after the child has ended, when the text is complete, and before dir removes the file on
  // return.
  stderrText = ReadFile(errFile);
  return ExitCode(status);
}

void MakeCertificate(const std::string& certFile, const std::string& keyFile) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
  for (const auto& [nid, value] : std::vector<std::pair<int, const char*>>{
           {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
  }
  X509_sign(cert, key, EVP_sha256());
  FILE* out = fopen(certFile.c_str(), "w");
  PEM_write_X509(out, cert);
  fclose(out);
  out = fopen(keyFile.c_str(), "w");
  PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  fclose(out);
  X509_free(cert);
  EVP_PKEY_free(key);
}

}  // namespace leaderboard::test
