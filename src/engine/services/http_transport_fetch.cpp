// The browser's HTTP transport: every request is the page's own fetch, started on the main thread
// and answered there by a callback, so no thread waits for the network and nothing of libcurl is
// in the page. As on the desktop: redirects are not followed, a body over the limit fails the
// request, and a request gives up after 15 s in all. The browser decides whom to trust (a
// certificate authority file is not used), sends no cookies with these requests, and lets a
// cross-origin request through only where the service allows this page's origin.
#include <emscripten.h>

#include <map>
#include <nlohmann/json.hpp>

#include "engine/services/http_transport.h"

namespace br {

namespace {

constexpr int kTotalTimeoutMs = 15000;

// Starts a fetch; its end calls br_fetch_done(id, status, body, length, error) once, unless
// br_fetch_cancel(id) came first. `headers` is a JSON list of [name, value] pairs.
EM_JS(void, br_fetch_start,
      (int id, const char* method, const char* url, const char* headers, const char* body, int bodyLength,
       int maxBody, int readBody, int timeoutMs),
      {
        const controller = new AbortController();
        const fetches = Module["brFetches"] || (Module["brFetches"] = {});
        fetches[id] = controller;
        let timedOut = false;
        const timer = setTimeout(() => { timedOut = true; controller.abort(); }, timeoutMs);
        const finish = (status, bytes, error) => {
          clearTimeout(timer);
          if (fetches[id] !== controller) return;  // cancelled: nobody waits for it any more
          delete fetches[id];
          const n = bytes ? bytes.length : 0;
          const data = _malloc(n + 1);
          if (n) HEAPU8.set(bytes, data);
          const errorLength = lengthBytesUTF8(error) + 1;
          const errorText = _malloc(errorLength);
          stringToUTF8(error, errorText, errorLength);
          _br_fetch_done(id, status, data, n, errorText);
          _free(data);
          _free(errorText);
        };
        const init = {
          method : UTF8ToString(method),
          headers : new Headers(JSON.parse(UTF8ToString(headers))),
          redirect : "manual",
          credentials : "omit",
          cache : "no-store",
          signal : controller.signal
        };
        if (bodyLength > 0) init.body = HEAPU8.slice(body, body + bodyLength);
        fetch(UTF8ToString(url), init)
            .then(async (r) => {
              if (r.type === "opaqueredirect") return finish(0, null, "the answer is a redirect, which is not followed");
              if (!readBody || !r.body) {
                if (r.body) r.body.cancel();
                return finish(r.status, null, r.status ? "" : "no answer");
              }
              const reader = r.body.getReader();
              const chunks = [];
              let total = 0;
              for (;;) {
                const part = await reader.read();
                if (part.done) break;
                total += part.value.length;
                if (total > maxBody) {
                  controller.abort();
                  return finish(0, null, "the answer is larger than " + maxBody + " bytes");
                }
                chunks.push(part.value);
              }
              const all = new Uint8Array(total);
              let at = 0;
              for (const c of chunks) {
                all.set(c, at);
                at += c.length;
              }
              finish(r.status, all, r.status ? "" : "no answer");
            })
            .catch((e) => finish(0, null, timedOut ? "timed out" : String((e && e.message) || e)));
      });

EM_JS(void, br_fetch_cancel, (int id), {
  const fetches = Module["brFetches"] || {};
  const controller = fetches[id];
  delete fetches[id];
  if (controller) controller.abort();
});

class FetchTransport;
FetchTransport* g_transport = nullptr;  // the one that started last, for the page's callback

class FetchTransport : public HttpTransport {
 public:
  explicit FetchTransport(Answered answered) : answered_(std::move(answered)) {}
  ~FetchTransport() override {
    Stop(std::chrono::milliseconds(0));
    if (g_transport == this) g_transport = nullptr;
  }

  bool Start(std::string&) override {
    g_transport = this;
    return true;
  }

  void Carry(std::unique_ptr<HttpExchange> x) override {
    const HttpRequest& rq = x->state->request;
    const int id = nextId_++;
    nlohmann::json headers = nlohmann::json::array();
    for (auto& [name, value] : rq.headers) headers.push_back({name, value});
    const std::string headerText = headers.dump();
    const int maxBody = static_cast<int>(std::min<size_t>(x->maxBody, 0x7fffffff));
    const bool readBody = rq.readBody;
    running_[id] = std::move(x);
    const HttpRequest& sent = running_[id]->state->request;
    br_fetch_start(id, sent.method.c_str(), sent.url.c_str(), headerText.c_str(), sent.body.data(),
                   static_cast<int>(sent.body.size()), maxBody, readBody ? 1 : 0, kTotalTimeoutMs);
  }

  // The page cannot wait for the network: whatever is under way is cancelled at once.
  void Stop(std::chrono::milliseconds) override {
    std::map<int, std::unique_ptr<HttpExchange>> cancelled;
    cancelled.swap(running_);
    for (auto& [id, x] : cancelled) {
      br_fetch_cancel(id);
      x->state->response.status = 0;
      x->state->response.error = "cancelled: the game is closing";
      answered_(std::move(x));
    }
  }

  void Done(int id, int status, std::string body, std::string error) {
    auto it = running_.find(id);
    if (it == running_.end()) return;
    std::unique_ptr<HttpExchange> x = std::move(it->second);
    running_.erase(it);
    HttpResponse& r = x->state->response;
    r.status = status;
    r.error = std::move(error);
    if (status != 0 && x->state->request.readBody) r.body = std::move(body);
    answered_(std::move(x));
  }

 private:
  Answered answered_;
  std::map<int, std::unique_ptr<HttpExchange>> running_;  // by the id the page's callback names
  int nextId_ = 1;
};

}  // namespace

extern "C" EMSCRIPTEN_KEEPALIVE void br_fetch_done(int id, int status, const char* body, int length,
                                                   const char* error) {
  if (g_transport) g_transport->Done(id, status, std::string(body, static_cast<size_t>(length)), error);
}

std::unique_ptr<HttpTransport> MakeHttpTransport(HttpTransport::Answered answered) {
  return std::make_unique<FetchTransport>(std::move(answered));
}

}  // namespace br
