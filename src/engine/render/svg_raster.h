// SVG pictures rasterised at a pixel size, with the rasters kept in the cache directory: making
// them is most of the time to a window's first picture.
#pragma once

#include <cstdint>
#include <string>

struct SDL_Surface;

namespace br {

/// What identifies the SVG rasteriser in cache keys: its pictures depend on the picture's bytes
/// and the library's version, not on this program's build.
uint64_t SvgLoaderStamp();

/// The size in pixels the rasteriser gives a picture of its own, read from its root element's
/// width and height (plain numbers or pixels) or, where one is missing, its view box: finding it
/// costs no rasterising. \returns false when the root element does not say it that way (other
/// units, a percentage, no size at all): the picture must then be rasterised to learn it.
bool SvgNaturalSize(const std::string& svg, int& w, int& h);

/// Rasterises SVG text at a pixel size, or reads the raster back from the cache directory when
/// the same picture was rasterised at that size before; null when the SVG does not parse. A
/// picture asked for at another aspect than its own is stretched to fill the size.
/// \returns a surface the caller frees, of four-byte pixels (ARGB, as the pictures are made).
SDL_Surface* RasteriseSvg(const std::string& svg, int w, int h);

}  // namespace br
