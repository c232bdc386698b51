// What a recorded run's play depended on besides its input: the scene data (scenes, templates,
// levels, palettes) and the assets that shape play (sprites, whose natural sizes can size
// colliders, and the physics layers). Each file is hashed, so a replay can say which one changed.
#pragma once

#include <map>
#include <string>

namespace br {

/// Hashes of every file under `scenesDir` ("scenes/<path>") and of the sprites and layer table
/// under `assetsDir` ("assets/<path>"). Not a secret-proof digest: it tells a changed file from
/// the same one.
std::map<std::string, std::string> HashPlayContent(const std::string& scenesDir, const std::string& assetsDir);

/// Empty when both are the same; otherwise what differs, for one line ("scenes/levels/Fire01.json
/// differs", "... and 2 more").
std::string DescribeContentDifference(const std::map<std::string, std::string>& recorded,
                                      const std::map<std::string, std::string>& current);

}  // namespace br
