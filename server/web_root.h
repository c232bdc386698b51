// The web build served beside the API (--web-root DIR), so that one process on one port is the
// whole game for a phone: the page, its program and its data, each with its type, sent compressed
// when a precompressed copy is there and the browser takes it, revalidated by its tag on every
// load, and nothing from outside DIR.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "http_server.h"

namespace leaderboard {

class WebRoot {
 public:
  /// The folder to serve; nothing, with `error` saying why, when it is not a folder that can be read.
  static std::optional<WebRoot> Open(const std::string& dir, std::string& error);

  /// The answer to a GET or HEAD of `request.path` ("/" is "/index.html"), or nothing when the
  /// root holds no such file: a path with a ".." part, a hidden name, a link that leads out of the
  /// root or anything but a regular file is not there.
  std::optional<http::Response> Answer(const http::Request& request) const;

  /// What a file is sent as, by its name's ending ("application/wasm" for ".wasm").
  static std::string TypeOf(const std::filesystem::path& file);

 private:
  explicit WebRoot(std::filesystem::path root) : root_(std::move(root)) {}
  std::filesystem::path root_;  // canonical
};

}  // namespace leaderboard
