/*
 * Runs a small HTTP/1.1 server on loopback sockets: one thread accepts connections, and each
 * connection gets a thread of its own that reads requests, records them and sends back what the
 * handler returns. One mutex guards the recorded requests, the handler, the stop flag and the open
 * descriptors, so a test can read the record or swap the handler while connections run. Teardown
 * wakes the blocked threads, joins them, and closes the connections' descriptors last.
 */
#include "leaderboard/test_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace br::test {

namespace {
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool SendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that has
    // hung up into a false return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}
const char* Reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}
}  // namespace

std::vector<std::string> TestPeer::Request::Values(const std::string& name) const {
  std::vector<std::string> out;
  for (auto& [n, v] : headers)
    if (Lower(n) == Lower(name)) out.push_back(v);
  return out;
}

TestPeer::TestPeer(Handler handler, int port) : handler_(std::move(handler)) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 16) != 0)
    throw std::runtime_error("test peer: cannot listen");
  // With port 0 the kernel picks the port at bind, so the real number has to be read back from the
  // socket.
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  acceptor_ = std::thread([this] {
    for (;;) {
      int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
      // Checking the flag and adding the descriptor happen under one lock: either the destructor
      // finds the descriptor in open_, or this thread sees stopping_ and closes it.
      std::lock_guard lock(mutex_);
      if (fd < 0 || stopping_) {
        if (fd >= 0) ::close(fd);
        return;
      }
      open_.push_back(fd);
      connections_.emplace_back([this, fd] { Serve(fd); });
    }
  });
}

TestPeer::~TestPeer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // shutdown ends a blocked recv but keeps the descriptor number taken, so no thread can touch a
    // reused number before the joins below.
    for (int fd : open_) ::shutdown(fd, SHUT_RDWR);
  }
  ::shutdown(listen_, SHUT_RDWR);
  acceptor_.join();
  ::close(listen_);
  // With the acceptor joined, nothing adds to this list any more. The lock must not be held here,
  // because Serve takes it.
  for (auto& t : connections_) t.join();
  for (int fd : open_) ::close(fd);
}

std::string TestPeer::Origin() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<TestPeer::Request> TestPeer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

int TestPeer::Count(const std::string& method) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(
      std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.method == method; }));
}

void TestPeer::SetHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void TestPeer::Serve(int fd) {
  std::string buf;
  char chunk[65536];
  // Reads until buf holds at least `want` bytes. It may read more; the surplus stays in buf as the
  // start of the next request. False means the connection closed or failed.
  auto fill = [&](size_t want) {
    while (buf.size() < want) {
      ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buf.append(chunk, static_cast<size_t>(n));
    }
    return true;
  };
  for (;;) {  // one request after another on the same connection
    size_t end;
    while ((end = buf.find("\r\n\r\n")) == std::string::npos)
      if (!fill(buf.size() + 1)) return;
    Request rq;
    std::string head = buf.substr(0, end);
    buf.erase(0, end + 4);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4:
    // "/a".
    size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
    rq.method = first.substr(0, sp1);
    rq.target = first.substr(sp1 + 1, sp2 - sp1 - 1);
    size_t length = 0;
    // `at` stands on the line break before each header line, hence the + 2.
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
      size_t next = head.find("\r\n", at + 2);
      std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
      at = next;
      size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      rq.headers.emplace_back(line.substr(0, colon), value);
      if (Lower(line.substr(0, colon)) == "content-length") length = std::stoul(value);
    }
    if (!fill(length)) return;
    rq.body = buf.substr(0, length);
    buf.erase(0, length);
    Handler h;
    {
      // The request is recorded before it is answered, and the handler is copied so that it runs
      // without the lock; it may call Requests() or Count() itself.
      std::lock_guard lock(mutex_);
      requests_.push_back(rq);
      h = handler_;
    }
    Answer a = h(rq);
    if (a.never) {
      // Blocks, discarding input, until the client hangs up or the destructor shuts the socket
      // down.
      while (::recv(fd, chunk, sizeof chunk, 0) > 0) {
      }
      return;
    }
    std::string out =
        "HTTP/1.1 " + std::to_string(a.status) + " " + Reason(a.status) +
        "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(a.body.size()) +
        "\r\n";
    for (const auto& [name, value] : a.headers) out += name + ": " + value + "\r\n";
    out += "\r\n" + a.body;
    if (!SendAll(fd, out)) return;
  }
}

}  // namespace br::test
