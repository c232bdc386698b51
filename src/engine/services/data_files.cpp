/*
 * Reads and writes the data folder's files, and lets a recording capture what the game read so
 * that its replay gets the same answers. PathOf joins a name to the folder of the engine's
 * DataDirSystem; when it comes back empty, Read, Write, Remove and ReadStore work on that system's
 * in-memory map instead. Disk writes go through ReplaceFileAtomically, and a store that cannot be
 * read is moved aside before anything may overwrite it. List, ReadKept and ReadOutside first
 * consult the replay's answers and otherwise tell the sink what the disk gave. The sink and the
 * replay's answers are globals without a lock.
 */
#include "engine/services/data_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/core/json_file.h"
#include "platform/files.h"
#include "platform/log.h"

namespace br {

namespace fs = std::filesystem;

namespace {
// One write may take fewer bytes than asked, so this goes on from `done` until all are out; an
// interrupted call is simply repeated. Empty data succeeds without a write.
bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// A name of the data folder: plain names joined by '/', so it stays inside.
bool PlainPath(std::string_view name) {
  if (name.empty()) return false;
  size_t start = 0;
  // With `<=`, a trailing slash still gets its last part checked: for "a/" start becomes 2, equal
  // to the size, and the empty part goes to IsPlainDataName too.
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (!IsPlainDataName(part)) return false;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// An empty function means nobody is recording, so callers test it before they build an answer.
std::function<void(const DataAnswer&)>& Sink() {
  static std::function<void(const DataAnswer&)> sink;
  return sink;
}

// A replay's answers, handed out in the order its run was given them.
struct Answered {
  std::vector<DataAnswer> answers;
  size_t next = 0;
  // Moves on only when both kind and name match. A call out of turn is refused and leaves `next`
  // in place, so the call the recording expects can still be answered. True means an answer was
  // found, not that the recorded read succeeded: that is `out.ok`.
  bool Next(DataAnswer::Kind kind, std::string_view name, DataAnswer& out) {
    if (next >= answers.size() || answers[next].kind != kind || answers[next].name != name) {
      out = DataAnswer{kind, std::string(name), false,
                       std::string(name) + ": the recorded run did not read this here, so the replay cannot"};
      return false;
    }
    out = answers[next++];
    return true;
  }
};
// Null means the disk answers. A source set with no answers is still a replay, and refuses every
// call.
std::unique_ptr<Answered> g_replayed;
Answered* Replayed() { return g_replayed.get(); }

DataDirSystem* System() {
  Engine* e = Engine::TryCurrent();
  return e ? e->System<DataDirSystem>() : nullptr;
}

// Empty both without an engine or system and for a run that keeps no files; callers that must tell
// these apart ask System().
std::string Dir() {
  DataDirSystem* s = System();
  return s ? s->Dir() : std::string();
}

// A reason for refusing a store, as one line of a readable length, whatever the text the reader
// quoted.
std::string OneLine(std::string problem) {
  // The cast keeps bytes of 0x80 and above, as in UTF-8 text, from counting as negative and being
  // replaced.
  for (char& c : problem)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';
  if (problem.size() > 300) problem = problem.substr(0, 297) + "...";
  return problem;
}

void FlushDirectoryOf(const std::string& path) {
  int dfd = ::open(fs::path(path).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);
    ::close(dfd);
  }
}
}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& text, std::string* error) {
  // Beside the target, so that the rename stays within one file system, which it needs to be
  // atomic.
  std::string tmp = path + ".tmp";
  std::string failure;
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    failure = "cannot create " + tmp;
  } else {
    // The bytes must be on disk before the rename; otherwise a power cut could leave the new name
    // on a file without its contents.
    bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
    // close stands first so that it runs even after a failed write.
    ok = (::close(fd) == 0) && ok;
    if (!ok)
      failure = "cannot write " + tmp;
    else if (std::rename(tmp.c_str(), path.c_str()) != 0)
      failure = "cannot replace " + path;
  }
  if (!failure.empty()) {
    // Saved before unlink, which may overwrite errno and so change the reason reported.
    int err = errno;
    ::unlink(tmp.c_str());
    if (error) *error = failure + " (" + std::strerror(err) + ")";
    return false;
  }
  // The rename itself must reach the disk too, or a power cut could bring the old file back.
  FlushDirectoryOf(path);
  return true;
}

bool RemoveFileDurably(const std::string& path, std::string* error) {
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    if (error) *error = "cannot remove " + path + " (" + std::strerror(errno) + ")";
    return false;
  }
  FlushDirectoryOf(path);
  return true;
}

std::string MoveAside(const std::string& path) {
  char stamp[32];
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &tm);
  std::error_code ec;
  std::string aside = path + ".unreadable-" + stamp;
  // A rename would replace an existing file, so a second one set aside within the same second gets
  // "-2", the next "-3".
  for (int n = 2; fs::exists(aside, ec); ++n) aside = path + ".unreadable-" + stamp + "-" + std::to_string(n);
  fs::rename(path, aside, ec);
  return ec ? std::string() : aside;
}

StoreFileRead ReadStoreFile(const std::string& path, size_t maxBytes, const std::function<void(const std::string&)>& take,
                            const std::string& owner, const std::string& empty, const std::string& unsaved) {
  StoreFileRead read;
  std::error_code ec;
  fs::remove(path + ".tmp", ec);  // a write cut short; the real file is still whole
  if (!fs::exists(path, ec)) return read;  // a link that leads nowhere is no file either
  std::string problem;
  try {
    // Checks the kind and size before it opens anything: a pipe would block the start, a device
    // would never end.
    take(ReadDataText(path, maxBytes));
    // Reached only once `take` has returned; a throw from it or from ReadDataText leads to the
    // handler below.
    read.outcome = StoreFileRead::Outcome::Taken;
    return read;
  } catch (const std::exception& e) {
    problem = e.what();
    // The file is named once in the line: "…/prefs.json:1:7: …" becomes "line 1:7: …".
    if (problem.starts_with(path + ":")) {
      // The extra 1 drops the colon. A message without a line number, "PATH: too long", becomes
      // just "too long".
      problem.erase(0, path.size() + 1);
      while (problem.starts_with(" ")) problem.erase(0, 1);
      if (!problem.empty() && std::isdigit(static_cast<unsigned char>(problem[0]))) problem = "line " + problem;
    }
    problem = OneLine(std::move(problem));
  }
  read.aside = MoveAside(path);
  if (read.aside.empty()) {
    read.outcome = StoreFileRead::Outcome::LeftAlone;
    Log(owner + ": " + path + " could not be read (" + problem + ") nor moved aside; " + unsaved);
    return read;
  }
  read.outcome = StoreFileRead::Outcome::KeptAside;
  Log(owner + ": " + path + " could not be read (" + problem + "); kept as " + read.aside + ", starting with " + empty);
  return read;
}

namespace DataFiles {

std::string PathOf(std::string_view name) {
  std::string dir = Dir();
  return dir.empty() ? std::string() : (fs::path(dir) / std::string(name)).string();
}

// False only when an unreadable file is still in its place, where a later write would destroy it.
// A missing file, one taken and one moved aside all give true, as does every run without a
// directory.
bool ReadStore(std::string_view name, size_t maxBytes, const std::function<void(const std::string&)>& take,
               std::string_view owner, std::string_view empty, std::string_view unsaved) {
  std::string path = PathOf(name);
  if (path.empty()) {
    DataDirSystem* s = System();
    if (!s) return true;
    auto it = s->MemoryFiles().find(name);
    if (it == s->MemoryFiles().end()) return true;
    try {
      // Thrown inside the try so that an oversized copy is logged and dropped just like one that
      // `take` refuses.
      if (it->second.size() > maxBytes) throw std::runtime_error("more than " + std::to_string(maxBytes) + " bytes");
      take(it->second);
    } catch (const std::exception& e) {
      std::string problem = OneLine(e.what());
      Log(std::string(owner) + ": " + std::string(name) + " (this run's copy) could not be read (" + problem +
          "); dropped, starting with " + std::string(empty));
      s->MemoryFiles().erase(it);
    }
    return true;
  }
  return ReadStoreFile(path, maxBytes, take, std::string(owner), std::string(empty), std::string(unsaved)).outcome !=
         StoreFileRead::Outcome::LeftAlone;
}

bool Write(std::string_view name, const std::string& text, std::string* error) {
  // Checked before the folder is known, so a run in memory refuses the same names as one on disk.
  if (!PlainPath(name)) {
    if (error) *error = "\"" + std::string(name) + "\" is no plain file name of the data folder";
    return false;
  }
  std::string path = PathOf(name);
  if (path.empty()) {
    if (DataDirSystem* s = System()) s->MemoryFiles()[std::string(name)] = text;
    return true;
  }
  if (name.find('/') != std::string_view::npos) {
    std::error_code ec;
    // The error is not looked at here: without the folder, creating the temporary file fails and
    // reports it.
    fs::create_directories(fs::path(path).parent_path(), ec);
  }
  return ReplaceFileAtomically(path, text, error);
}

// Gives no reason and logs nothing: a missing, oversized or unreadable file is nullopt, while an
// empty file is an empty string. It neither uses a replay's answers nor tells the sink.
std::optional<std::string> Read(std::string_view name, size_t maxBytes) {
  std::string path = PathOf(name);
  if (path.empty()) {
    DataDirSystem* s = System();
    if (!s) return std::nullopt;
    auto it = s->MemoryFiles().find(name);
    if (it == s->MemoryFiles().end() || it->second.size() > maxBytes) return std::nullopt;
    return it->second;
  }
  // O_NOFOLLOW refuses a name that is itself a link, unlike ReadStoreFile, which follows one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out;
  struct stat st;
  // Asked of the open descriptor, so the kind and size belong to the very file read below, even if
  // the name is replaced meanwhile.
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= maxBytes) {
    std::string bytes(static_cast<size_t>(st.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    // A file that shrank after fstat ends early and gives nullopt rather than a shortened text.
    if (done == bytes.size()) out = std::move(bytes);
  }
  ::close(fd);
  return out;
}

bool Remove(std::string_view name, std::string* error) {
  std::string path = PathOf(name);
  if (path.empty()) {
    if (DataDirSystem* s = System()) s->MemoryFiles().erase(std::string(name));
    return true;
  }
  return RemoveFileDurably(path, error);
}

std::vector<std::string> List(std::string_view folder, std::string_view suffix) {
  if (Answered* a = Replayed()) {
    std::vector<std::string> names;
    DataAnswer ans;
    // A recorded answer holds names already filtered by suffix, so they are only split into lines
    // again. A refused call gives an empty list.
    if (a->Next(DataAnswer::Kind::List, folder, ans) && ans.ok) {
      std::string line;
      for (char c : ans.text) {
        if (c != '\n') {
          line += c;
        } else if (!line.empty()) {
          names.push_back(line);
          line.clear();
        }
      }
      if (!line.empty()) names.push_back(line);
    }
    return names;
  }
  std::vector<std::string> names;
  std::string dir = PlainPath(folder) ? PathOf(folder) : std::string();
  std::error_code ec;
  if (!dir.empty() && fs::is_directory(dir, ec))
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      std::string n = it->path().filename().string();
      std::error_code kind;
      // The size test drops a name that is nothing but the suffix, such as ".json" when listing
      // ".json".
      if (!IsPlainDataName(n) || !n.ends_with(suffix) || n.size() == suffix.size() || !it->is_regular_file(kind)) continue;
      names.push_back(n);
    }
  // Directory order is unspecified; sorting gives callers and the recording a stable one.
  std::sort(names.begin(), names.end());
  if (Sink()) {
    std::string text;
    for (const std::string& n : names) text += n + "\n";
    Sink()(DataAnswer{DataAnswer::Kind::List, std::string(folder), true, text});
  }
  return names;
}

namespace {
// `key` is what the recording stores and the replay matches; `path` is what is opened. Keeping
// them apart lets a replay match although its data folder or home differs. During a replay `path`
// is unused and may be empty.
bool ReadPath(DataAnswer::Kind kind, const std::string& key, const std::string& path, size_t maxBytes,
              std::string& text, std::string& error) {
  if (Answered* a = Replayed()) {
    DataAnswer ans;
    if (!a->Next(kind, key, ans)) {
      error = ans.text;
      return false;
    }
    (ans.ok ? text : error) = ans.text;
    return ans.ok;
  }
  bool ok = false;
  try {
    text = ReadDataText(path, maxBytes);
    ok = true;
  } catch (const std::exception& e) {
    error = e.what();
    for (char& c : error)
      if (static_cast<unsigned char>(c) < 0x20) c = '?';
  }
  // Failures are recorded too, so the replay fails at the same point with the same message.
  if (Sink()) Sink()(DataAnswer{kind, key, ok, ok ? text : error});
  return ok;
}
}  // namespace

bool ReadKept(std::string_view name, size_t maxBytes, std::string& text, std::string& error) {
  // Refused before ReadPath, so a bad name is neither recorded nor uses up an answer in the
  // replay.
  if (!PlainPath(name)) {
    error = "\"" + std::string(name) + "\" is no plain file name of the data folder";
    return false;
  }
  std::string path = PathOf(name);
  // A replay may have no folder and still go on, since its answer comes from the recording.
  if (path.empty() && !Replayed()) {
    error = std::string(name) + ": this run keeps no files";
    return false;
  }
  return ReadPath(DataAnswer::Kind::Read, std::string(name), path, maxBytes, text, error);
}

bool ReadOutside(const std::string& path, size_t maxBytes, std::string& text, std::string& error) {
  if (path.empty()) {
    error = "no file named";
    return false;
  }
  // "~/" is the player's home, as a shell reads it.
  std::string full = path;
  // substr(1) keeps the slash: with HOME at "/home/p", "~/a.json" becomes "/home/p/a.json". If
  // HOME is unset or empty, the path stays as written.
  if (path.starts_with("~/"))
    if (const char* home = std::getenv("HOME"); home && *home) full = std::string(home) + path.substr(1);
  return ReadPath(DataAnswer::Kind::Outside, path, full, maxBytes, text, error);
}

}  // namespace DataFiles

void SetDataAnswerSink(std::function<void(const DataAnswer&)> sink) { Sink() = std::move(sink); }

// Replaces any earlier source and starts again at the first answer.
void SetDataAnswerSource(std::vector<DataAnswer> answers) {
  g_replayed = std::make_unique<Answered>();
  g_replayed->answers = std::move(answers);
}

void ClearDataAnswers() {
  Sink() = nullptr;
  g_replayed.reset();
}

}  // namespace br
