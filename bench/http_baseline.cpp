// The ceiling the leaderboard service's HTTP layer is measured against: the smallest keep-alive
// server the same library makes, answering every request with the same body (a file's bytes).
// It does nothing else: no routes, keys, limits, log or database. Its threads are laid out as the
// service's are (an io_context each, connections handed out in turn), so that what the two differ
// by is what the service does for a request.
//   http_baseline --listen 127.0.0.1:0 --body FILE --threads N
// prints "listening on http://127.0.0.1:PORT" once it listens, and serves until SIGTERM or SIGINT.
#include <signal.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket socket, const std::string& body) : stream_(std::move(socket)), body_(body) {}
  void Run() {
    asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
  }

 private:
  void Read() {
    request_ = {};
    http::async_read(stream_, buffer_, request_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec) return self->Close();
      self->Answer();
    });
  }
  void Answer() {
    response_ = std::make_unique<http::response<http::string_body>>(http::status::ok, request_.version());
    response_->set(http::field::content_type, "application/json; charset=utf-8");
    response_->keep_alive(request_.keep_alive());
    response_->body() = body_;
    response_->prepare_payload();
    http::async_write(stream_, *response_, [self = shared_from_this()](beast::error_code ec, size_t) {
      if (ec || !self->response_->keep_alive()) return self->Close();
      self->Read();
    });
  }
  void Close() {
    beast::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
  }

  beast::tcp_stream stream_;
  beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::unique_ptr<http::response<http::string_body>> response_;
  const std::string& body_;
};

void Accept(tcp::acceptor& acceptor, std::vector<std::unique_ptr<asio::io_context>>& loops, size_t next,
            const std::string& body) {
  asio::io_context& loop = *loops[next % loops.size()];
  acceptor.async_accept(loop, [&, next](beast::error_code ec, tcp::socket socket) {
    if (ec == asio::error::operation_aborted) return;
    if (!ec) {
      socket.set_option(tcp::no_delay(true));
      std::make_shared<Session>(std::move(socket), body)->Run();
    }
    Accept(acceptor, loops, next + 1, body);
  });
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:0", bodyFile;
  int threads = 1;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    if (name == "--listen") listen = argv[i + 1];
    if (name == "--body") bodyFile = argv[i + 1];
    if (name == "--threads") threads = std::max(1, std::atoi(argv[i + 1]));
  }
  std::ifstream in(bodyFile, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "http_baseline: cannot read the body file %s\n", bodyFile.c_str());
    return 1;
  }
  std::stringstream text;
  text << in.rdbuf();
  const std::string body = text.str();
  const size_t colon = listen.rfind(':');
  std::vector<std::unique_ptr<asio::io_context>> loops;
  for (int i = 0; i < threads; ++i) loops.push_back(std::make_unique<asio::io_context>(1));
  asio::io_context& first = *loops[0];
  tcp::acceptor acceptor(first);
  const tcp::endpoint endpoint(asio::ip::make_address(listen.substr(0, colon)),
                               static_cast<unsigned short>(std::atoi(listen.c_str() + colon + 1)));
  acceptor.open(endpoint.protocol());
  acceptor.set_option(tcp::acceptor::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  std::printf("listening on http://%s:%d\n", listen.substr(0, colon).c_str(), acceptor.local_endpoint().port());
  std::fflush(stdout);
  Accept(acceptor, loops, 0, body);
  asio::signal_set stop(first, SIGINT, SIGTERM);
  stop.async_wait([&](beast::error_code, int) {
    for (auto& loop : loops) loop->stop();
  });
  std::vector<asio::executor_work_guard<asio::io_context::executor_type>> guards;
  for (auto& loop : loops) guards.push_back(asio::make_work_guard(*loop));
  std::vector<std::thread> pool;
  for (int i = 1; i < threads; ++i) pool.emplace_back([&loop = *loops[static_cast<size_t>(i)]] { loop.run(); });
  first.run();
  for (auto& thread : pool) thread.join();
  return 0;
}
