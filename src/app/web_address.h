// The page's address as the game's command line: the web build takes the options that choose a
// run from its query ("?autoplay&seed=5&frames=3600&report"), so that the same seeded checks run
// in the browser as on the desktop.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace br {

/// The arguments a query names, in its order: "?seed=5&autoplay" is {"--seed", "5", "--autoplay"}.
/// Values are percent-decoded ('+' is a space). Only the options that choose a run are taken
/// (scene, level, seed, frames, fixed-dt, autoplay, headless, report); an address naming anything
/// else, a flag given a value or an option given none, is refused with `error` naming it, so that an
/// address never reaches the page's files. An empty query is no arguments.
std::optional<std::vector<std::string>> AddressArguments(std::string_view query, std::string& error);

}  // namespace br
