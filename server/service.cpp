#include "service.h"

#include <dirent.h>
#include <httplib.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include "log.h"
#include "rate_limiter.h"
#include "score_record.h"

namespace leaderboard {
namespace {

constexpr const char* kScoresPath = "/api/LeaderboardScores";
constexpr const char* kScorePattern = R"(/api/LeaderboardScores/(-?\d{1,10}))";
constexpr const char* kHealthPath = "/healthz";
constexpr size_t kMaxBody = 4096;
constexpr const char* kJson = "application/json; charset=utf-8";

// What the request log line needs from the handler that ran on this thread.
struct RequestTrace {
  std::chrono::steady_clock::time_point start;
  bool started = false;
  std::string note;  // why the request failed on our side (the database's message), if it did
};
thread_local RequestTrace trace;

// The path as it may go into a log line: printable ASCII only, and not too long.
std::string LoggablePath(const std::string& path) {
  std::string out;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x21 || byte > 0x7E || c == '%') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
    if (out.size() > 200) {
      out += "...";
      break;
    }
  }
  return out.empty() ? "-" : out;
}

void SetError(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_content(ErrorJson(message), kJson);
}

std::string DefaultMessage(int status) {
  switch (status) {
    case 400:
      return "bad request";
    case 401:
      return "missing or wrong API key";
    case 404:
      return "not found";
    case 405:
      return "method not allowed";
    case 413:
      return "body larger than 4096 bytes";
    case 414:
      return "request target too long";
    case 415:
      return "Content-Type must be application/json";
    case 429:
      return "too many requests";
    case 503:
      return "database unavailable";
    default:
      return status >= 500 ? "internal error" : "request refused";
  }
}

// Whether the Content-Type names JSON, in UTF-8 when a character set is given.
bool IsJsonContentType(const std::string& value) {
  const auto lower = [](std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
  };
  const auto trim = [](std::string text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  std::string rest = value;
  size_t semicolon = rest.find(';');
  if (lower(trim(rest.substr(0, semicolon))) != "application/json") return false;
  while (semicolon != std::string::npos) {
    rest = rest.substr(semicolon + 1);
    semicolon = rest.find(';');
    const std::string parameter = lower(trim(rest.substr(0, semicolon)));
    if (parameter.rfind("charset=", 0) == 0) {
      std::string charset = parameter.substr(8);
      if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') {
        charset = charset.substr(1, charset.size() - 2);
      }
      if (charset != "utf-8" && charset != "utf8") return false;
    }
  }
  return true;
}

// Connections with a request between its headers and its answer. Stopping lets these finish and
// ends the others, which would otherwise sit in the keep-alive wait until it times out.
class RequestsInFlight {
 public:
  static std::string Key(const std::string& address, int port) { return address + " " + std::to_string(port); }
  void Begin(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    keys_.insert(Key(req.remote_addr, req.remote_port));
  }
  void End(const httplib::Request& req) {
    std::lock_guard lock(mutex_);
    keys_.erase(Key(req.remote_addr, req.remote_port));
  }
  bool Contains(const std::string& key) {
    std::lock_guard lock(mutex_);
    return keys_.contains(key);
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> keys_;
};

int PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  return -1;
}

// Shuts the reading side of every connection accepted on `port` that has no request in flight:
// its thread sees the end of the stream and closes it. (The library keeps no list of them.)
void EndIdleConnections(int port, RequestsInFlight& inFlight) {
  DIR* fds = opendir("/proc/self/fd");
  if (!fds) return;
  while (const dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    if (fd <= STDERR_FILENO || fd == dirfd(fds)) continue;
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) continue;
    sockaddr_storage local{}, peer{};
    length = sizeof local;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) != 0 || PortOf(local) != port) continue;
    length = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;  // the listener
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<sockaddr*>(&peer), length, host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0) {
      continue;
    }
    if (!inFlight.Contains(RequestsInFlight::Key(host, PortOf(peer)))) shutdown(fd, SHUT_RD);
  }
  closedir(fds);
}

class Service {
 public:
  RequestsInFlight& inFlight() { return inFlight_; }

  Service(const ServiceOptions& options, ScoreStore& store, const ApiKeys& keys)
      : options_(options), store_(store), keys_(keys), byAddress_(options.addressRate), byKey_(options.keyRate) {}

  void Install(httplib::Server& server) {
    server.new_task_queue = [threads = options_.threads] { return new httplib::ThreadPool(threads); };
    server.set_payload_max_length(kMaxBody);
    server.set_tcp_nodelay(true);  // an answer goes out in more than one write
    server.set_keep_alive_max_count(1000);
    server.set_keep_alive_timeout(5);
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    // The library offers the port to share (SO_REUSEPORT): a second service started on a port in
    // use would then listen beside the first and take part of its clients, each with its own
    // records. Only a port left in TIME_WAIT may be taken again, so a restart is not held up.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      inFlight_.Begin(req);
      trace.start = std::chrono::steady_clock::now();
      trace.started = true;
      trace.note.clear();
      return httplib::Server::HandlerResponse::Unhandled;
    });
    server.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
      LogRequest(req, res);
      inFlight_.End(req);
    });
    server.set_error_handler([](const httplib::Request&, httplib::Response& res) {
      if (res.body.empty()) SetError(res, res.status, DefaultMessage(res.status));
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
      try {
        if (error) std::rethrow_exception(error);
      } catch (const std::exception& e) {
        trace.note = e.what();
      } catch (...) {
      }
      SetError(res, 500, "internal error");
    });

    server.Get(kHealthPath, [this](const httplib::Request&, httplib::Response& res) {
      if (store_.Healthy()) {
        res.set_content("{\"status\":\"ok\"}", kJson);
      } else {
        SetError(res, 503, "database unavailable");
      }
    });
    server.Get(kScoresPath, [this](const httplib::Request& req, httplib::Response& res) {
      Guarded(req, res, [&] { res.set_content(RecordsJson(store_.Best(options_.maxRecords)), kJson); });
    });
    server.Get(kScorePattern, [this](const httplib::Request& req, httplib::Response& res) {
      Guarded(req, res, [&] {
        const long long id = std::stoll(req.matches[1]);
        const auto record = id >= 1 && id <= INT32_MAX ? store_.Find(static_cast<int32_t>(id)) : std::nullopt;
        if (!record) return SetError(res, 404, "no record with that Id");
        res.set_content(RecordJson(*record), kJson);
      });
    });
    // The body is read here, at most kMaxBody bytes of it whatever the framing (a chunked body
    // carries no length for the server's own limit to check).
    server.Post(kScoresPath,
                [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
                  std::string body;
                  bool tooLarge = false;
                  const bool complete = reader([&](const char* data, size_t length) {
                    if (body.size() + length > kMaxBody) {
                      tooLarge = true;
                      return false;
                    }
                    body.append(data, length);
                    return true;
                  });
                  if (tooLarge || res.status == 413) {
                    res.set_header("Connection", "close");
                    return SetError(res, 413, DefaultMessage(413));
                  }
                  if (!complete) {
                    res.set_header("Connection", "close");
                    return SetError(res, 400, "the body could not be read");
                  }
                  Guarded(req, res, [&] { PostScore(req, body, res); });
                });

    // The other methods on our paths are known resources with the wrong verb.
    const auto notAllowed = [](const char* allow) {
      return [allow](const httplib::Request&, httplib::Response& res) {
        res.set_header("Allow", allow);
        SetError(res, 405, "method not allowed");
      };
    };
    for (const char* path : {kScoresPath, kScorePattern, kHealthPath}) {
      const char* allow = std::string_view(path) == kScoresPath ? "GET, HEAD, POST" : "GET, HEAD";
      server.Put(path, notAllowed(allow));
      server.Patch(path, notAllowed(allow));
      server.Delete(path, notAllowed(allow));
      server.Options(path, notAllowed(allow));
      if (std::string_view(path) != kScoresPath) server.Post(path, notAllowed(allow));
    }
  }

 private:
  // Runs `handle` for a request that passed the address limit, the key check and the key's limit;
  // a database that cannot be reached answers 503.
  template <class Handle>
  void Guarded(const httplib::Request& req, httplib::Response& res, Handle handle) {
    const auto now = RateLimiter::Clock::now();
    int retryAfter = 0;
    if (!byAddress_.Allow(req.remote_addr, now, retryAfter)) return TooMany(res, retryAfter);
    const auto key = keys_.Match(req.get_header_value("X-API-Key"));
    if (!key) return SetError(res, 401, "missing or wrong API key");
    if (!byKey_.Allow(std::to_string(*key), now, retryAfter)) return TooMany(res, retryAfter);
    try {
      handle();
    } catch (const StoreUnavailable& e) {
      trace.note = std::string("database: ") + e.what();
      SetError(res, 503, "database unavailable");
    }
  }

  static void TooMany(httplib::Response& res, int retryAfter) {
    res.set_header("Retry-After", std::to_string(retryAfter));
    SetError(res, 429, "too many requests");
  }

  void PostScore(const httplib::Request& req, const std::string& body, httplib::Response& res) {
    if (!IsJsonContentType(req.get_header_value("Content-Type"))) {
      return SetError(res, 415, "Content-Type must be application/json");
    }
    ParsedRecord parsed = ParseRecordBody(body);
    if (!parsed.record) return SetError(res, 400, parsed.error);
    const AddResult added = store_.Add(*parsed.record);
    res.status = 201;
    res.set_header("Location", std::string(kScoresPath) + "/" + std::to_string(added.record.id));
    res.set_content(RecordJson(added.record), kJson);
  }

  static void LogRequest(const httplib::Request& req, const httplib::Response& res) {
    std::string line = req.method.empty() ? "-" : req.method;
    line += ' ';
    line += LoggablePath(req.path);
    line += ' ';
    line += std::to_string(res.status);
    if (trace.started) {
      const double ms =
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - trace.start).count();
      char took[32];
      std::snprintf(took, sizeof took, " %.2fms", ms);
      line += took;
    } else {
      line += " -";
    }
    if (!trace.note.empty()) {
      line += ' ';
      for (const char c : trace.note) line += (c == '\n' || c == '\r') ? ' ' : c;
    }
    trace = RequestTrace{};
    LogLine(line);
  }

  const ServiceOptions& options_;
  RequestsInFlight inFlight_;
  ScoreStore& store_;
  const ApiKeys& keys_;
  RateLimiter byAddress_;
  RateLimiter byKey_;
};

// The library listens with a queue of 5 connections: a crowd of clients connecting at once would see
// theirs dropped. Listening again on the bound socket widens the queue.
template <class Base>
class WideBacklog : public Base {
 public:
  using Base::Base;
  void WidenBacklog() { ::listen(this->svr_sock_, SOMAXCONN); }
};
using PlainServer = WideBacklog<httplib::Server>;
using TlsServer = WideBacklog<httplib::SSLServer>;

void WidenBacklog(httplib::Server& server) {
  if (auto* tls = dynamic_cast<TlsServer*>(&server)) return tls->WidenBacklog();
  if (auto* plain = dynamic_cast<PlainServer*>(&server)) plain->WidenBacklog();
}

std::unique_ptr<httplib::Server> MakeServer(const ServiceOptions& options, std::string& error) {
  if (options.certFile.empty()) return std::make_unique<PlainServer>();
  auto server = std::make_unique<TlsServer>([&](SSL_CTX& context) {
    SSL_CTX_set_min_proto_version(&context, TLS1_2_VERSION);
    SSL_CTX_set_options(&context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    if (SSL_CTX_use_certificate_chain_file(&context, options.certFile.c_str()) != 1) {
      error = "cannot load the certificate " + options.certFile;
      return false;
    }
    if (SSL_CTX_use_PrivateKey_file(&context, options.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      error = "cannot load the private key " + options.keyFile;
      return false;
    }
    if (SSL_CTX_check_private_key(&context) != 1) {
      error = "the key " + options.keyFile + " does not belong to the certificate " + options.certFile;
      return false;
    }
    return true;
  });
  if (!server->is_valid()) return nullptr;
  return server;
}

}  // namespace

int Serve(const ServiceOptions& options, ScoreStore& store, const ApiKeys& keys) {
  std::string error;
  std::unique_ptr<httplib::Server> server = MakeServer(options, error);
  if (!server) {
    LogLine(error.empty() ? "cannot set up TLS" : error);
    return 1;
  }
  Service service(options, store, keys);
  service.Install(*server);

  int port = options.port;
  const bool bound =
      port == 0 ? (port = server->bind_to_any_port(options.host)) > 0 : server->bind_to_port(options.host, port);
  const std::string hostForUrl = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  if (!bound) {
    LogLine("cannot listen on " + hostForUrl + ":" + std::to_string(options.port));
    return 1;
  }
  WidenBacklog(*server);

  // A thread of its own waits for the stop signal, so that stopping runs outside a signal handler.
  std::atomic<bool> serving{true};
  std::atomic<bool> signalled{false};
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  std::thread stopper([&] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    if (!serving) return;
    signalled = true;
    LogLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") +
            ": finishing the requests in flight");
    // stop() does nothing until the server loop runs; keep asking until it has ended.
    while (serving) {
      server->stop();
      EndIdleConnections(port, service.inFlight());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  const std::string url = (options.certFile.empty() ? "http://" : "https://") + hostForUrl + ":" + std::to_string(port);
  LogLine("serving " + RedactDatabase(options.database) + " with " + std::to_string(keys.size()) +
          (keys.size() == 1 ? " API key" : " API keys"));
  std::printf("listening on %s\n", url.c_str());
  std::fflush(stdout);

  const bool listened = server->listen_after_bind();
  serving = false;
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiting thread if no signal came
  stopper.join();
  if (!listened && !signalled) {
    LogLine("the server stopped accepting connections");
    return 1;
  }
  return 0;
}

}  // namespace leaderboard
