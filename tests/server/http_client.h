// A small blocking HTTP/1.1 client for the service tests: one kept-alive connection per client
// (opened again when the service closed it), plain or over TLS with the peer verified. It reads
// answers framed by Content-Length, as the service sends them.
#pragma once

#include <map>
#include <memory>
#include <string>

namespace leaderboard::test::http {

/// Header names compared without regard to case.
struct NoCase {
  bool operator()(const std::string& a, const std::string& b) const;
};
using Headers = std::multimap<std::string, std::string, NoCase>;

struct Request {
  std::string method = "GET";
  std::string path = "/";
  Headers headers;
  std::string body;
};

struct Response {
  int status = 0;
  Headers headers;
  std::string body;
  /// The first value of the header, or "".
  std::string get_header_value(const std::string& name) const;
};

enum class Error { Success, Connection, Write, Read, Tls };
std::string to_string(Error error);

/// A response, or why none came.
class Result {
 public:
  Result(std::unique_ptr<Response> response, Error error) : response_(std::move(response)), error_(error) {}
  explicit operator bool() const { return response_ != nullptr; }
  const Response* operator->() const { return response_.get(); }
  const Response& operator*() const { return *response_; }
  Error error() const { return error_; }

 private:
  std::unique_ptr<Response> response_;
  Error error_;
};

class Client {
 public:
  Client(std::string host, int port);
  virtual ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  void set_connection_timeout(int seconds) { connectSeconds_ = seconds; }
  void set_read_timeout(int seconds) { readSeconds_ = seconds; }
  void set_keep_alive(bool) {}  // connections are always kept alive, as the service allows
  void set_tcp_nodelay(bool) {}  // always on

  Result send(const Request& request);
  Result Get(const std::string& path, const Headers& headers = {});
  Result Post(const std::string& path, const Headers& headers, const std::string& body, const char* type);
  Result Post(const std::string& path, const std::string& body, const char* type);

 protected:
  struct Connection;
  /// Opens the transport (TLS in the subclass); false with `error` set when it cannot.
  virtual bool Open(Connection& connection, Error& error);

  std::string host_;
  int port_;
  int connectSeconds_ = 5;
  int readSeconds_ = 30;
  std::unique_ptr<Connection> connection_;

 private:
  Result Exchange(const Request& request, bool& retry);
};

/// The same over TLS: the service's certificate must chain to `set_ca_cert_path` (or the system's
/// authorities) and name the host.
class SSLClient : public Client {
 public:
  SSLClient(std::string host, int port);
  ~SSLClient() override;
  void set_ca_cert_path(const char* path) { caFile_ = path; }
  void enable_server_certificate_verification(bool on) { verify_ = on; }

 protected:
  bool Open(Connection& connection, Error& error) override;

 private:
  std::string caFile_;
  bool verify_ = true;
};

}  // namespace leaderboard::test::http
