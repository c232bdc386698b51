// Figures for the run report (`--report`): any subsystem may set a named value; the
// application prints them all as one JSON line at exit.
//
// Thread safety: safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace br::Report {

void Set(std::string_view key, int64_t value);
void Set(std::string_view key, double value);
void Set(std::string_view key, std::string_view value);
/// Adds to an integer figure (0 when unset).
void Add(std::string_view key, int64_t delta);
/// Reads an integer figure (0 when unset).
int64_t GetInt(std::string_view key);

}  // namespace br::Report
