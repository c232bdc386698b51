// The process's HTTP client on libcurl: one worker thread drives a multi handle, so connections,
// resolved names and TLS sessions are kept between requests; answers go back to the main loop.
//
// libcurl and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH, HTTP/2...) are not
// linked to the program: loading them costs every start some fifteen milliseconds, and most runs
// never send a request. The worker loads it when the client is first used.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/http.h"
#include "platform/time.h"

namespace br {

struct HttpSend::State {
  HttpRequest request;
  HttpResponse response;
};

namespace {

constexpr long kConnectTimeoutMs = 5000;
constexpr long kTotalTimeoutMs = 15000;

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

// The libcurl functions the client calls, looked up once in the loaded library.
#define BR_CURL_FUNCTIONS(X)                                                                          \
  X(global_init) X(easy_init) X(easy_setopt) X(easy_getinfo) X(easy_strerror) X(easy_cleanup)          \
  X(multi_init) X(multi_add_handle) X(multi_remove_handle) X(multi_perform) X(multi_info_read)         \
  X(multi_poll) X(multi_wakeup) X(multi_cleanup) X(share_init) X(share_setopt) X(share_cleanup)         \
  X(slist_append) X(slist_free_all)

struct Curl {
#define BR_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
  BR_CURL_FUNCTIONS(BR_CURL_MEMBER)
#undef BR_CURL_MEMBER
};

#ifndef BR_CURL_LIBRARY
#define BR_CURL_LIBRARY "libcurl.so.4"
#endif

// Loads libcurl, once for the process; empty `error` when it is there whole.
const Curl& LoadCurl(std::string& error) {
  static Curl curl;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept loaded until the process ends: its TLS library registers exit handlers of its own.
    void* lib = dlopen(BR_CURL_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!lib) {
      const char* why = dlerror();
      failure = std::string("cannot load ") + BR_CURL_LIBRARY + (why ? std::string(" (") + why + ")" : "");
      return;
    }
#define BR_CURL_LOOKUP(name)                                                                   \
  curl.name = reinterpret_cast<decltype(curl.name)>(dlsym(lib, "curl_" #name));             \
  if (!curl.name && failure.empty()) failure = std::string(BR_CURL_LIBRARY) + " has no curl_" #name;
    BR_CURL_FUNCTIONS(BR_CURL_LOOKUP)
#undef BR_CURL_LOOKUP
  });
  error = failure;
  return curl;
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

struct HttpClient::Impl {
  struct Job {
    HttpSend::State* state;
    std::coroutine_handle<> resume;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    size_t maxBody = 0;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
  };

  std::mutex mutex;
  std::condition_variable wake;  // before the library is loaded: a job or the end
  std::deque<std::unique_ptr<Job>> queued;
  std::vector<std::pair<std::string, std::string>> defaultHeaders;
  std::string caFile;
  size_t maxBody = 1 << 20;
  std::atomic<int> inFlight{0};
  bool stopping = false;
  bool loaded = false;  // `curl` and `multi` are ready (under `mutex`)

  Curl curl;
  CURLM* multi = nullptr;
  CURLSH* share = nullptr;
  std::thread worker;

  Impl() {
    worker = std::thread([this] { Run(); });
  }

  ~Impl() {
    bool wakeMulti;
    {
      std::lock_guard lock(mutex);
      stopping = true;
      wakeMulti = loaded;
    }
    if (wakeMulti) curl.multi_wakeup(multi);
    wake.notify_all();
    if (worker.joinable()) worker.join();
    if (loaded) {
      curl.multi_cleanup(multi);
      curl.share_cleanup(share);
    }
  }

  // On the worker: loads libcurl and makes the handles. Until it is done, jobs wait in `queued`.
  bool Load(std::string& error) {
    curl = LoadCurl(error);
    if (!error.empty()) return false;
    if (curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK || !(multi = curl.multi_init()) ||
        !(share = curl.share_init())) {
      error = "cannot start libcurl";
      return false;
    }
    // Only the worker touches these handles, so the share needs no locks.
    curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl.share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    std::lock_guard lock(mutex);
    loaded = true;
    return true;
  }

  // Without libcurl every request fails, saying why, until the client goes.
  void RefuseAll(const std::string& error) {
    for (;;) {
      std::deque<std::unique_ptr<Job>> jobs;
      {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return stopping || !queued.empty(); });
        if (stopping) return;
        jobs.swap(queued);
      }
      for (auto& job : jobs) {
        Refuse(*job, error);
        HandBack(std::move(job));
      }
    }
  }

  static size_t Write(char* data, size_t size, size_t n, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t bytes = size * n;
    if (!job->state->request.readBody) return bytes;
    std::string& body = job->state->response.body;
    if (body.size() + bytes > job->maxBody) {
      job->tooLarge = true;
      return 0;  // stops the transfer
    }
    body.append(data, bytes);
    return bytes;
  }

  void Enqueue(HttpSend::State* s, std::coroutine_handle<> h) {
    auto job = std::make_unique<Job>();
    job->state = s;
    job->resume = h;
    ++inFlight;
    bool wakeMulti;
    {
      std::lock_guard lock(mutex);
      // The default headers go first, in the order they were set, then the request's own.
      std::vector<std::pair<std::string, std::string>> all = defaultHeaders;
      all.insert(all.end(), s->request.headers.begin(), s->request.headers.end());
      s->request.headers = std::move(all);
      job->maxBody = maxBody;
      s->response = {};
      queued.push_back(std::move(job));
      wakeMulti = loaded;
    }
    if (wakeMulti) curl.multi_wakeup(multi);
    wake.notify_one();
  }

  // Fails a job without sending it.
  void Refuse(Job& job, std::string why) {
    job.state->response.status = 0;
    job.state->response.error = std::move(why);
  }

  bool Start(Job& job, const std::string& ca) {
    HttpRequest& rq = job.state->request;
    bool https = Lower(rq.url.substr(0, 8)) == "https://";
    bool http = Lower(rq.url.substr(0, 7)) == "http://";
    if (!https && !(http && IsLoopbackUrl(rq.url))) {
      Refuse(job, "only https:// (or http:// to this machine) is allowed");
      return false;
    }
    CURL* e = curl.easy_init();
    if (!e) {
      Refuse(job, "out of memory");
      return false;
    }
    job.easy = e;
    curl.easy_setopt(e, CURLOPT_URL, rq.url.c_str());
    curl.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl.easy_setopt(e, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!ca.empty()) curl.easy_setopt(e, CURLOPT_CAINFO, ca.c_str());
    // Plain http goes to this machine only, never by way of a proxy that would see the headers.
    if (!https) curl.easy_setopt(e, CURLOPT_PROXY, "");
    curl.easy_setopt(e, CURLOPT_SHARE, share);
    curl.easy_setopt(e, CURLOPT_ERRORBUFFER, job.error);
    curl.easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::Write);
    curl.easy_setopt(e, CURLOPT_WRITEDATA, &job);
    curl.easy_setopt(e, CURLOPT_PRIVATE, &job);
    for (auto& [name, value] : rq.headers) job.headers = curl.slist_append(job.headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before a body.
    job.headers = curl.slist_append(job.headers, "Expect:");
    curl.easy_setopt(e, CURLOPT_HTTPHEADER, job.headers);
    if (rq.method == "POST") {
      curl.easy_setopt(e, CURLOPT_POST, 1L);
      curl.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.body.size()));
      curl.easy_setopt(e, CURLOPT_POSTFIELDS, rq.body.data());
    } else if (rq.method == "GET") {
      curl.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      curl.easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
    }
    curl.multi_add_handle(multi, e);
    return true;
  }

  void Finish(Job& job, CURLcode code) {
    HttpResponse& r = job.state->response;
    if (code == CURLE_OK) {
      long status = 0;
      curl.easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
      r.status = static_cast<int>(status);
      if (r.status == 0) r.error = "no answer";
    } else {
      r.status = 0;
      r.body.clear();
      if (job.tooLarge)
        r.error = "the answer is larger than " + std::to_string(job.maxBody) + " bytes";
      else if (code == CURLE_OPERATION_TIMEDOUT)
        r.error = "timed out";
      else
        r.error = job.error[0] ? job.error : curl.easy_strerror(code);
    }
  }

  void HandBack(std::unique_ptr<Job> job) {
    if (job->easy) {
      curl.multi_remove_handle(multi, job->easy);
      curl.easy_cleanup(job->easy);
    }
    if (job->headers) curl.slist_free_all(job->headers);
    std::coroutine_handle<> h = job->resume;
    --inFlight;
    PostToMainLoop([h] { h.resume(); });
  }

  void Run() {
    std::string error;
    if (!Load(error)) return RefuseAll(error);
    std::vector<std::unique_ptr<Job>> running;
    for (;;) {
      std::deque<std::unique_ptr<Job>> starting;
      std::string ca;
      {
        std::lock_guard lock(mutex);
        if (stopping) break;
        starting.swap(queued);
        ca = caFile;
      }
      for (auto& job : starting) {
        if (Start(*job, ca))
          running.push_back(std::move(job));
        else
          HandBack(std::move(job));
      }
      int active = 0;
      curl.multi_perform(multi, &active);
      int left = 0;
      while (CURLMsg* m = curl.multi_info_read(multi, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        Job* done = nullptr;
        curl.easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &done);
        CURLcode code = m->data.result;
        for (auto it = running.begin(); it != running.end(); ++it)
          if (it->get() == done) {
            Finish(*done, code);
            std::unique_ptr<Job> own = std::move(*it);
            running.erase(it);
            HandBack(std::move(own));
            break;
          }
      }
      curl.multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
    // Shutting down with the process: whatever is still running is dropped unanswered.
    for (auto& job : running) {
      curl.multi_remove_handle(multi, job->easy);
      curl.easy_cleanup(job->easy);
      curl.slist_free_all(job->headers);
    }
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
  static HttpClient client;
  return client;
}

HttpClient::HttpClient() : impl_(new Impl) {}
HttpClient::~HttpClient() {
  delete impl_;
}

void HttpClient::SetDefaultHeader(const std::string& name, const std::string& value) {
  std::lock_guard lock(impl_->mutex);
  for (auto& h : impl_->defaultHeaders)
    if (Lower(h.first) == Lower(name)) {
      h.second = value;
      return;
    }
  impl_->defaultHeaders.emplace_back(name, value);
}

void HttpClient::SetCaFile(const std::string& path) {
  std::lock_guard lock(impl_->mutex);
  impl_->caFile = path;
}

void HttpClient::SetMaxBodyBytes(size_t bytes) {
  std::lock_guard lock(impl_->mutex);
  impl_->maxBody = bytes;
}

HttpSend HttpClient::Send(HttpRequest request) {
  return HttpSend(new HttpSend::State{std::move(request), {}});
}

int HttpClient::InFlight() const {
  return impl_->inFlight.load();
}

}  // namespace br
