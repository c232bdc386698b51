#include "web_root.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace leaderboard {

namespace fs = std::filesystem;

namespace {

// Whether `accept` (an Accept-Encoding value) takes `coding` ("gzip"): named, or "*", with a
// quality other than 0.
bool Takes(std::string_view accept, std::string_view coding) {
  bool star = false, named = false, namedRefused = false;
  while (!accept.empty()) {
    const size_t comma = accept.find(',');
    std::string_view item = accept.substr(0, comma);
    accept = comma == std::string_view::npos ? std::string_view() : accept.substr(comma + 1);
    const size_t semi = item.find(';');
    std::string_view name = item.substr(0, semi), params = semi == std::string_view::npos ? "" : item.substr(semi + 1);
    auto trim = [](std::string_view s) {
      while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
      while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
      return s;
    };
    name = trim(name);
    params = trim(params);
    bool refused = false;
    if (params.rfind("q=", 0) == 0) {
      std::string_view q = params.substr(2);
      refused = !q.empty() && q.find_first_not_of("0.") == std::string_view::npos;
    }
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == coding) {
      named = !refused;
      namedRefused = refused;
    } else if (lower == "*") {
      star = !refused;
    }
  }
  return named || (star && !namedRefused);
}

bool RegularFile(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// The path's parts below the root, or nothing when one is not a plain name.
std::optional<fs::path> Relative(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::string text(path.substr(1));
  if (text.empty() || text.back() == '/') text += "index.html";
  fs::path out;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    std::string_view part = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    // Hidden names (and "." and "..") are never served; neither is anything no browser would ask.
    if (part.empty() || part.front() == '.' || part.find('\\') != std::string_view::npos ||
        part.find('\0') != std::string_view::npos)
      return std::nullopt;
    out /= std::string(part);
  }
  return out;
}

bool Within(const fs::path& root, const fs::path& p) {
  auto r = root.begin(), q = p.begin();
  for (; r != root.end(); ++r, ++q)
    if (q == p.end() || *r != *q) return false;
  return true;
}

}  // namespace

std::optional<WebRoot> WebRoot::Open(const std::string& dir, std::string& error) {
  std::error_code ec;
  const fs::path root = fs::canonical(dir, ec);
  if (ec || !fs::is_directory(root, ec)) {
    error = "cannot serve --web-root " + dir + ": not a folder";
    return std::nullopt;
  }
  if (!RegularFile(root / "index.html")) {
    error = "cannot serve --web-root " + dir + ": it holds no index.html (build the web game: scripts/web --build-only)";
    return std::nullopt;
  }
  return WebRoot(root);
}

std::string WebRoot::TypeOf(const fs::path& file) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".data", "application/octet-stream"},
      {".json", "application/json; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".txt", "text/plain; charset=utf-8"},
      {".webmanifest", "application/manifest+json"},
  };
  const std::string ext = file.extension().string();
  for (const auto& [e, type] : kTypes)
    if (ext == e) return type;
  return "application/octet-stream";
}

std::optional<http::Response> WebRoot::Answer(const http::Request& request) const {
  const auto relative = Relative(request.path);
  if (!relative) return std::nullopt;
  std::error_code ec;
  const fs::path file = fs::weakly_canonical(root_ / *relative, ec);
  // A link may point anywhere: what it leads to must be in the root too.
  if (ec || !Within(root_, file) || !RegularFile(file)) return std::nullopt;

  // The smallest copy the browser takes: brotli, then gzip, else the file as it is.
  fs::path sent = file;
  std::string coding;
  const std::string_view accept = request.Header("Accept-Encoding");
  for (const char* c : {"br", "gzip"}) {
    const fs::path packed = file.string() + (std::string_view(c) == "br" ? ".br" : ".gz");
    if (Takes(accept, c) && RegularFile(packed)) {
      sent = packed;
      coding = c;
      break;
    }
  }

  const auto size = fs::file_size(sent, ec);
  const auto time = fs::last_write_time(sent, ec);
  if (ec) return std::nullopt;
  char tag[80];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx%s%s\"", static_cast<unsigned long long>(size),
                static_cast<unsigned long long>(time.time_since_epoch().count()), coding.empty() ? "" : "-",
                coding.c_str());

  http::Response response;
  response.headers = {{"ETag", tag},
                      // Asked again on every load, so a rebuilt game is never mixed with an older one;
                      // the tag makes the answer "304, as you have it" when nothing changed.
                      {"Cache-Control", "no-cache"},
                      {"Vary", "Accept-Encoding"},
                      {"X-Content-Type-Options", "nosniff"}};
  if (request.Header("If-None-Match") == std::string_view(tag)) {
    response.status = 304;
    return response;
  }
  std::ifstream in(sent, std::ios::binary);
  if (!in.is_open()) return std::nullopt;
  std::ostringstream bytes;
  if (size > 0) bytes << in.rdbuf();
  response.contentType = TypeOf(*relative);  // by the name asked for, whatever a link leads to
  if (!coding.empty()) response.headers.emplace_back("Content-Encoding", coding);
  response.body = std::move(bytes).str();
  return response;
}

}  // namespace leaderboard
