#include "engine/core/json_file.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <vector>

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

// Finds, before the parser builds anything, what it would let through or could not bear: values
// nested too deep (its own recursion and the error paths that print values are then bounded
// too), a NUL byte (the parser takes one for the end of the text, so whatever follows would be
// read as nothing), and a member named twice in one object (the parser keeps the last one, so a
// second "type" would silently win). Brackets and NULs inside texts count as well: JSON texts
// hold no raw control character.
void CheckShape(const std::string& text, const std::string& path, int maxNesting) {
  // One entry per open bracket: the keys met so far when it is an object.
  struct Open {
    bool object;
    std::set<std::string> keys;
  };
  std::vector<Open> open;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\0') throw LocatedDataError(Where(text, path, i) + ": a NUL byte, which JSON does not hold");
    if (c == '"') {
      size_t end = i + 1;
      for (bool escaped = false; end < text.size(); ++end) {
        if (text[end] == '\0') break;
        if (escaped) escaped = false;
        else if (text[end] == '\\') escaped = true;
        else if (text[end] == '"') break;
      }
      if (end >= text.size() || text[end] != '"') {
        i = end - 1;  // an unclosed text, or a NUL inside it: told at the next turn or by the parser
        continue;
      }
      size_t after = end + 1;
      while (after < text.size() && (text[after] == ' ' || text[after] == '\t' || text[after] == '\n' || text[after] == '\r'))
        ++after;
      if (after < text.size() && text[after] == ':' && !open.empty() && open.back().object) {
        // The member's name as the parser will read it, escapes and all.
        std::string key = text.substr(i + 1, end - i - 1);
        if (key.find('\\') != std::string::npos) {
          try {
            key = nlohmann::json::parse(text.substr(i, end - i + 1)).get<std::string>();
          } catch (const nlohmann::json::exception&) {
            // not a text the parser reads: it says so itself
          }
        }
        if (!open.back().keys.insert(key).second) {
          std::string shown = nlohmann::json(key).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
          if (shown.size() > 60) shown = shown.substr(0, 57) + "...";
          throw LocatedDataError(Where(text, path, i) + ": member " + shown + " is given twice in one object");
        }
      }
      i = end;
      continue;
    }
    if (c == '[' || c == '{') {
      if (static_cast<int>(open.size()) + 1 > maxNesting)
        throw LocatedDataError(Where(text, path, i) + ": values nest deeper than " + std::to_string(maxNesting) +
                               " levels");
      open.push_back({c == '{', {}});
    } else if ((c == ']' || c == '}') && !open.empty()) {
      open.pop_back();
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
  CheckShape(text, path, maxNesting);
  try {
    return nlohmann::json::parse(text);
  } catch (const nlohmann::json::parse_error& e) {
    // The library's message ends with the text it last read: keep only the kind of error.
    std::string what = e.what();
    std::string reason = "syntax error";
    if (size_t at = what.find("syntax error"); at != std::string::npos) {
      size_t end = what.find(" - ", at);
      reason = what.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (reason.size() > 80) reason = "syntax error";
      // A second document, or anything else, after a whole one.
      if (what.find("expected end of input") != std::string::npos) reason = "more after the end of the document";
    }
    size_t offset = e.byte > 0 ? e.byte - 1 : 0;
    throw LocatedDataError(Where(text, path, offset) + ": not valid JSON (" + reason + ")");
  } catch (const nlohmann::json::exception&) {
    throw LocatedDataError(path + ": not valid JSON (a number beyond the range JSON numbers hold)");
  }
}

}  // namespace br
