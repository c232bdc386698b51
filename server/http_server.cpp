// The HTTP layer on Boost.Beast and Boost.Asio. One io_context per I/O thread; the acceptor hands
// each connection to the next thread in turn, and everything a connection does then runs on that
// thread, so a connection needs no lock. A connection is a state machine:
//
//   [TLS handshake] -> idle (waiting for a request) -> head -> [body] -> busy (the handler has it)
//        -> writing -> idle again, or draining (a refused client's rest) -> closed
//
// Each phase has its own deadline (Limits), so a slow or silent client is closed after at most
// that long, holding a socket and a few kilobytes meanwhile, never a thread.
#include "http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <openssl/ssl.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "log.h"

namespace leaderboard::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

std::string_view Request::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < key.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(key[i])) == std::tolower(static_cast<unsigned char>(name[i]));
    }
    if (same) return value;
  }
  return {};
}

namespace {

// What an idle connection reads at a time: most requests' heads fit in one read.
constexpr size_t kReadChunk = 2048;
// What is read and dropped after refusing a head, before the connection is closed.
constexpr uint64_t kDrainAfterHead = 64 * 1024;
// A buffer that grew past this for one large request is given back before the connection idles.
constexpr size_t kKeepBuffer = 8192;

// The path as it may go into a log line: printable ASCII only, and not too long.
std::string LoggablePath(std::string_view path) {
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

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The target's path with %XX sequences decoded (a malformed one is kept as it stands).
std::string DecodedPath(std::string_view target) {
  target = target.substr(0, target.find('?'));
  std::string out;
  out.reserve(target.size());
  for (size_t i = 0; i < target.size(); ++i) {
    if (target[i] == '%' && i + 2 < target.size()) {
      const int high = HexValue(target[i + 1]), low = HexValue(target[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += target[i];
  }
  return out;
}

std::string_view View(beast::string_view text) {
  return {text.data(), text.size()};
}

bool IsParseError(const beast::error_code& ec) {
  static const auto& category = bhttp::make_error_code(bhttp::error::bad_method).category();
  return ec.category() == category && ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message &&
         ec != bhttp::error::need_more && ec != bhttp::error::need_buffer;
}

class ServerImpl;

// One I/O thread's loop and the connections it serves.
struct Loop {
  asio::io_context context{1};
  std::mutex mutex;
  std::unordered_set<class ConnectionBase*> connections;
};

class ConnectionBase : public std::enable_shared_from_this<ConnectionBase> {
 public:
  virtual ~ConnectionBase() = default;
  /// On the connection's own thread: the service is stopping.
  virtual void OnStop() = 0;
};

template <class Stream>
class Connection final : public ConnectionBase {
 public:
  Connection(ServerImpl& server, Loop& loop, std::string address, Stream stream)
      : server_(server), loop_(loop), address_(std::move(address)), stream_(std::move(stream)) {}
  ~Connection() override;

  void Start();
  void OnStop() override;

 private:
  enum class Phase { Handshake, Idle, Head, Body, Busy, Writing, Draining, Closed };

  beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }
  void Expire(std::chrono::milliseconds after) { Tcp().expires_after(after); }

  void WaitForRequest();
  void ReadHead();
  void OnHead(beast::error_code ec);
  void ReadBody();
  void OnBody(beast::error_code ec);
  void Refuse(int status);
  void Write(Response response);
  void OnWritten(beast::error_code ec);
  void Drain();
  void Close();
  void LogAnswer(int status, const std::string& note);

  ServerImpl& server_;
  Loop& loop_;
  std::string address_;
  Stream stream_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::optional<bhttp::response<bhttp::string_body>> response_;
  Phase phase_ = Phase::Idle;
  bool stopping_ = false;
  bool keepAlive_ = true;
  bool closeAfter_ = false;
  bool head_ = false;  // the request is HEAD: the answer goes without its body
  uint64_t drainLeft_ = 0;
  std::chrono::milliseconds drainFor_{0};
  std::string method_, path_;
  Clock::time_point started_{};
  bool timed_ = false;
};

class ServerImpl final : public Server {
 public:
  ServerImpl(const ServerOptions& options, Handler handler, ErrorBody errorBody)
      : options_(options), handler_(std::move(handler)), errorBody_(std::move(errorBody)) {
    const int threads = std::max(1, options.threads);
    for (int i = 0; i < threads; ++i) loops_.push_back(std::make_unique<Loop>());
  }

  bool Init(std::string& error);
  int port() const override { return port_; }
  bool Run() override;
  void Stop() override;

  const Limits& limits() const { return options_.limits; }
  size_t BodyCap(std::string_view method, std::string_view path) const {
    return options_.bodyLimit ? options_.bodyLimit(method, path) : options_.limits.maxBodyBytes;
  }
  const Handler& handler() const { return handler_; }
  Response ErrorResponse(int status) const {
    Response response = errorBody_(status);
    response.close = true;
    return response;
  }
  bool stopping() const { return stopping_; }
  /// A connection ended: its places in the caps are free again.
  void Release(const std::string& address);

 private:
  void Accept();
  void OnAccepted(Loop& loop, beast::error_code ec, tcp::socket socket);
  bool Admit(const std::string& address);
  void NoteRefusal(bool total);
  template <class Stream>
  void Launch(Loop& loop, std::string address, Stream stream);

  ServerOptions options_;
  Handler handler_;
  ErrorBody errorBody_;
  std::vector<std::unique_ptr<Loop>> loops_;
  std::optional<ssl::context> tls_;
  std::optional<tcp::acceptor> acceptor_;
  std::optional<asio::steady_timer> retryAccept_;
  size_t nextLoop_ = 0;
  int port_ = 0;

  std::mutex countsMutex_;
  int open_ = 0;
  std::unordered_map<std::string, int> byAddress_;
  std::condition_variable allClosed_;

  std::atomic<bool> stopping_{false};
  std::atomic<bool> acceptFailed_{false};
  std::atomic<long> refusedTotal_{0}, refusedAddress_{0};
  std::atomic<int64_t> lastRefusalLog_{0};
  bool loggedAcceptError_ = false;
};

// ---- Connection ----------------------------------------------------------------------------

template <class Stream>
Connection<Stream>::~Connection() {
  {
    std::lock_guard lock(loop_.mutex);
    loop_.connections.erase(this);
  }
  server_.Release(address_);
}

template <class Stream>
void Connection<Stream>::Start() {
  {
    std::lock_guard lock(loop_.mutex);
    loop_.connections.insert(this);
  }
  if (server_.stopping()) return Close();
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>) {
    WaitForRequest();
  } else {
    phase_ = Phase::Handshake;
    Expire(server_.limits().handshake);
    stream_.async_handshake(ssl::stream_base::server,
                            [self = std::static_pointer_cast<Connection>(shared_from_this())](beast::error_code ec) {
                              if (ec) return self->Close();
                              self->WaitForRequest();
                            });
  }
}

template <class Stream>
void Connection<Stream>::OnStop() {
  stopping_ = true;
  // A request whose head has come is answered; a connection that waits, or is part way through a
  // head, is closed now.
  if (phase_ == Phase::Handshake || phase_ == Phase::Idle || phase_ == Phase::Head || phase_ == Phase::Draining) {
    Close();
  }
}

template <class Stream>
void Connection<Stream>::WaitForRequest() {
  phase_ = Phase::Idle;
  if (stopping_) return Close();
  if (buffer_.size() > 0) return ReadHead();  // the next request came with the last one
  Expire(server_.limits().idle);
  stream_.async_read_some(buffer_.prepare(kReadChunk), [self = std::static_pointer_cast<Connection>(
                                                            shared_from_this())](beast::error_code ec, size_t n) {
    if (ec) return self->Close();
    self->buffer_.commit(n);
    self->ReadHead();
  });
}

template <class Stream>
void Connection<Stream>::ReadHead() {
  phase_ = Phase::Head;
  parser_.emplace();
  parser_->header_limit(static_cast<uint32_t>(server_.limits().maxHeadBytes));
  // Checked against the declared length once the head is in (no limit written as none: this
  // version of the parser takes that for a limit every length exceeds).
  parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
  Expire(server_.limits().head);
  bhttp::async_read_header(stream_, buffer_, *parser_,
                           [self = std::static_pointer_cast<Connection>(shared_from_this())](beast::error_code ec,
                                                                                            size_t) {
                             self->OnHead(ec);
                           });
}

template <class Stream>
void Connection<Stream>::OnHead(beast::error_code ec) {
  if (ec == bhttp::error::header_limit) {
    // A request line that does not end within the cap is a target too long; else the headers are.
    return Refuse(parser_->get().target().empty() ? 414 : 431);
  }
  if (IsParseError(ec)) return Refuse(400);  // malformed, or Content-Length with Transfer-Encoding
  if (ec) return Close();                    // gone, or too slow
  phase_ = Phase::Busy;
  started_ = Clock::now();
  timed_ = true;
  const auto& message = parser_->get();
  method_ = std::string(message.method_string());
  path_ = DecodedPath(View(message.target()));
  head_ = message.method() == bhttp::verb::head;
  keepAlive_ = message.keep_alive();
  size_t fields = 0;
  for (auto it = message.begin(); it != message.end(); ++it) ++fields;
  if (fields > server_.limits().maxHeaders) return Refuse(431);
  // Framing two servers in a chain could read differently is refused: a length with chunks, or
  // any transfer coding but chunked alone (the length of such a body cannot be known).
  if (message.count(bhttp::field::transfer_encoding) &&
      (message.count(bhttp::field::content_length) || message.count(bhttp::field::transfer_encoding) > 1 ||
       !beast::iequals(message[bhttp::field::transfer_encoding], "chunked") || !parser_->chunked())) {
    return Refuse(400);
  }
  const size_t cap = server_.BodyCap(method_, path_);
  if (const auto length = parser_->content_length(); length && *length > cap) {
    drainLeft_ = *length;
    drainFor_ = server_.limits().body;
    return Refuse(413);
  }
  parser_->body_limit(cap);
  if (parser_->is_done()) return OnBody({});
  const auto expect = message[bhttp::field::expect];
  if (beast::iequals(expect, "100-continue")) {
    // The client waits for a go-ahead before it sends the body.
    static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
    Expire(server_.limits().write);
    return asio::async_write(stream_, asio::buffer(kContinue),
                             [self = std::static_pointer_cast<Connection>(shared_from_this())](
                                 beast::error_code writeError, size_t) {
                               if (writeError) return self->Close();
                               self->ReadBody();
                             });
  }
  ReadBody();
}

template <class Stream>
void Connection<Stream>::ReadBody() {
  phase_ = Phase::Body;
  Expire(server_.limits().body);
  bhttp::async_read(stream_, buffer_, *parser_,
                    [self = std::static_pointer_cast<Connection>(shared_from_this())](beast::error_code ec, size_t) {
                      self->OnBody(ec);
                    });
}

template <class Stream>
void Connection<Stream>::OnBody(beast::error_code ec) {
  phase_ = Phase::Busy;
  if (ec == bhttp::error::body_limit) {
    drainLeft_ = server_.limits().maxDrainBytes;
    drainFor_ = server_.limits().linger;
    return Refuse(413);
  }
  if (IsParseError(ec)) return Refuse(400);  // a chunk that does not read
  if (ec) return Close();
  auto message = parser_->release();
  parser_.reset();
  Request request;
  request.method = method_;
  request.path = path_;
  request.headers.reserve(8);
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = std::move(message.body());
  request.remoteAddress = address_;
  auto self = std::static_pointer_cast<Connection>(shared_from_this());
  server_.handler()(std::move(request), [self](Response response) {
    // Back on the connection's own thread, whichever thread answered.
    asio::dispatch(self->Tcp().get_executor(),
                   [self, response = std::move(response)]() mutable { self->Write(std::move(response)); });
  });
}

template <class Stream>
void Connection<Stream>::Refuse(int status) {
  if (!timed_) {
    started_ = Clock::now();
    timed_ = true;
  }
  if (parser_ && parser_->is_header_done()) {
    method_ = std::string(parser_->get().method_string());
    path_ = DecodedPath(View(parser_->get().target()));
  }
  parser_.reset();
  closeAfter_ = true;
  if (drainLeft_ == 0) {
    // Enough for the answer to get through; a client flooding its head is not read on for long.
    drainLeft_ = kDrainAfterHead;
    drainFor_ = server_.limits().linger;
  }
  Write(server_.ErrorResponse(status));
}

template <class Stream>
void Connection<Stream>::Write(Response answer) {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Writing;
  closeAfter_ = closeAfter_ || answer.close || !keepAlive_ || stopping_ || server_.stopping();
  LogAnswer(answer.status, answer.note);
  auto& response = response_.emplace(static_cast<bhttp::status>(answer.status), 11);
  for (auto& [name, value] : answer.headers) response.insert(name, value);
  if (!answer.contentType.empty()) response.set(bhttp::field::content_type, answer.contentType);
  const size_t length = answer.body.size();
  if (!head_) response.body() = std::move(answer.body);
  response.content_length(length);
  response.keep_alive(!closeAfter_);
  Expire(server_.limits().write);
  bhttp::async_write(stream_, response,
                     [self = std::static_pointer_cast<Connection>(shared_from_this())](beast::error_code ec, size_t) {
                       self->OnWritten(ec);
                     });
}

template <class Stream>
void Connection<Stream>::OnWritten(beast::error_code ec) {
  response_.reset();
  method_.clear();
  path_.clear();
  timed_ = false;
  head_ = false;
  if (ec) return Close();
  if (closeAfter_) return Drain();
  if (buffer_.capacity() > kKeepBuffer) {
    beast::flat_buffer fresh;
    if (buffer_.size() > 0) {
      fresh.commit(asio::buffer_copy(fresh.prepare(buffer_.size()), buffer_.data()));
    }
    buffer_ = std::move(fresh);
  }
  WaitForRequest();
}

// After a refusal the client may still be sending (a body over the cap): what it sends is read and
// dropped for a while, so that closing does not reset the connection before it has read the answer.
template <class Stream>
void Connection<Stream>::Drain() {
  phase_ = Phase::Draining;
  if (stopping_) return Close();
  beast::error_code ignored;
  Tcp().socket().shutdown(tcp::socket::shutdown_send, ignored);
  if (drainLeft_ == 0) drainLeft_ = kDrainAfterHead;
  drainLeft_ = std::min<uint64_t>(drainLeft_, server_.limits().maxDrainBytes);
  if (drainFor_.count() == 0) drainFor_ = server_.limits().linger;
  buffer_.consume(buffer_.size());
  Expire(drainFor_);
  struct Reader {
    std::shared_ptr<Connection> self;
    std::shared_ptr<std::array<char, 16384>> scratch;
    void operator()(beast::error_code ec, size_t n) {
      if (ec) return self->Close();
      self->drainLeft_ -= std::min<uint64_t>(n, self->drainLeft_);
      if (self->drainLeft_ == 0) return self->Close();
      self->Tcp().async_read_some(asio::buffer(*scratch), std::move(*this));
    }
  };
  auto scratch = std::make_shared<std::array<char, 16384>>();
  Tcp().async_read_some(asio::buffer(*scratch),
                        Reader{std::static_pointer_cast<Connection>(shared_from_this()), scratch});
}

template <class Stream>
void Connection<Stream>::Close() {
  if (phase_ == Phase::Closed) return;
  phase_ = Phase::Closed;
  beast::error_code ignored;
  Tcp().socket().shutdown(tcp::socket::shutdown_both, ignored);
  Tcp().close();
}

template <class Stream>
void Connection<Stream>::LogAnswer(int status, const std::string& note) {
  std::string line = method_.empty() ? "-" : method_;
  line += ' ';
  line += LoggablePath(path_);
  line += ' ';
  line += std::to_string(status);
  if (timed_) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
    char took[32];
    std::snprintf(took, sizeof took, " %.2fms", ms);
    line += took;
  } else {
    line += " -";
  }
  if (!note.empty()) {
    line += ' ';
    for (const char c : note) line += (c == '\n' || c == '\r') ? ' ' : c;
  }
  LogLine(line);
}

// ---- Server --------------------------------------------------------------------------------

bool ServerImpl::Init(std::string& error) {
  const std::string hostForUrl = options_.host.find(':') != std::string::npos ? "[" + options_.host + "]" : options_.host;
  if (!options_.certFile.empty()) {
    tls_.emplace(ssl::context::tls_server);
    SSL_CTX* context = tls_->native_handle();
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                     SSL_OP_NO_SESSION_RESUMPTION_ON_RENEGOTIATION);
    // Idle connections give their record buffers back.
    SSL_CTX_set_mode(context, SSL_MODE_RELEASE_BUFFERS);
    // TLS 1.2 with forward secrecy and authenticated encryption only; TLS 1.3's suites all are.
    SSL_CTX_set_cipher_list(context,
                            "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
                            "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
                            "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305");
    if (SSL_CTX_use_certificate_chain_file(context, options_.certFile.c_str()) != 1) {
      error = "cannot load the certificate " + options_.certFile;
      return false;
    }
    if (SSL_CTX_use_PrivateKey_file(context, options_.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      error = "cannot load the private key " + options_.keyFile;
      return false;
    }
    if (SSL_CTX_check_private_key(context) != 1) {
      error = "the key " + options_.keyFile + " does not belong to the certificate " + options_.certFile;
      return false;
    }
  }
  beast::error_code ec;
  tcp::resolver resolver(loops_[0]->context);
  const auto endpoints = resolver.resolve(options_.host, std::to_string(options_.port),
                                          tcp::resolver::numeric_service | tcp::resolver::passive, ec);
  const std::string cannot = "cannot listen on " + hostForUrl + ":" + std::to_string(options_.port);
  if (ec || endpoints.empty()) {
    error = cannot;
    return false;
  }
  const tcp::endpoint endpoint = endpoints.begin()->endpoint();
  acceptor_.emplace(loops_[0]->context);
  // Only a port left in TIME_WAIT may be taken again (so a restart is not held up); a port another
  // listener shares is not (a second service would take part of the first one's clients).
  if (acceptor_->open(endpoint.protocol(), ec) || acceptor_->set_option(tcp::acceptor::reuse_address(true), ec) ||
      acceptor_->bind(endpoint, ec) || acceptor_->listen(asio::socket_base::max_listen_connections, ec)) {
    error = cannot;
    return false;
  }
  port_ = acceptor_->local_endpoint().port();
  retryAccept_.emplace(loops_[0]->context);
  return true;
}

bool ServerImpl::Admit(const std::string& address) {
  std::lock_guard lock(countsMutex_);
  if (open_ >= options_.maxConnections) {
    NoteRefusal(true);
    return false;
  }
  int& mine = byAddress_[address];
  if (options_.addressConnections > 0 && mine >= options_.addressConnections) {
    NoteRefusal(false);
    return false;
  }
  ++mine;
  ++open_;
  return true;
}

void ServerImpl::Release(const std::string& address) {
  std::lock_guard lock(countsMutex_);
  --open_;
  if (auto it = byAddress_.find(address); it != byAddress_.end() && --it->second <= 0) byAddress_.erase(it);
  if (open_ == 0) allClosed_.notify_all();
}

// A refused connection is closed at once; the log says so at most every ten seconds, with counts.
void ServerImpl::NoteRefusal(bool total) {
  (total ? refusedTotal_ : refusedAddress_)++;
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(Clock::now().time_since_epoch()).count();
  int64_t last = lastRefusalLog_;
  if (now - last < 10 || !lastRefusalLog_.compare_exchange_strong(last, now)) return;
  LogLine("refused connections: " + std::to_string(refusedTotal_.exchange(0)) + " over --max-connections " +
          std::to_string(options_.maxConnections) + ", " + std::to_string(refusedAddress_.exchange(0)) +
          " over --address-connections " + std::to_string(options_.addressConnections));
}

template <class Stream>
void ServerImpl::Launch(Loop& loop, std::string address, Stream stream) {
  auto connection = std::make_shared<Connection<Stream>>(*this, loop, std::move(address), std::move(stream));
  asio::post(loop.context, [connection] { connection->Start(); });
}

void ServerImpl::Accept() {
  Loop& loop = *loops_[nextLoop_];
  nextLoop_ = (nextLoop_ + 1) % loops_.size();
  acceptor_->async_accept(loop.context, [this, &loop](beast::error_code ec, tcp::socket socket) {
    OnAccepted(loop, ec, std::move(socket));
  });
}

void ServerImpl::OnAccepted(Loop& loop, beast::error_code ec, tcp::socket socket) {
  if (ec == asio::error::operation_aborted || stopping_) return;
  if (ec) {
    if (ec == asio::error::no_descriptors || ec == asio::error::no_buffer_space || ec == asio::error::no_memory ||
        ec.value() == ENFILE) {
      // Out of file descriptors or memory: try again shortly, rather than spin.
      if (!loggedAcceptError_) LogLine("cannot accept connections for now: " + ec.message());
      loggedAcceptError_ = true;
      retryAccept_->expires_after(std::chrono::milliseconds(50));
      retryAccept_->async_wait([this](beast::error_code waitError) {
        if (!waitError && !stopping_) Accept();
      });
      return;
    }
    return Accept();  // that one client gave up before it was taken
  }
  loggedAcceptError_ = false;
  beast::error_code ignored;
  const auto peer = socket.remote_endpoint(ignored);
  if (ignored) return Accept();
  std::string address = peer.address().to_string();
  if (!Admit(address)) {
    socket.close(ignored);
    return Accept();
  }
  socket.set_option(tcp::no_delay(true), ignored);  // an answer may go out in more than one write
  if (tls_) {
    Launch(loop, std::move(address), beast::ssl_stream<beast::tcp_stream>(beast::tcp_stream(std::move(socket)), *tls_));
  } else {
    Launch(loop, std::move(address), beast::tcp_stream(std::move(socket)));
  }
  Accept();
}

bool ServerImpl::Run() {
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (auto& loop : loops_) guards.push_back(asio::make_work_guard(loop->context));
  asio::post(loops_[0]->context, [this] { Accept(); });
  std::vector<std::thread> threads;
  for (auto& loop : loops_) {
    threads.emplace_back([&context = loop->context] {
      for (;;) {
        try {
          context.run();
          return;
        } catch (const std::exception& e) {
          LogLine(std::string("an I/O thread caught: ") + e.what());
        }
      }
    });
  }
  {
    std::unique_lock lock(countsMutex_);
    allClosed_.wait(lock, [&] { return stopping_ && open_ == 0; });
  }
  guards.clear();
  for (auto& loop : loops_) loop->context.stop();
  for (auto& thread : threads) thread.join();
  return !acceptFailed_;
}

void ServerImpl::Stop() {
  if (stopping_.exchange(true)) return;
  asio::post(loops_[0]->context, [this] {
    beast::error_code ignored;
    acceptor_->close(ignored);
    retryAccept_->cancel();
  });
  for (auto& loop : loops_) {
    asio::post(loop->context, [&loop = *loop] {
      std::vector<std::shared_ptr<ConnectionBase>> connections;
      {
        std::lock_guard lock(loop.mutex);
        for (ConnectionBase* connection : loop.connections) {
          // Held for the call; one already on its way out is skipped.
          if (auto alive = connection->weak_from_this().lock()) connections.push_back(std::move(alive));
        }
      }
      for (auto& connection : connections) connection->OnStop();
    });
  }
  std::lock_guard lock(countsMutex_);
  allClosed_.notify_all();
}

}  // namespace

std::unique_ptr<Server> Server::Create(const ServerOptions& options, Handler handler, ErrorBody errorBody,
                                       std::string& error) {
  auto server = std::make_unique<ServerImpl>(options, std::move(handler), std::move(errorBody));
  if (!server->Init(error)) return nullptr;
  return server;
}

}  // namespace leaderboard::http
