// The desktop's HTTP transport, on libcurl: one worker thread drives a multi handle, so
// connections, resolved names and TLS sessions are kept between requests.
//
// libcurl and the two dozen libraries it brings (TLS, Kerberos, LDAP, SSH, HTTP/2...) are not
// linked to the program: loading them costs every start some fifteen milliseconds, and most runs
// never send a request. They are loaded, and libcurl initialised, on the main thread when the
// transport starts (see HttpService), never on the worker: the TLS library registers exit
// handlers of its own as it starts, and by the time they run the worker has been joined.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/services/http_transport.h"

namespace br {

namespace {

constexpr long kConnectTimeoutMs = 5000;
constexpr long kTotalTimeoutMs = 15000;
// The longest the worker sleeps in one wait when nothing wakes it.
constexpr long kPollMs = 1000;

// The libcurl functions the transport calls, looked up once in the loaded library.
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

// Loads and initialises libcurl, once for the process, on the main thread (the first transport to
// start; every later one shares it). Empty `error` when it is there whole and working.
const Curl& LoadCurl(std::string& error) {
  static Curl curl;
  static std::string failure;
  static std::once_flag once;
  std::call_once(once, [] {
    // Kept loaded and initialised until the process ends: its TLS library registers exit handlers
    // of its own, which must find it there.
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
    if (failure.empty() && curl.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) failure = "cannot start libcurl";
  });
  error = failure;
  return curl;
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

class CurlTransport final : public HttpTransport {
 public:
  explicit CurlTransport(Answered answered) : answered_(std::move(answered)) {}
  ~CurlTransport() override { Stop(std::chrono::milliseconds(0)); }

  bool Start(std::string& error) override {
    curl_ = LoadCurl(error);
    if (!error.empty()) return false;
    if (!(multi_ = curl_.multi_init()) || !(share_ = curl_.share_init())) {
      if (multi_) curl_.multi_cleanup(multi_);
      multi_ = nullptr;
      error = "cannot start libcurl";
      return false;
    }
    // Only the worker touches these handles, so the share needs no locks.
    curl_.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_.share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    worker_ = std::thread([this] { Run(); });
    return true;
  }

  void Carry(std::unique_ptr<HttpExchange> x) override {
    auto job = std::make_unique<Job>();
    job->x = std::move(x);
    {
      std::lock_guard lock(mutex_);
      queued_.push_back(std::move(job));
    }
    curl_.multi_wakeup(multi_);
  }

  void Stop(std::chrono::milliseconds grace) override {
    if (!worker_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      stopAt_ = std::chrono::steady_clock::now() + grace;
    }
    curl_.multi_wakeup(multi_);
    worker_.join();
    curl_.multi_cleanup(multi_);
    curl_.share_cleanup(share_);
    multi_ = nullptr;
    share_ = nullptr;
  }

 private:
  struct Job {
    std::unique_ptr<HttpExchange> x;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    bool tooLarge = false;
    char error[CURL_ERROR_SIZE] = {};
  };

  static size_t Write(char* data, size_t size, size_t n, void* user) {
    auto* job = static_cast<Job*>(user);
    size_t bytes = size * n;
    if (!job->x->state->request.readBody) return bytes;
    std::string& body = job->x->state->response.body;
    if (body.size() + bytes > job->x->maxBody) {
      job->tooLarge = true;
      return 0;  // stops the transfer
    }
    body.append(data, bytes);
    return bytes;
  }

  // On the worker. False (the job failed, saying why) when it cannot be sent.
  bool Begin(Job& job) {
    HttpRequest& rq = job.x->state->request;
    CURL* e = curl_.easy_init();
    if (!e) {
      job.x->state->response.error = "out of memory";
      return false;
    }
    job.easy = e;
    curl_.easy_setopt(e, CURLOPT_URL, rq.url.c_str());
    curl_.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_.easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_.easy_setopt(e, CURLOPT_TIMEOUT_MS, kTotalTimeoutMs);
    curl_.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!job.x->caFile.empty()) curl_.easy_setopt(e, CURLOPT_CAINFO, job.x->caFile.c_str());
    // Plain http goes to this machine only (the client refuses any other), never by way of a proxy
    // that would see the headers.
    if (Lower(rq.url.substr(0, 8)) != "https://") curl_.easy_setopt(e, CURLOPT_PROXY, "");
    curl_.easy_setopt(e, CURLOPT_SHARE, share_);
    curl_.easy_setopt(e, CURLOPT_ERRORBUFFER, job.error);
    curl_.easy_setopt(e, CURLOPT_WRITEFUNCTION, &CurlTransport::Write);
    curl_.easy_setopt(e, CURLOPT_WRITEDATA, &job);
    curl_.easy_setopt(e, CURLOPT_PRIVATE, &job);
    for (auto& [name, value] : rq.headers) job.headers = curl_.slist_append(job.headers, (name + ": " + value).c_str());
    // No "Expect: 100-continue" round trip before a body.
    job.headers = curl_.slist_append(job.headers, "Expect:");
    curl_.easy_setopt(e, CURLOPT_HTTPHEADER, job.headers);
    if (rq.method == "POST") {
      curl_.easy_setopt(e, CURLOPT_POST, 1L);
      curl_.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(rq.body.size()));
      curl_.easy_setopt(e, CURLOPT_POSTFIELDS, rq.body.data());
    } else if (rq.method == "GET") {
      curl_.easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
      curl_.easy_setopt(e, CURLOPT_CUSTOMREQUEST, rq.method.c_str());
    }
    curl_.multi_add_handle(multi_, e);
    return true;
  }

  void Finish(Job& job, CURLcode code) {
    HttpResponse& r = job.x->state->response;
    if (code == CURLE_OK) {
      long status = 0;
      curl_.easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status);
      r.status = static_cast<int>(status);
      if (r.status == 0) r.error = "no answer";
      curl_off_t wait = 0;
      if (curl_.easy_getinfo(job.easy, CURLINFO_RETRY_AFTER, &wait) == CURLE_OK && wait > 0)
        r.retryAfterSeconds = static_cast<int>(std::min<curl_off_t>(wait, 24 * 3600));
    } else {
      r.status = 0;
      r.body.clear();
      if (job.tooLarge)
        r.error = "the answer is larger than " + std::to_string(job.x->maxBody) + " bytes";
      else if (code == CURLE_OPERATION_TIMEDOUT)
        r.error = "timed out";
      else
        r.error = job.error[0] ? job.error : curl_.easy_strerror(code);
    }
  }

  // On the worker: lets go of the job's handles and hands its exchange back.
  void HandBack(std::unique_ptr<Job> job) {
    if (job->easy) {
      curl_.multi_remove_handle(multi_, job->easy);
      curl_.easy_cleanup(job->easy);
    }
    if (job->headers) curl_.slist_free_all(job->headers);
    answered_(std::move(job->x));
  }

  void Cancel(std::unique_ptr<Job> job) {
    HttpResponse& r = job->x->state->response;
    r.status = 0;
    r.body.clear();
    r.error = "cancelled: the game is closing";
    HandBack(std::move(job));
  }

  void Run() {
    std::vector<std::unique_ptr<Job>> running;
    for (;;) {
      std::deque<std::unique_ptr<Job>> starting;
      long waitMs = kPollMs;
      bool stopping = false;
      {
        std::lock_guard lock(mutex_);
        starting.swap(queued_);
        stopping = stopping_;
        if (stopping) {
          auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stopAt_ - std::chrono::steady_clock::now());
          if ((running.empty() && starting.empty()) || left.count() <= 0) {
            for (auto& job : starting) running.push_back(std::move(job));
            break;
          }
          waitMs = std::min<long>(waitMs, static_cast<long>(left.count()));
        }
      }
      for (auto& job : starting) {
        if (Begin(*job)) {
          running.push_back(std::move(job));
        } else {
          job->x->state->response.status = 0;
          HandBack(std::move(job));
        }
      }
      int active = 0;
      curl_.multi_perform(multi_, &active);
      int left = 0;
      while (CURLMsg* m = curl_.multi_info_read(multi_, &left)) {
        if (m->msg != CURLMSG_DONE) continue;
        Job* done = nullptr;
        curl_.easy_getinfo(m->easy_handle, CURLINFO_PRIVATE, &done);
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
      // Stopping, and the last one just ended: nothing to wait for.
      if (stopping && running.empty()) continue;
      // Until a socket is ready, a transfer's timer is due, `Carry` or `Stop` wakes it, or waitMs.
      curl_.multi_poll(multi_, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    // Stopping: what did not end in the grace given is cancelled.
    for (auto& job : running) Cancel(std::move(job));
  }

  Answered answered_;
  Curl curl_;
  CURLM* multi_ = nullptr;
  CURLSH* share_ = nullptr;
  std::thread worker_;

  std::mutex mutex_;
  std::deque<std::unique_ptr<Job>> queued_;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point stopAt_;
};

}  // namespace

std::unique_ptr<HttpTransport> MakeHttpTransport(HttpTransport::Answered answered) {
  return std::make_unique<CurlTransport>(std::move(answered));
}

}  // namespace br
