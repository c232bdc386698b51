// The API keys the service accepts, read from a file with one key a line.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace leaderboard {

/// A keys file that cannot be used; the message names the file and line, never a key.
class ApiKeysError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

/// Holds only a digest of each key, so a key never sits in memory longer than reading the file takes.
class ApiKeys {
 public:
  /// Reads the file: one key a line, 32 letters or digits; blank lines and lines starting with '#'
  /// are skipped. Several keys may be listed (for rotation). Throws ApiKeysError.
  static ApiKeys Load(const std::string& path);

  /// Builds the set from keys given directly (tests).
  static ApiKeys FromKeys(const std::vector<std::string>& keys);

  /// The position of the matching key in the file, or nothing. The time taken does not depend on
  /// which key matched or on how much of a wrong key was right.
  std::optional<size_t> Match(std::string_view presented) const;

  size_t size() const { return digests_.size(); }

  /// Whether the text has the form of a key (32 ASCII letters or digits).
  static bool IsWellFormed(std::string_view key);

 private:
  using Digest = std::array<uint8_t, 32>;
  static Digest Hash(std::string_view text);
  std::vector<Digest> digests_;
};

}  // namespace leaderboard
