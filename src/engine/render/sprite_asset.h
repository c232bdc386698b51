// Sprite files: decoded once by path and shared by every view that draws them.
#pragma once

#include <memory>
#include <string>

struct SDL_Surface;

namespace br {

/// A decoded sprite file: its bytes (SVG is rasterised per size) or its pixels (PNG).
class SpriteAsset {
 public:
  std::string name;               ///< the name scene data uses for it
  std::string path;               ///< the file it came from
  bool svg = false;               ///< SVG (rasterised per size) rather than pixels
  std::string bytes;              ///< the SVG text
  SDL_Surface* pixels = nullptr;  ///< PNG only: the decoded pixels, owned
  int width = 0, height = 0;      ///< natural size in pixels
  ~SpriteAsset();
};

/// Loads a sprite file once (by path); throws DataError naming the file when it is missing,
/// unreadable or does not parse.
std::shared_ptr<const SpriteAsset> LoadSpriteFile(const std::string& name, const std::string& path);

/// Writes the natural sizes of the sprites loaded so far to the cache directory.
void SaveSpriteSizes();

}  // namespace br
