// Reading the whole number a countdown label shows.
#pragma once

#include <optional>
#include <string_view>

namespace br {
/// The whole number in `text` (surrounding spaces allowed, optional sign); empty when it is not one
/// or does not fit an int.
std::optional<int> ParseWholeNumber(std::string_view text);
}  // namespace br
