#include "http_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace leaderboard::test::http {

bool NoCase::operator()(const std::string& a, const std::string& b) const {
  return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::string Response::get_header_value(const std::string& name) const {
  const auto it = headers.find(name);
  return it == headers.end() ? "" : it->second;
}

std::string to_string(Error error) {
  switch (error) {
    case Error::Success:
      return "success";
    case Error::Connection:
      return "could not connect";
    case Error::Write:
      return "the request could not be sent";
    case Error::Read:
      return "no whole answer came";
    case Error::Tls:
      return "the TLS handshake failed";
  }
  return "?";
}

struct Client::Connection {
  int fd = -1;
  SSL_CTX* context = nullptr;
  SSL* ssl = nullptr;
  std::string in;  // read and not used yet
  ~Connection() {
    if (ssl) SSL_free(ssl);
    if (context) SSL_CTX_free(context);
    if (fd >= 0) close(fd);
  }
  bool Write(const std::string& data) {
    size_t sent = 0;
    while (sent < data.size()) {
      const ssize_t n = ssl ? SSL_write(ssl, data.data() + sent, static_cast<int>(data.size() - sent))
                            : ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }
  // Some more bytes into `in`; false at the end of the stream, an error or the read time-out.
  bool Read() {
    char buffer[16384];
    const ssize_t n = ssl ? SSL_read(ssl, buffer, sizeof buffer) : ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    in.append(buffer, static_cast<size_t>(n));
    return true;
  }
};

Client::Client(std::string host, int port) : host_(std::move(host)), port_(port) {}
Client::~Client() = default;

bool Client::Open(Connection& connection, Error& error) {
  connection.fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  inet_pton(AF_INET, host_ == "localhost" ? "127.0.0.1" : host_.c_str(), &address.sin_addr);
  timeval connectTimeout{connectSeconds_, 0};
  setsockopt(connection.fd, SOL_SOCKET, SO_SNDTIMEO, &connectTimeout, sizeof connectTimeout);
  if (connect(connection.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    error = Error::Connection;
    return false;
  }
  timeval timeout{readSeconds_, 0};
  setsockopt(connection.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(connection.fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  const int yes = 1;
  setsockopt(connection.fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  return true;
}

Result Client::send(const Request& request) {
  // A kept-alive connection the service has closed meanwhile fails before any answer: once more on
  // a new one.
  bool retry = false;
  Result result = Exchange(request, retry);
  if (!result && retry) result = Exchange(request, retry);
  return result;
}

Result Client::Exchange(const Request& request, bool& retry) {
  const bool reused = connection_ != nullptr;
  retry = false;
  if (!connection_) {
    connection_ = std::make_unique<Connection>();
    Error error = Error::Success;
    if (!Open(*connection_, error)) {
      connection_.reset();
      return Result(nullptr, error);
    }
  }
  std::string text = request.method + " " + request.path + " HTTP/1.1\r\nHost: " + host_ + ":" + std::to_string(port_) +
                     "\r\n";
  for (const auto& [name, value] : request.headers) text += name + ": " + value + "\r\n";
  if (!request.body.empty() || request.method == "POST" || request.method == "PUT") {
    text += "Content-Length: " + std::to_string(request.body.size()) + "\r\n";
  }
  text += "\r\n";
  text += request.body;
  const bool written = connection_->Write(text);
  // An answer may have come even when the rest of the request could not go (a body over the cap).
  auto response = std::make_unique<Response>();
  std::string& in = connection_->in;
  size_t headEnd;
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    if (!connection_->Read()) {
      retry = reused && in.empty();
      connection_.reset();
      return Result(nullptr, written ? Error::Read : Error::Write);
    }
  }
  const std::string head = in.substr(0, headEnd);
  response->status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
  for (size_t at = head.find("\r\n"); at != std::string::npos;) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
    const size_t colon = line.find(':');
    if (colon != std::string::npos) {
      const size_t value = line.find_first_not_of(' ', colon + 1);
      response->headers.emplace(line.substr(0, colon), value == std::string::npos ? "" : line.substr(value));
    }
    at = next;
  }
  const std::string lengthText = response->get_header_value("Content-Length");
  const size_t length = lengthText.empty() ? 0 : std::stoul(lengthText);
  while (in.size() < headEnd + 4 + length) {
    if (!connection_->Read()) {
      connection_.reset();
      return Result(nullptr, Error::Read);
    }
  }
  response->body = in.substr(headEnd + 4, length);
  in.erase(0, headEnd + 4 + length);
  if (strcasecmp(response->get_header_value("Connection").c_str(), "close") == 0 || !written) connection_.reset();
  return Result(std::move(response), Error::Success);
}

Result Client::Get(const std::string& path, const Headers& headers) {
  Request request;
  request.path = path;
  request.headers = headers;
  return send(request);
}

Result Client::Post(const std::string& path, const Headers& headers, const std::string& body, const char* type) {
  Request request;
  request.method = "POST";
  request.path = path;
  request.headers = headers;
  request.headers.emplace("Content-Type", type);
  request.body = body;
  return send(request);
}

Result Client::Post(const std::string& path, const std::string& body, const char* type) {
  return Post(path, {}, body, type);
}

SSLClient::SSLClient(std::string host, int port) : Client(std::move(host), port) {}
SSLClient::~SSLClient() = default;

bool SSLClient::Open(Connection& connection, Error& error) {
  if (!Client::Open(connection, error)) return false;
  connection.context = SSL_CTX_new(TLS_client_method());
  if (verify_) {
    SSL_CTX_set_verify(connection.context, SSL_VERIFY_PEER, nullptr);
    if (!caFile_.empty()) {
      SSL_CTX_load_verify_locations(connection.context, caFile_.c_str(), nullptr);
    } else {
      SSL_CTX_set_default_verify_paths(connection.context);
    }
  }
  connection.ssl = SSL_new(connection.context);
  SSL_set_fd(connection.ssl, connection.fd);
  SSL_set_tlsext_host_name(connection.ssl, host_.c_str());
  if (verify_) {
    X509_VERIFY_PARAM* param = SSL_get0_param(connection.ssl);
    if (inet_addr(host_.c_str()) != INADDR_NONE) {
      X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
    } else {
      X509_VERIFY_PARAM_set1_host(param, host_.c_str(), 0);
    }
  }
  if (SSL_connect(connection.ssl) != 1) {
    ERR_clear_error();
    error = Error::Tls;
    return false;
  }
  return true;
}

}  // namespace leaderboard::test::http
