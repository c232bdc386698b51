// The service's HTTP/1.1 front: a fixed number of I/O threads that read requests, hand them to a
// handler and write its answers, with every phase of a connection bounded in time and size. Only
// http_server.cpp sees the network library; callers see plain structs.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace leaderboard::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

/// A request whose head and body were read whole.
struct Request {
  std::string method;  ///< as sent ("GET")
  std::string path;    ///< the target's path, percent-decoded, without the query
  Headers headers;     ///< as sent, in order
  std::string body;
  std::string remoteAddress;  ///< the peer's address, numeric ("127.0.0.1", "::1")

  /// The first value of a header (names compared without regard to case), or "".
  std::string_view Header(std::string_view name) const;
};

/// What the handler answers. `contentType` and `body` may be empty (no body).
struct Response {
  int status = 200;
  Headers headers;
  std::string contentType;
  std::string body;
  /// Why the request failed on our side, for its log line (never a header value).
  std::string note;
  /// Close the connection after this answer.
  bool close = false;
};

/// Hands the answer back; call it exactly once, from any thread.
using Reply = std::function<void(Response)>;
/// Called on an I/O thread for every request read whole. A handler that has to wait (a database)
/// takes the request elsewhere and replies from there, so that the I/O thread goes on.
using Handler = std::function<void(Request&&, Reply)>;
/// The answer to a request the layer refuses itself (a head too large, a body over the cap...),
/// given the status; it carries the service's own error body.
using ErrorBody = std::function<Response(int status)>;

/// Deadlines and caps. Every phase has a deadline of its own, so a client that sends or reads
/// slowly costs a socket and a few kilobytes for at most that long, never a thread.
struct Limits {
  std::chrono::milliseconds handshake{10000};  ///< TLS handshake, from the connection's start
  std::chrono::milliseconds idle{5000};        ///< waiting for a request on a kept-alive connection
  std::chrono::milliseconds head{10000};       ///< the whole head, from its first byte
  std::chrono::milliseconds body{10000};       ///< the whole body, from the end of the head
  std::chrono::milliseconds write{10000};      ///< the whole answer
  std::chrono::milliseconds linger{2000};      ///< draining what a refused client still sends
  size_t maxHeadBytes = 8192;                  ///< request line and headers together
  size_t maxHeaders = 100;                     ///< header fields
  size_t maxBodyBytes = 4096;                  ///< checked before the body is read
  size_t maxDrainBytes = 16 << 20;             ///< read and dropped after a refused body, at most
};

/// The body cap of a route, given the request's method and path (as `Request` has them); a route
/// that takes larger bodies (an upload) says so here. Called on an I/O thread once a head is in.
using BodyLimit = std::function<size_t(std::string_view method, std::string_view path)>;

struct ServerOptions {
  std::string host;  ///< numeric address or a name that resolves ("localhost")
  int port = 0;      ///< 0 picks a free one
  std::string certFile, keyFile;  ///< both empty: plain HTTP
  int threads = 4;                ///< I/O threads
  int maxConnections = 10000;     ///< open at once, in all
  int addressConnections = 64;    ///< open at once from one address (0: no limit)
  Limits limits;
  /// When set, each request's body cap (checked before it is read, as `limits.maxBodyBytes`).
  BodyLimit bodyLimit;
};

class Server {
 public:
  /// Loads the certificate (when given) and binds. On failure returns null with `error` saying
  /// what could not be used ("cannot listen on HOST:PORT", "cannot load the certificate FILE").
  static std::unique_ptr<Server> Create(const ServerOptions& options, Handler handler, ErrorBody errorBody,
                                        std::string& error);
  virtual ~Server() = default;

  /// The bound port.
  virtual int port() const = 0;
  /// Serves until `Stop` has finished the requests in flight. False when accepting failed for good.
  virtual bool Run() = 0;
  /// Stops accepting, closes the connections that wait for a request, and lets every request
  /// already read (or being read after its head) be answered. Safe from any thread, once Run runs.
  virtual void Stop() = 0;
};

}  // namespace leaderboard::http
