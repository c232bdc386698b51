#include "replay/content.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace br {

namespace fs = std::filesystem;

namespace {

// FNV-1a, 64 bits.
uint64_t Hash(uint64_t h, const char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // Without the cast, bytes from 0x80 up could be sign-extended and flip the hash's upper bits.
    h ^= static_cast<unsigned char>(p[i]);
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string HashFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  uint64_t h = 0xcbf29ce484222325ull;
  // The hash carries over from block to block, so the block size does not affect it. The last
  // short block fails the read but is still counted through gcount. A file that cannot be opened
  // hashes like an empty one.
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) h = Hash(h, buf, static_cast<size_t>(in.gcount()));
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

void HashTree(const fs::path& root, const std::string& prefix, std::map<std::string, std::string>& out) {
  std::error_code ec;
  if (!fs::is_directory(root, ec)) return;
  for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // The iterator's paths are `root` and the names below it: the name is cut from the path as
    // it stands, with no look at the file system for each file.
    out[prefix + it->path().lexically_relative(root).generic_string()] = HashFile(it->path());
  }
}

}  // namespace

std::map<std::string, std::string> HashPlayContent(const std::string& scenesDir, const std::string& assetsDir) {
  std::map<std::string, std::string> out;
  HashTree(scenesDir, "scenes/", out);
  HashTree(fs::path(assetsDir) / "sprites", "assets/sprites/", out);
  fs::path layers = fs::path(assetsDir) / "config/layers.json";
  std::error_code ec;
  if (fs::is_regular_file(layers, ec)) out["assets/config/layers.json"] = HashFile(layers);
  return out;
}

std::string DescribeContentDifference(const std::map<std::string, std::string>& recorded,
                                      const std::map<std::string, std::string>& current) {
  std::vector<std::string> diffs;
  // Maps iterate in path order, so the difference named is the first by path; three of them read
  // as the first "(and 2 more)".
  for (auto& [path, hash] : recorded) {
    auto it = current.find(path);
    if (it == current.end())
      diffs.push_back(path + " is missing");
    else if (it->second != hash)
      diffs.push_back(path + " differs");
  }
  // A file added since is not loaded by anything that stayed the same: it changes no play.
  if (diffs.empty()) return {};
  std::string s = diffs.front();
  if (diffs.size() > 1) s += " (and " + std::to_string(diffs.size() - 1) + " more)";
  return s;
}

}  // namespace br
