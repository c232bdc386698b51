/*
 * Turns the argument list into a filled set of options, a request for help, or the message of the
 * first mistake met. One loop takes the arguments in order and checks each value by itself before
 * storing it, using the small text parsers here. Rules that span several options, such as which
 * are required and when plain HTTP is allowed, wait until the loop is done, so they hold whatever
 * order the options came in. Nothing here opens a file, resolves a name or keeps state between
 * calls.
 */
#include "options.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <thread>
#include <cstring>
#include <string_view>

namespace leaderboard {
namespace {

// Succeeds only when the whole text is one number within the bounds: "80x" stops at the x, "" and
// "+5" have no number to read, and a number too big for long sets an error code. On failure
// `value` may be unset, so callers read it only after true.
bool ParseInt(std::string_view text, long min, long max, long& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value >= min && value <= max;
}

// Splits at the last colon, so "[::1]:8080" gives "[::1]" and then host "::1" with port 8080. On
// failure `host` may already be overwritten, while `port` changes only on success.
bool ParseListen(const std::string& text, std::string& host, int& port) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  host = text.substr(0, colon);
  // The brackets serve only to separate address and port; inet_pton in IsLoopbackHost does not
  // accept them.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  } else if (host.find(':') != std::string::npos) {
    return false;  // an IPv6 address needs its brackets
  }
  long value;
  if (host.empty() || !ParseInt(std::string_view(text).substr(colon + 1), 0, 65535, value)) return false;
  port = static_cast<int>(value);
  return true;
}

}  // namespace

// The defaults in this text are written by hand, so a default changed in ServiceOptions has to be
// changed here as well.
std::string Usage() {
  return "usage: brick-rescue-leaderboard --listen HOST:PORT --database sqlite:PATH|postgresql://...\n"
         "                                --api-keys FILE [--cert FILE --key FILE] [--max-records N]\n"
         "                                [--address-rate N] [--key-rate N] [--threads N]\n"
         "                                [--max-connections N] [--address-connections N]\n"
         "                                [--web-root DIR] [--allow-origin ORIGIN]...\n"
         "                                [--verify-with PATH]... [--verifiers N] [--verified-only]\n"
         "       brick-rescue-leaderboard --verifier --database postgresql://... [--verify-with PATH]...\n"
         "  --listen HOST:PORT   where to listen (port 0 picks a free one); without --cert only a\n"
         "                       loopback HOST (127.0.0.1, ::1 as [::1], localhost) is allowed\n"
         "  --database DB        sqlite:PATH (one file) or a PostgreSQL connection URI\n"
         "  --api-keys FILE      the accepted keys, one a line (32 letters or digits)\n"
         "  --cert FILE --key FILE  serve HTTPS with this PEM certificate chain and key\n"
         "  --max-records N      records a GET answers at most (default 100)\n"
         "  --address-rate N     requests a second one address may make (default 10, 0: no limit)\n"
         "  --key-rate N         requests a second one key may make (default 1000, 0: no limit)\n"
         "  --threads N          I/O threads (default one a core, at most 16)\n"
         "  --max-connections N  connections open at once, in all (default 10000)\n"
         "  --address-connections N  connections open at once from one address (default 64, 0: no\n"
         "                       limit; behind a load balancer every client has its address)\n"
         "  --web-root DIR       serve the web game (build-web/) beside the API, on the same port\n"
         "  --allow-origin ORIGIN  a page of ORIGIN (https://host[:port]) elsewhere may call the API;\n"
         "                       may be given again; requests from other origins are refused\n"
         "Recordings (the proof of a score, replayed before the score counts as verified):\n"
         "  --verify-with PATH   the game executable that replays them (may be given again, one for\n"
         "                       each game version held; default: brick-rescue beside this program)\n"
         "  --verifiers N        replays run at once by this process (default 2, 0: none here)\n"
         "  --verify-cpu-seconds N  CPU seconds a replay may use (default 60)\n"
         "  --verify-memory-mb N    address space a replay may use (default 2048, 0: no cap)\n"
         "  --recordings-per-address N  recordings one address may have waiting (default 4, 0: no limit)\n"
         "  --recordings-per-key N      and one API key (default 1000, 0: no limit)\n"
         "  --verified-only      the board lists verified records only\n"
         "  --verifier           serve nothing: replay the queue of the --database (PostgreSQL) as a\n"
         "                       verifier of its own; --listen and --api-keys are not needed\n";
}

bool IsOrigin(const std::string& origin) {
  std::string_view rest = origin;
  if (rest.rfind("https://", 0) == 0)
    rest.remove_prefix(8);
  else if (rest.rfind("http://", 0) == 0)
    rest.remove_prefix(7);
  else
    return false;
  std::string_view host = rest;
  if (!rest.empty() && rest.front() == '[') {
    const size_t close = rest.find(']');
    // In "[]" the closing bracket is at index 1, so requiring at least 2 refuses an empty address.
    if (close == std::string_view::npos || close < 2) return false;
    // The cast matters: a plain char may be negative, and passing that to the <cctype> functions
    // is undefined.
    for (const char c : rest.substr(1, close - 1))
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    host = rest.substr(0, close + 1);
    rest.remove_prefix(close + 1);
  } else {
    const size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    // Without a colon nothing is left over; calling substr with npos as its start would throw.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    if (host.empty()) return false;
    for (const char c : host)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') return false;
  }
  if (rest.empty()) return true;
  if (rest.front() != ':') return false;
  long port;
  // Port 0 is refused here, unlike in --listen, where it asks for a free port.
  return ParseInt(rest.substr(1), 1, 65535, port);
}

bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

ParsedOptions ParseOptions(int argc, const char* const* argv) {
  ParsedOptions result;
  // Filled apart from `result` and copied in only once every check has passed, so a failed parse
  // never hands out half-set options.
  ServiceOptions options;
  bool haveListen = false;
  const auto fail = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  for (int i = 1; i < argc; ++i) {
    std::string name = argv[i];
    std::string value;
    bool inlineValue = false;
    // Help ends parsing at once, so it works without the required options, but a mistake earlier
    // on the line is reported instead.
    if (name == "--help" || name == "-h") {
      result.help = true;
      return result;
    }
    // These two take no value and are matched before the split at '='; "--verifier=1" therefore
    // goes on to the table below and is refused as unknown.
    if (name == "--verified-only" || name == "--verifier") {
      (name == "--verifier" ? options.verifierOnly : options.verifiedOnly) = true;
      continue;
    }
    // Only the first '=' splits, so a database URI given inline keeps any later '=' in its query.
    if (const size_t eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
      // Kept as a flag because an inline value may be empty: "--cert=" must fail as an empty file
      // name, not take the next argument.
      inlineValue = true;
    }
    // The name is checked before a value is fetched, so a misspelt last option is called unknown
    // rather than short of a value. A new option needs both an entry here and a branch below; with
    // the entry alone it would be accepted and ignored.
    static constexpr const char* kNames[] = {"--listen",      "--database",     "--api-keys", "--cert",   "--key",
                                             "--max-records", "--address-rate", "--key-rate", "--threads",
                                             "--max-connections", "--address-connections", "--web-root",
                                             "--allow-origin", "--verify-with", "--verifiers",
                                             "--verify-cpu-seconds", "--verify-memory-mb",
                                             "--recordings-per-address", "--recordings-per-key"};
    bool known = false;
    for (const char* known_name : kNames) known |= name == known_name;
    if (!known) return fail("unknown option " + name);
    if (!inlineValue) {
      if (i + 1 >= argc) return fail(name + " needs a value");
      value = argv[++i];
    }
    long number;
    if (name == "--listen") {
      if (!ParseListen(value, options.host, options.port)) return fail("--listen wants HOST:PORT, got " + value);
      haveListen = true;
    } else if (name == "--database") {
      // "sqlite:" is 7 characters long, so the size test demands a path after it. The value is
      // stored with its prefix.
      const bool sqlite = value.rfind("sqlite:", 0) == 0 && value.size() > 7;
      const bool postgres = value.rfind("postgresql://", 0) == 0 || value.rfind("postgres://", 0) == 0;
      // The message leaves the value out, since a connection URI can carry a password.
      if (!sqlite && !postgres) return fail("--database wants sqlite:PATH or postgresql://...");
      options.database = value;
    } else if (name == "--api-keys") {
      if (value.empty()) return fail("--api-keys needs a file");
      options.apiKeysFile = value;
    } else if (name == "--cert") {
      if (value.empty()) return fail("--cert needs a file");
      options.certFile = value;
    } else if (name == "--key") {
      if (value.empty()) return fail("--key needs a file");
      options.keyFile = value;
    } else if (name == "--max-records") {
      if (!ParseInt(value, 1, kMaxRecordsLimit, number)) {
        return fail("--max-records wants a number from 1 to " + std::to_string(kMaxRecordsLimit));
      }
      options.maxRecords = static_cast<int>(number);
    } else if (name == "--address-rate" || name == "--key-rate") {
      if (!ParseInt(value, 0, 100000000, number)) return fail(name + " wants a number of requests a second");
      (name == "--address-rate" ? options.addressRate : options.keyRate) = static_cast<double>(number);
    } else if (name == "--threads") {
      if (!ParseInt(value, 1, 256, number)) return fail("--threads wants a number from 1 to 256");
      options.threads = static_cast<int>(number);
    } else if (name == "--max-connections") {
      if (!ParseInt(value, 1, 1000000, number)) return fail("--max-connections wants a number from 1 to 1000000");
      options.maxConnections = static_cast<int>(number);
    } else if (name == "--address-connections") {
      if (!ParseInt(value, 0, 1000000, number)) {
        return fail("--address-connections wants a number from 0 to 1000000");
      }
      options.addressConnections = static_cast<int>(number);
    } else if (name == "--web-root") {
      if (value.empty()) return fail("--web-root needs a folder");
      options.webRoot = value;
    } else if (name == "--verify-with") {
      if (value.empty() || value.front() != '/') return fail("--verify-with wants the game's absolute path");
      // Each use adds an entry, as with --allow-origin; for the other options that take a value,
      // the last use wins.
      options.verifyWith.push_back(value);
    } else if (name == "--verifiers") {
      if (!ParseInt(value, 0, 64, number)) return fail("--verifiers wants a number from 0 to 64");
      options.verifiers = static_cast<int>(number);
    } else if (name == "--verify-cpu-seconds") {
      if (!ParseInt(value, 1, 3600, number)) return fail("--verify-cpu-seconds wants a number from 1 to 3600");
      options.verifyCpuSeconds = static_cast<int>(number);
    } else if (name == "--verify-memory-mb") {
      // The upper bound is 1048576 MB, which is one terabyte.
      if (!ParseInt(value, 0, 1 << 20, number)) return fail("--verify-memory-mb wants a number of MB (0: no cap)");
      options.verifyMemoryMb = static_cast<int>(number);
    } else if (name == "--recordings-per-address" || name == "--recordings-per-key") {
      if (!ParseInt(value, 0, 1000000, number)) return fail(name + " wants a number from 0 to 1000000");
      (name == "--recordings-per-address" ? options.recordingsPerAddress : options.recordingsPerKey) =
          static_cast<int>(number);
    } else if (name == "--allow-origin") {
      if (!IsOrigin(value)) return fail("--allow-origin wants http(s)://HOST[:PORT] as a browser sends it, got " + value);
      options.allowOrigins.push_back(value);
    }
  }
  // A verifier serves no HTTP, so it returns before the listening, key and certificate checks, and
  // `threads` may stay 0. Its only work is replaying, hence the refusal of zero verifiers.
  if (options.verifierOnly) {
    if (options.database.empty()) return fail("--database is required");
    if (options.verifiers == 0) return fail("--verifier needs --verifiers of 1 or more");
    result.options = options;
    return result;
  }
  if (!haveListen) return fail("--listen is required");
  if (options.database.empty()) return fail("--database is required");
  if (options.apiKeysFile.empty()) return fail("--api-keys is required");
  // True when exactly one of the two is given. After this check an empty certificate also means no
  // key, so the next test needs to look at only one of them.
  if (options.certFile.empty() != options.keyFile.empty()) return fail("--cert and --key go together");
  if (options.certFile.empty() && !IsLoopbackHost(options.host)) {
    return fail("plain HTTP only on a loopback address: give --cert and --key to listen on " + options.host);
  }
  // Zero can only mean that the option was not given, as --threads accepts 1 to 256.
  // hardware_concurrency may return 0 when the count is unknown, which the clamp raises to 1; 64
  // cores give 16, while an explicit --threads 32 is kept.
  if (options.threads == 0) {
    options.threads = static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
  }
  result.options = options;
  return result;
}

}  // namespace leaderboard
