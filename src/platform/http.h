// The HTTP client: one per running engine, reusing its connections, running every request off the
// main loop and resuming the awaiting task on the main loop with the answer.
//
//   HttpSend sending = HttpClient::Shared().Send(std::move(request));
//   HttpResponse r = co_await sending;
//
// Make the awaitable in a statement of its own: g++ 12 may destroy temporaries of a `co_await`
// operand (here the request passed by value) twice.
//
// Thread safety: main loop only (the client's own worker never calls back into game code).
#pragma once

#include <coroutine>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace br {

/// One request. The client's default headers are added to `headers`.
struct HttpRequest {
  /// "GET" or "POST".
  std::string method = "GET";
  /// The whole URL; only https://, or http:// to a loopback address, is sent (see `HttpClient`).
  std::string url;
  /// Extra headers, in order ("Content-Type", "application/json; charset=utf-8").
  std::vector<std::pair<std::string, std::string>> headers;
  /// The request body (POST).
  std::string body;
  /// Keep the answer's body; a caller that only wants the status says false and the body is dropped
  /// as it arrives.
  bool readBody = true;
};

/// What came back. A request that got no answer (no connection, time-out, a body over the limit)
/// has status 0 and says why in `error`.
struct HttpResponse {
  /// The HTTP status code; 0 when no answer came.
  int status = 0;
  /// The answer's body, when the request asked for it.
  std::string body;
  /// Why no (whole) answer came; empty when one did. Never holds a header value.
  std::string error;
  /// The seconds the answer's Retry-After asked the client to wait (given as seconds or as a
  /// date); 0 when it asked nothing.
  int retryAfterSeconds = 0;
  bool Answered() const { return status != 0; }
};

/// Awaitable of one request, made by `HttpClient::Send`. Holds its state by a plain pointer (see
/// `OffMainLoop` in time.h for why); the state is freed when the result is taken.
class HttpSend {
 public:
  struct State;
  explicit HttpSend(State* s) : s_(s) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> h);
  HttpResponse await_resume();

 private:
  State* s_;
};

/// The engine's HTTP client. TLS peer and host verification are always on. Requests time out
/// after 5 s without a connection and 15 s in all. Redirects are not followed. Plain http:// goes
/// only to a loopback address (127.0.0.0/8, ::1, localhost) and never through a proxy; anything
/// else over http:// fails without being sent. A request still under way when the engine quits
/// is given half a second, then cancelled: its task is not resumed.
class HttpClient {
 public:
  /// The running engine's client (kept by its HTTP service, with its headers and settings, until
  /// that engine goes); throws std::logic_error when the engine has no HTTP service.
  static HttpClient& Shared();

  /// Sets (or replaces) a header added to every request. Values are never logged.
  void SetDefaultHeader(const std::string& name, const std::string& value);
  /// Certificate authorities to trust instead of the system's (a self-signed service); empty for the
  /// system's own.
  void SetCaFile(const std::string& path);
  /// Largest body kept; a longer answer fails the request with an error. 1 MiB by default.
  void SetMaxBodyBytes(size_t bytes);

  /// A request, sent on the client's worker when awaited; `co_await` it from a `Task` (an
  /// awaitable that is never awaited sends nothing).
  HttpSend Send(HttpRequest request);
  /// Requests started and not yet handed back.
  int InFlight() const;

  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  struct Impl;

 private:
  friend class HttpSend;
  friend class HttpService;
  HttpClient();
  Impl* impl_;
};

/// True for a URL whose host is a loopback address ("127.0.0.1", "[::1]", "localhost").
bool IsLoopbackUrl(const std::string& url);

}  // namespace br
