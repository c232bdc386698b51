/*
 * Turns a text file of API keys into SHA-256 digests and looks presented keys up among them. Load
 * trims and checks each line, and FromKeys hashes the accepted keys in file order. Match hashes
 * the presented text the same way, so a result of 0 means the first key in the file, with blank
 * and comment lines not counted.
 */
#include "api_keys.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <fstream>

namespace leaderboard {

bool ApiKeys::IsWellFormed(std::string_view key) {
  if (key.size() != 32) return false;
  for (const char c : key) {
    // Explicit ranges keep the test to ASCII, where isalnum would follow the locale.
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

ApiKeys::Digest ApiKeys::Hash(std::string_view text) {
  Digest digest{};
  unsigned int length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

ApiKeys ApiKeys::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ApiKeysError(path + ": cannot read the API keys file");
  std::vector<std::string> keys;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    // Trimming '\r' as well lets a file with CRLF line ends load, and a '#' may follow leading
    // blanks.
    const size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    const size_t last = line.find_last_not_of(" \t\r");
    const std::string key = line.substr(first, last - first + 1);
    if (!IsWellFormed(key)) {
      throw ApiKeysError(path + ":" + std::to_string(number) + ": an API key must be 32 letters or digits");
    }
    keys.push_back(key);
  }
  // getline stops the loop both at the end of the file and on a read error; bad() tells them
  // apart, so a list cut short is refused.
  if (in.bad()) throw ApiKeysError(path + ": cannot read the API keys file");
  if (keys.empty()) throw ApiKeysError(path + ": no API key in the file");
  ApiKeys result = FromKeys(keys);
  for (std::string& key : keys) OPENSSL_cleanse(key.data(), key.size());
  OPENSSL_cleanse(line.data(), line.size());
  return result;
}

ApiKeys ApiKeys::FromKeys(const std::vector<std::string>& keys) {
  ApiKeys result;
  for (const std::string& key : keys) result.digests_.push_back(Hash(key));
  return result;
}

std::optional<size_t> ApiKeys::Match(std::string_view presented) const {
  // Comparing digests of equal length with CRYPTO_memcmp, and every key every time, keeps the
  // comparison from telling how close a guess came.
  const Digest digest = Hash(presented);
  // Holds the matching index plus one, because index 0 must differ from no match. A single match
  // at i = 2 gives 3 * 1, and the method returns 2.
  size_t found = 0;
  unsigned matched = 0;
  for (size_t i = 0; i < digests_.size(); ++i) {
    const unsigned same = CRYPTO_memcmp(digest.data(), digests_[i].data(), digest.size()) == 0;
    found |= (i + 1) * same;
    matched |= same;
  }
  if (!matched) return std::nullopt;
  return found - 1;
}

}  // namespace leaderboard
