// The HTTP client of platform/http.h and the engine service that owns it. What is the same on every
// platform lives here: which requests may go, the default headers, the count of requests under
// way, when the transport starts and stops, and resuming the awaiting task on the main loop.
#include "engine/services/http_service.h"

#include <atomic>
#include <cctype>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/services/http_transport.h"
#include "platform/time.h"

namespace br {

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The host part of "scheme://[userinfo@]host[:port][/...]", lower case, brackets kept for IPv6.
std::string HostOf(const std::string& url) {
  size_t start = url.find("://");
  if (start == std::string::npos) return {};
  start += 3;
  size_t end = url.find_first_of("/?#", start);
  std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return Lower(authority.substr(0, close == std::string::npos ? std::string::npos : close + 1));
  }
  return Lower(authority.substr(0, authority.find(':')));
}

}  // namespace

bool IsLoopbackUrl(const std::string& url) {
  std::string host = HostOf(url);
  if (host == "localhost" || host == "[::1]") return true;
  // 127.0.0.0/8, written as four decimal parts.
  if (!host.starts_with("127.")) return false;
  int parts = 0, digits = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
    } else if (std::isdigit(static_cast<unsigned char>(c)) && digits < 3) {
      ++digits;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

std::string HttpRefusal(const HttpRequest& rq) {
  bool https = Lower(rq.url.substr(0, 8)) == "https://";
  bool http = Lower(rq.url.substr(0, 7)) == "http://";
  if (https || (http && IsLoopbackUrl(rq.url))) return {};
  return "only https:// (or http:// to this machine) is allowed";
}

// Everything of the client is used on the main thread, but for the count of requests under way,
// which the transport lowers from its own thread as it hands each one back.
struct HttpClient::Impl {
  enum class Phase { Idle, Running, Failed, Stopped };

  std::vector<std::pair<std::string, std::string>> defaultHeaders;
  std::string caFile;
  size_t maxBody = 1 << 20;
  std::atomic<int> inFlight{0};

  Phase phase = Phase::Idle;
  std::string failure;  // Failed: why the transport could not start
  std::vector<std::unique_ptr<HttpExchange>> waiting;  // made before the transport started
  std::unique_ptr<HttpTransport> transport = MakeHttpTransport([this](std::unique_ptr<HttpExchange> x) {
    HandBack(std::move(x));
  });

  ~Impl() { Stop(); }

  // On any thread: the response is in, the task goes on at the next frame.
  void HandBack(std::unique_ptr<HttpExchange> x) {
    std::coroutine_handle<> h = x->resume;
    x.reset();
    --inFlight;
    PostToMainLoop([h] { h.resume(); });
  }

  static void Fail(std::unique_ptr<HttpExchange> x, std::string why, Impl& self) {
    x->state->response.status = 0;
    x->state->response.error = std::move(why);
    self.HandBack(std::move(x));
  }

  void Enqueue(HttpSend::State* s, std::coroutine_handle<> h) {
    auto x = std::make_unique<HttpExchange>();
    x->state = s;
    x->resume = h;
    x->caFile = caFile;
    x->maxBody = maxBody;
    ++inFlight;
    // The default headers go first, in the order they were set, then the request's own.
    std::vector<std::pair<std::string, std::string>> all = defaultHeaders;
    all.insert(all.end(), s->request.headers.begin(), s->request.headers.end());
    s->request.headers = std::move(all);
    s->response = {};
    if (std::string why = HttpRefusal(s->request); !why.empty()) return Fail(std::move(x), why, *this);
    switch (phase) {
      case Phase::Idle:
        waiting.push_back(std::move(x));
        break;
      case Phase::Running:
        transport->Carry(std::move(x));
        break;
      case Phase::Failed:
        Fail(std::move(x), failure, *this);
        break;
      case Phase::Stopped:
        Fail(std::move(x), "the game is closing", *this);
        break;
    }
  }

  void StartIfAsked() {
    if (phase != Phase::Idle || waiting.empty()) return;
    std::string error;
    if (transport->Start(error)) {
      phase = Phase::Running;
    } else {
      // Every request fails, saying why, until the client goes.
      phase = Phase::Failed;
      failure = error;
    }
    std::vector<std::unique_ptr<HttpExchange>> now;
    now.swap(waiting);
    for (auto& x : now) {
      if (phase == Phase::Running)
        transport->Carry(std::move(x));
      else
        Fail(std::move(x), failure, *this);
    }
  }

  void Stop() {
    if (phase == Phase::Stopped) return;
    if (phase == Phase::Running) transport->Stop(HttpService::kQuitGrace);
    phase = Phase::Stopped;
    std::vector<std::unique_ptr<HttpExchange>> never;
    never.swap(waiting);
    for (auto& x : never) Fail(std::move(x), "the game is closing", *this);
  }
};

void HttpSend::await_suspend(std::coroutine_handle<> h) {
  HttpClient::Shared().impl_->Enqueue(s_, h);
}

HttpResponse HttpSend::await_resume() {
  std::unique_ptr<State> own(s_);
  return std::move(own->response);
}

HttpClient& HttpClient::Shared() {
  Engine* engine = Engine::TryCurrent();
  HttpService* service = engine ? engine->System<HttpService>() : nullptr;
  if (!service) throw std::logic_error("no HTTP service runs in this engine");
  return service->Client();
}

HttpClient::HttpClient() : impl_(new Impl) {}
HttpClient::~HttpClient() {
  delete impl_;
}

void HttpClient::SetDefaultHeader(const std::string& name, const std::string& value) {
  for (auto& h : impl_->defaultHeaders)
    if (Lower(h.first) == Lower(name)) {
      h.second = value;
      return;
    }
  impl_->defaultHeaders.emplace_back(name, value);
}

void HttpClient::SetCaFile(const std::string& path) {
  impl_->caFile = path;
}

void HttpClient::SetMaxBodyBytes(size_t bytes) {
  impl_->maxBody = bytes;
}

HttpSend HttpClient::Send(HttpRequest request) {
  return HttpSend(new HttpSend::State{std::move(request), {}});
}

int HttpClient::InFlight() const {
  return impl_->inFlight.load();
}

HttpService::HttpService() : client_(new HttpClient) {}
HttpService::~HttpService() = default;

void HttpService::PollInput() {
  client_->impl_->StartIfAsked();
}

void HttpService::Quit() {
  client_->impl_->Stop();
}

}  // namespace br
