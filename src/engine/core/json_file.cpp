/*
 * Reads a JSON file in two steps, each throwing `LocatedDataError` with the path in front.
 * `ReadDataText` checks and measures the file before loading it; `ParseDataText` then scans the
 * nesting depth and hands the text to the JSON library. Both the scan and the parser's errors go
 * through `Where`, which turns a byte offset into a line and column.
 */
#include "engine/core/json_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/schema.h"

namespace br {

namespace {

std::string Where(const std::string& text, const std::string& path, size_t offset) {
  size_t line = 1, lineStart = 0;
  for (size_t i = 0; i < offset && i < text.size(); ++i)
    if (text[i] == '\n') {
      ++line;
      lineStart = i + 1;
    }
  return path + ":" + std::to_string(line) + ":" + std::to_string(offset - lineStart + 1);
}

// Finds where values nest too deep before the parser builds them (its own recursion and the
// error paths that print values are then bounded too). Brackets inside texts do not count.
void CheckNesting(const std::string& text, const std::string& path, int maxNesting) {
  // With `maxNesting` 1, "[[1]]" fails at offset 1. Unmatched brackets are left for the parser to
  // report.
  int depth = 0;
  bool inString = false, escaped = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '[' || c == '{') {
      if (++depth > maxNesting)
        throw LocatedDataError(Where(text, path, i) + ": values nest deeper than " + std::to_string(maxNesting) +
                               " levels");
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
}

}  // namespace

bool IsPlainDataName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name[0] == '.') return false;
  // The cast matters: `isalnum` is undefined for the negative values a plain `char` can hold.
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  return true;
}

std::string ReadDataText(const std::string& path, size_t maxBytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) throw LocatedDataError(path + ": cannot read the file (" + std::strerror(errno) + ")");
  // The kind is checked before opening, since opening a pipe could block.
  if (S_ISDIR(st.st_mode)) throw LocatedDataError(path + ": is a folder, not a file");
  if (!S_ISREG(st.st_mode)) throw LocatedDataError(path + ": is not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > maxBytes)
    throw LocatedDataError(path + ": the file is larger than " + std::to_string(maxBytes / 1024) + " KiB");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw LocatedDataError(path + ": cannot open the file");
  std::string text;
  text.resize(static_cast<size_t>(st.st_size));
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Cut to what was really read, in case the file shrank after it was measured.
  text.resize(static_cast<size_t>(in.gcount()));
  // A file that grew since it was measured is read up to the limit and no further.
  if (in && in.peek() != std::char_traits<char>::eof())
    throw LocatedDataError(path + ": the file is larger than " + std::to_string(maxBytes / 1024) + " KiB");
  return text;
}

nlohmann::json ParseDataText(const std::string& text, const std::string& path, int maxNesting) {
  CheckNesting(text, path, maxNesting);
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's message ends with the text it last read: keep only the kind of error.
    std::string what = e.what();
    std::string reason = "syntax error";
    if (size_t at = what.find("syntax error"); at != std::string::npos) {
      size_t end = what.find(" - ", at);
      // Keeps, for example, "syntax error while parsing value" and drops everything from " - " on.
      reason = what.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (reason.size() > 80) reason = "syntax error";
    }
    // The library counts bytes from 1, `Where` from 0; a `byte` of 0 stays at the start.
    size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    throw LocatedDataError(Where(text, path, offset) + ": not valid JSON (" + reason + ")");
  } catch (const nlohmann::json::exception&) {
    throw LocatedDataError(path + ": not valid JSON (a number beyond the range JSON numbers hold)");
  }
}

}  // namespace br
