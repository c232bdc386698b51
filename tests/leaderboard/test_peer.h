// A scripted HTTP peer on 127.0.0.1 for the answers a real service never gives (a wrong status, a
// junk or huge body, no answer at all). It records every request byte for byte.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace br::test {

class TestPeer {
 public:
  struct Request {
    std::string method, target;
    /// Header lines as sent, in order: {"Accept", "application/json"}.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    /// Every value of a header (names compared without regard to case).
    std::vector<std::string> Values(const std::string& name) const;
  };
  struct Answer {
    int status = 200;
    std::string body;
    /// Accept the request and never answer (until the peer goes).
    bool never = false;
    /// More header lines of the answer.
    std::vector<std::pair<std::string, std::string>> headers = {};
  };
  using Handler = std::function<Answer(const Request&)>;

  /// Listens on `port` of 127.0.0.1 (0: any free one).
  explicit TestPeer(Handler handler, int port = 0);
  int Port() const { return port_; }
  ~TestPeer();
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  /// "http://127.0.0.1:PORT".
  std::string Origin() const;
  std::vector<Request> Requests() const;
  int Count(const std::string& method) const;
  /// Replaces the handler for later requests.
  void SetHandler(Handler handler);

 private:
  void Serve(int fd);
  int listen_ = -1;
  int port_ = 0;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  Handler handler_;
  std::vector<Request> requests_;
  std::vector<int> open_;
  std::thread acceptor_;
  std::vector<std::thread> connections_;
};

}  // namespace br::test
