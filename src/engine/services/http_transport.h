// How the HTTP client's requests travel: the part of platform/http.h that differs between
// platforms. The client (http_service.cpp) checks and completes each request and owns its
// lifetime; a transport only carries it. The desktop's carries them on libcurl, on a worker thread
// of its own (http_transport_curl.cpp).
#pragma once

#include <chrono>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "platform/http.h"

namespace br {

struct HttpSend::State {
  HttpRequest request;
  HttpResponse response;
};

/// One request handed to a transport, with everything it needs to go.
struct HttpExchange {
  /// The request, final (default headers in, its URL allowed), and the response to fill in.
  HttpSend::State* state = nullptr;
  /// The task awaiting the answer; the client resumes it on the main loop.
  std::coroutine_handle<> resume;
  /// Certificate authorities to trust instead of the system's; empty for the system's.
  std::string caFile;
  /// Largest body kept: a longer answer fails the request.
  size_t maxBody = 0;
};

class HttpTransport {
 public:
  /// Called by the transport, on whatever thread it runs, once an exchange's response is filled
  /// in: answered, failed, or cancelled by `Stop`. Called exactly once for every exchange carried.
  using Answered = std::function<void(std::unique_ptr<HttpExchange>)>;

  virtual ~HttpTransport() = default;
  /// Loads and starts what requests need. On the main thread, once; false with `error` when the
  /// transport cannot work in this process (then nothing was started).
  virtual bool Start(std::string& error) = 0;
  /// Sends one request, after a `Start` that worked and before `Stop`. On the main thread.
  virtual void Carry(std::unique_ptr<HttpExchange> exchange) = 0;
  /// Gives the requests under way up to `grace` to end, cancels the others, and returns once
  /// every exchange is answered and nothing of the transport runs any more. On the main thread;
  /// a transport never started returns at once.
  virtual void Stop(std::chrono::milliseconds grace) = 0;
};

/// This platform's transport, which hands finished exchanges to `answered`.
std::unique_ptr<HttpTransport> MakeHttpTransport(HttpTransport::Answered answered);

/// Why a request may not be sent over any transport, or empty when it may: only https://, or
/// http:// to a loopback address.
std::string HttpRefusal(const HttpRequest& request);

}  // namespace br
