#include "service.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "board.h"
#include "http_server.h"
#include "log.h"
#include "notify.h"
#include "rate_limiter.h"
#include "score_record.h"
#include "verifier.h"
#include "web_root.h"

namespace leaderboard {
namespace {

constexpr const char* kScoresPath = "/api/LeaderboardScores";
constexpr const char* kHealthPath = "/healthz";
constexpr const char* kJson = "application/json; charset=utf-8";
// Threads for the work that waits on the database (posts, single records, health checks); what a
// request waits for there never holds an I/O thread.
constexpr int kWorkers = 32;
// Jobs waiting for a worker past which a request is answered 503 at once rather than queued.
constexpr size_t kMaxQueued = 4096;
// What a client whose recordings fill its share of the queue is told to wait: about what a few
// replays take.
constexpr int kQueueRetrySeconds = 30;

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
      return "body larger than this request may carry";
    case 414:
      return "request target too long";
    case 415:
      return "Content-Type must be application/json";
    case 429:
      return "too many requests";
    case 431:
      return "request headers too large";
    case 503:
      return "database unavailable";
    default:
      return status >= 500 ? "internal error" : "request refused";
  }
}

http::Response Error(int status, std::string_view message) {
  http::Response response;
  response.status = status;
  response.contentType = kJson;
  response.body = ErrorJson(message);
  return response;
}

http::Response Json(std::string body, int status = 200) {
  http::Response response;
  response.status = status;
  response.contentType = kJson;
  response.body = std::move(body);
  return response;
}

// Whether the Content-Type names JSON, in UTF-8 when a character set is given.
bool IsJsonContentType(std::string_view value) {
  const auto lower = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
  };
  const auto trim = [](std::string_view text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::string_view();
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
  };
  std::string_view rest = value;
  size_t semicolon = rest.find(';');
  if (lower(trim(rest.substr(0, semicolon))) != "application/json") return false;
  while (semicolon != std::string_view::npos) {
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

constexpr std::string_view kRecordingSuffix = "/recording";

// "/api/LeaderboardScores/ID" (followed by `suffix`) with ID as up to ten digits, maybe negative:
// the id text, else "".
std::string_view RecordIdIn(std::string_view path, std::string_view suffix = {}) {
  const std::string_view prefix = "/api/LeaderboardScores/";
  if (path.substr(0, prefix.size()) != prefix) return {};
  if (path.size() < prefix.size() + suffix.size() || path.substr(path.size() - suffix.size()) != suffix) return {};
  std::string_view id = path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
  const std::string_view digits = !id.empty() && id[0] == '-' ? id.substr(1) : id;
  if (digits.empty() || digits.size() > 10) return {};
  for (const char c : digits) {
    if (c < '0' || c > '9') return {};
  }
  return id;
}

// A fixed set of threads for blocking work, fed in order.
class Workers {
 public:
  explicit Workers(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
  }
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
  }
  /// False (and nothing queued) when too much waits already.
  bool Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      if (jobs_.size() >= kMaxQueued) return false;
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
  }

 private:
  void Run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock lock(mutex_);
        wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty()) return;  // stopping, and everything queued is done
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class Service {
 public:
  Service(const ServiceOptions& options, ScoreStore& store, const ApiKeys& keys, Board& board,
          std::optional<WebRoot> webRoot, Verifiers* verifiers)
      : options_(options),
        store_(store),
        keys_(keys),
        board_(board),
        webRoot_(std::move(webRoot)),
        verifiers_(verifiers),
        byAddress_(options.addressRate),
        byKey_(options.keyRate),
        workers_(kWorkers) {}

  /// What a request may carry: a recording far more than a record.
  static size_t BodyCap(std::string_view method, std::string_view path) {
    return method == "POST" && !RecordIdIn(path, kRecordingSuffix).empty() ? kMaxUploadBytes : 4096;
  }

  // Runs on an I/O thread: what needs no database is answered here, the rest goes to a worker.
  void Handle(http::Request&& request, http::Reply reply) {
    const std::string& method = request.method;
    const bool read = method == "GET" || method == "HEAD";
    // A page of another origin: only of those the operator named, and then with the headers that
    // let its browser read the answer (and ask first, for a POST with a key).
    if (const std::string origin(request.Header("Origin")); !origin.empty() && !SameOrigin(request, origin)) {
      if (!AllowedOrigin(origin)) return reply(Error(403, "requests from this origin are not allowed"));
      reply = [reply = std::move(reply), origin](http::Response response) {
        response.headers.emplace_back("Access-Control-Allow-Origin", origin);
        response.headers.emplace_back("Vary", "Origin");
        reply(std::move(response));
      };
      if (method == "OPTIONS") return reply(Preflight());
    }
    if (request.path == kHealthPath) {
      if (!read) return reply(NotAllowed("GET, HEAD"));
      return OnWorker(std::move(reply), [this] {
        return store_.Healthy() ? Json("{\"status\":\"ok\"}") : Error(503, "database unavailable");
      });
    }
    if (request.path == kScoresPath) {
      if (read) return reply(Guarded(request, [&] { return Board(); }));
      if (method != "POST") return reply(NotAllowed("GET, HEAD, POST"));
      return PostScore(std::move(request), std::move(reply));
    }
    if (const std::string_view idText = RecordIdIn(request.path, kRecordingSuffix); !idText.empty()) {
      const long long id = std::stoll(std::string(idText));
      if (method == "POST") return PostRecording(std::move(request), std::move(reply), id);
      if (!read) return reply(NotAllowed("GET, HEAD, POST"));
      if (auto answer = Admission(request)) return reply(std::move(*answer));
      return OnWorker(std::move(reply), [this, id] {
        const auto status =
            id >= 1 && id <= INT32_MAX ? store_.RecordingStatusOf(static_cast<int32_t>(id)) : std::nullopt;
        if (!status) return Error(404, "no recording for that Id");
        return Json(RecordingJson(static_cast<int32_t>(id), *status));
      });
    }
    if (const std::string_view idText = RecordIdIn(request.path); !idText.empty()) {
      if (!read) return reply(NotAllowed("GET, HEAD"));
      const long long id = std::stoll(std::string(idText));
      if (auto answer = Admission(request)) return reply(std::move(*answer));
      return OnWorker(std::move(reply), [this, id] {
        const auto record = id >= 1 && id <= INT32_MAX ? store_.Find(static_cast<int32_t>(id)) : std::nullopt;
        if (!record) return Error(404, "no record with that Id");
        return Json(RecordJson(*record));
      });
    }
    if (webRoot_ && read)
      if (auto answer = webRoot_->Answer(request)) return reply(std::move(*answer));
    reply(Error(404, DefaultMessage(404)));
  }

 private:
  // The page's own origin is this service's: the scheme it serves and the host it was asked as.
  bool SameOrigin(const http::Request& request, const std::string& origin) const {
    const std::string own = (options_.certFile.empty() ? "http://" : "https://") + std::string(request.Header("Host"));
    return Lower(origin) == Lower(own);
  }

  bool AllowedOrigin(const std::string& origin) const {
    for (const std::string& allowed : options_.allowOrigins)
      if (Lower(origin) == Lower(allowed)) return true;
    return false;
  }

  static std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  }

  // What a browser asks before a cross-origin request with a key or a JSON body.
  static http::Response Preflight() {
    http::Response response;
    response.status = 204;
    response.headers = {{"Access-Control-Allow-Methods", "GET, HEAD, POST"},
                        {"Access-Control-Allow-Headers", "Content-Type, Content-Encoding, X-API-Key"},
                        {"Access-Control-Max-Age", "600"}};
    return response;
  }

  static http::Response NotAllowed(const char* allow) {
    http::Response response = Error(405, "method not allowed");
    response.headers.emplace_back("Allow", allow);
    return response;
  }

  static http::Response TooMany(int retryAfter) {
    http::Response response = Error(429, "too many requests");
    response.headers.emplace_back("Retry-After", std::to_string(retryAfter));
    return response;
  }

  // The address limit, the key and the key's limit, in that order: an answer when the request
  // does not pass, else nothing.
  std::optional<http::Response> Admission(const http::Request& request) {
    const auto now = RateLimiter::Clock::now();
    int retryAfter = 0;
    if (!byAddress_.Allow(request.remoteAddress, now, retryAfter)) return TooMany(retryAfter);
    const auto key = keys_.Match(request.Header("X-API-Key"));
    if (!key) return Error(401, "missing or wrong API key");
    if (!byKey_.Allow(std::to_string(*key), now, retryAfter)) return TooMany(retryAfter);
    return std::nullopt;
  }

  template <class Answer>
  http::Response Guarded(const http::Request& request, Answer answer) {
    if (auto refused = Admission(request)) return std::move(*refused);
    return answer();
  }

  http::Response Board() {
    const auto json = board_.Json();
    if (!json) {
      http::Response response = Error(503, "database unavailable");
      response.note = "database: out of touch, the board may be out of date";
      return response;
    }
    return Json(*json);
  }

  // Runs `work` on a worker and replies from there; a database out of reach answers 503.
  template <class Work>
  void OnWorker(http::Reply reply, Work work) {
    auto shared = std::make_shared<http::Reply>(std::move(reply));
    const bool queued = workers_.Post([shared, work = std::move(work)]() mutable {
      http::Response response;
      try {
        response = work();
      } catch (const StoreUnavailable& e) {
        response = Error(503, "database unavailable");
        response.note = std::string("database: ") + e.what();
      } catch (const std::exception& e) {
        response = Error(500, "internal error");
        response.note = e.what();
      }
      (*shared)(std::move(response));
    });
    if (!queued) (*shared)(Busy());
  }

  void PostScore(http::Request&& request, http::Reply reply) {
    if (auto refused = Admission(request)) return reply(std::move(*refused));
    if (!IsJsonContentType(request.Header("Content-Type"))) {
      return reply(Error(415, "Content-Type must be application/json"));
    }
    ParsedRecord parsed = ParseRecordBody(request.body);
    if (!parsed.record) return reply(Error(400, parsed.error));
    // A store that writes on a thread of its own (SQLite, committing what comes at once together)
    // answers from there; the others are waited for on a worker.
    if (postsWaiting_ >= static_cast<int>(kMaxQueued)) return reply(Busy());
    ++postsWaiting_;
    auto shared = std::make_shared<http::Reply>(std::move(reply));
    const bool taken = store_.AddAsync(*parsed.record, [this, shared](const AddResult* added, std::exception_ptr error) {
      --postsWaiting_;
      http::Response response;
      try {
        if (error) std::rethrow_exception(error);
        response = Stored(*added);
      } catch (const StoreUnavailable& e) {
        response = Error(503, "database unavailable");
        response.note = std::string("database: ") + e.what();
      } catch (const std::exception& e) {
        response = Error(500, "internal error");
        response.note = e.what();
      }
      (*shared)(std::move(response));
    });
    if (taken) return;
    --postsWaiting_;
    OnWorker(std::move(*shared), [this, record = std::move(*parsed.record)] { return Stored(store_.Add(record)); });
  }

  static std::string RecordingJson(int32_t id, const ScoreStore::RecordingStatus& status) {
    nlohmann::ordered_json j;
    j["Id"] = id;
    j["State"] = status.state;
    if (!status.reason.empty()) j["Reason"] = status.reason;
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }

  // A record's recording: capped before it is read (BodyCap), unpacked and checked on a worker,
  // then queued for the verifiers unless the record has one, or its address or key has as many
  // waiting as they may.
  void PostRecording(http::Request&& request, http::Reply reply, long long id) {
    const auto now = RateLimiter::Clock::now();
    int retryAfter = 0;
    if (!byAddress_.Allow(request.remoteAddress, now, retryAfter)) return reply(TooMany(retryAfter));
    const auto key = keys_.Match(request.Header("X-API-Key"));
    if (!key) return reply(Error(401, "missing or wrong API key"));
    if (!byKey_.Allow(std::to_string(*key), now, retryAfter)) return reply(TooMany(retryAfter));
    std::string type(request.Header("Content-Type"));
    type = Lower(type.substr(0, type.find(';')));
    type.erase(type.find_last_not_of(" \t") + 1);
    if (type != "application/octet-stream") return reply(Error(415, "Content-Type must be application/octet-stream"));
    std::string encoding = Lower(std::string(request.Header("Content-Encoding")));
    if (encoding.empty()) encoding = "identity";
    if (encoding != "gzip" && encoding != "identity") return reply(Error(415, "Content-Encoding must be gzip"));
    if (id < 1 || id > INT32_MAX) return reply(Error(404, "no record with that Id"));
    ScoreStore::RecordingUpload upload;
    upload.scoreId = static_cast<int32_t>(id);
    upload.bytes = std::move(request.body);
    upload.encoding = encoding;
    upload.keyIndex = static_cast<int>(*key);
    upload.address = request.remoteAddress;
    upload.perAddress = options_.recordingsPerAddress;
    upload.perKey = options_.recordingsPerKey;
    OnWorker(std::move(reply), [this, upload = std::move(upload)]() {
      std::string why;
      bool tooLarge = false;
      if (!UnpackRecording(upload.bytes, upload.encoding, why, &tooLarge))
        return Error(tooLarge ? 413 : 400, why);
      std::string state;
      switch (store_.QueueRecording(upload, &state)) {
        case ScoreStore::Queued::NoRecord:
          return Error(404, "no record with that Id");
        case ScoreStore::Queued::AddressFull:
        case ScoreStore::Queued::KeyFull: {
          http::Response full = TooMany(kQueueRetrySeconds);
          full.body = ErrorJson("too many recordings waiting to be verified; try again later");
          return full;
        }
        case ScoreStore::Queued::Already:
          // The first recording of a record is the one judged; sending it again is no fault.
          return Json(RecordingJson(upload.scoreId, {state, ""}), state == "queued" || state == "verifying" ? 202 : 200);
        case ScoreStore::Queued::Added:
          break;
      }
      if (verifiers_) verifiers_->Wake();
      http::Response accepted = Json(RecordingJson(upload.scoreId, {"queued", ""}), 202);
      accepted.headers.emplace_back("Location", std::string(kScoresPath) + "/" + std::to_string(upload.scoreId) +
                                                    std::string(kRecordingSuffix));
      return accepted;
    });
  }

  // The answer to a record stored (or found stored already), once it is on the board.
  http::Response Stored(const AddResult& added) {
    if (added.created) board_.Added(added.record);
    http::Response response = Json(RecordJson(added.record), 201);
    response.headers.emplace_back("Location", std::string(kScoresPath) + "/" + std::to_string(added.record.id));
    return response;
  }

  static http::Response Busy() {
    http::Response busy = Error(503, "service busy");
    busy.headers.emplace_back("Retry-After", "1");
    busy.note = "every worker busy";
    return busy;
  }

  const ServiceOptions& options_;
  ScoreStore& store_;
  const ApiKeys& keys_;
  leaderboard::Board& board_;
  const std::optional<WebRoot> webRoot_;
  Verifiers* verifiers_;  // this process's, or null
  RateLimiter byAddress_;
  RateLimiter byKey_;
  std::atomic<int> postsWaiting_{0};  // handed to the store's own writer and not yet answered
  Workers workers_;
};

}  // namespace

namespace {

// The verifiers this process runs, with the games that exist; null when it runs none (a line in
// the log says why, and what limits the replays run under).
std::unique_ptr<Verifiers> MakeVerifiers(const ServiceOptions& options, ScoreStore& store,
                                         std::function<void(const ScoreRecord&)> verified) {
  if (options.verifiers == 0) {
    LogLine("verify: no verifiers in this process; recordings wait in the queue for one elsewhere");
    return nullptr;
  }
  VerifierOptions verifierOptions;
  for (const std::string& game : options.verifyWith.empty() ? std::vector<std::string>{GameBesideService()}
                                                             : options.verifyWith) {
    if (access(game.c_str(), X_OK) == 0)
      verifierOptions.games.push_back(game);
    else
      LogLine("verify: cannot run " + game + " to replay recordings with");
  }
  if (verifierOptions.games.empty()) {
    LogLine("verify: no game to replay recordings with; they wait in the queue for a verifier elsewhere");
    return nullptr;
  }
  verifierOptions.count = options.verifiers;
  verifierOptions.limits.cpuSeconds = options.verifyCpuSeconds;
  verifierOptions.limits.memoryBytes = static_cast<uint64_t>(options.verifyMemoryMb) << 20;
  verifierOptions.limits.wall = std::chrono::seconds(2 * options.verifyCpuSeconds + 10);
  LogLine(SandboxSummary());
  std::string games;
  for (const std::string& game : verifierOptions.games) games += (games.empty() ? "" : ", ") + game;
  LogLine("verify: " + std::to_string(options.verifiers) + " verifiers replaying with " + games);
  auto verifiers = std::make_unique<Verifiers>(store, std::move(verifierOptions), std::move(verified));
  verifiers->Start();
  return verifiers;
}

}  // namespace

int RunVerifiersOnly(const ServiceOptions& options, ScoreStore& store) {
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  LogLine("verifying the queue of " + RedactDatabase(options.database));
  auto verifiers = MakeVerifiers(options, store, nullptr);
  if (!verifiers) return 1;
  int signal = 0;
  sigwait(&stopSignals, &signal);
  LogLine(std::string("stopping on ") + (signal == SIGINT ? "SIGINT" : "SIGTERM") + ": ending the replays under way");
  verifiers->Stop();
  return 0;
}

int Serve(const ServiceOptions& options, ScoreStore& store, const ApiKeys& keys) {
  leaderboard::Board board(store, options.maxRecords, options.verifiedOnly);
  try {
    board.Start();
  } catch (const StoreUnavailable& e) {
    LogLine(std::string("cannot read the records: ") + e.what());
    return 1;
  }
  std::optional<WebRoot> webRoot;
  if (!options.webRoot.empty()) {
    std::string error;
    webRoot = WebRoot::Open(options.webRoot, error);
    if (!webRoot) {
      LogLine(error);
      return 1;
    }
  }
  auto verifiers = MakeVerifiers(options, store, [&board](const ScoreRecord& record) { board.Verified(record); });
  auto service = std::make_unique<Service>(options, store, keys, board, std::move(webRoot), verifiers.get());

  // Every connection is a file descriptor: the soft limit is raised to what the cap needs (with room
  // for the database, the log and the listener), or the cap lowered to what the hard limit allows.
  int maxConnections = options.maxConnections;
  constexpr rlim_t kSpareFiles = 256;
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    const rlim_t needed = static_cast<rlim_t>(maxConnections) + kSpareFiles;
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
      files.rlim_cur = files.rlim_max == RLIM_INFINITY ? needed : std::min(needed, files.rlim_max);
      setrlimit(RLIMIT_NOFILE, &files);
      getrlimit(RLIMIT_NOFILE, &files);
    }
    if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < needed) {
      maxConnections = static_cast<int>(files.rlim_cur > 2 * kSpareFiles ? files.rlim_cur - kSpareFiles
                                                                          : files.rlim_cur / 2);
      LogLine("--max-connections " + std::to_string(options.maxConnections) + " is more than the open-file limit (" +
              std::to_string(files.rlim_cur) + ") allows: serving at most " + std::to_string(maxConnections));
    }
  }

  http::ServerOptions serverOptions;
  serverOptions.host = options.host;
  serverOptions.port = options.port;
  serverOptions.certFile = options.certFile;
  serverOptions.keyFile = options.keyFile;
  serverOptions.threads = options.threads;
  serverOptions.maxConnections = maxConnections;
  serverOptions.addressConnections = options.addressConnections;
  serverOptions.bodyLimit = &Service::BodyCap;
  std::string error;
  auto server = http::Server::Create(
      serverOptions,
      [&service](http::Request&& request, http::Reply reply) { service->Handle(std::move(request), std::move(reply)); },
      [](int status) { return Error(status, DefaultMessage(status)); }, error);
  if (!server) {
    LogLine(error);
    return 1;
  }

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
    NotifyServiceManager("STOPPING=1");
    server->Stop();
  });

  const std::string hostForUrl = options.host.find(':') != std::string::npos ? "[" + options.host + "]" : options.host;
  const std::string url =
      (options.certFile.empty() ? "http://" : "https://") + hostForUrl + ":" + std::to_string(server->port());
  LogLine("serving " + RedactDatabase(options.database) + " with " + std::to_string(keys.size()) +
          (keys.size() == 1 ? " API key" : " API keys"));
  std::printf("listening on %s\n", url.c_str());
  std::fflush(stdout);
  NotifyServiceManager("READY=1");

  const bool ran = server->Run();
  serving = false;
  pthread_kill(stopper.native_handle(), SIGTERM);  // wakes the waiting thread if no signal came
  stopper.join();
  service.reset();  // the workers finish what they hold
  verifiers.reset();  // a replay under way is ended, its recording left queued
  board.Stop();
  if (!ran && !signalled) {
    LogLine("the server stopped accepting connections");
    return 1;
  }
  return 0;
}

}  // namespace leaderboard
