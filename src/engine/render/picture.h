// A picture the canvas draws: made once from a surface, tint applied, in whichever form the
// output draws fastest, and freed when its cache lets it go.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/render/blend.h"

struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace br {

/// A cached picture. Drawing into a surface (a window without a GPU, or off-screen) keeps only
/// its run-length encoded pixels, blitted straight onto the surface; the renderer's texture, a
/// second full copy, is made the first time a draw needs it (flipped or scaled), so most pictures
/// never have one. Drawing through a renderer keeps only the texture.
struct Picture {
  /// Rows of an encoded picture per strip. Blitting a part of an encoded surface first walks
  /// every run of the rows above that part; a redrawn region low on a tall picture (the
  /// background's light, a panel) would walk hundreds of rows for each draw.
  static constexpr int kStripRows = 32;
  /// A picture this small is blended by our own loop, from its pixels, instead of encoded:
  /// the flames, smoke and sparks of a fire are hundreds of such blends a frame.
  static constexpr int kOwnBlendSide = 128;
  SDL_Texture* tex = nullptr;        ///< the renderer's copy, when one has been made
  std::vector<SDL_Surface*> strips;  ///< top to bottom, kStripRows each (the last may be shorter)
  BlendPicture own;                  ///< or this, for a small picture (own.w == 0 when none)
  int w = 0, h = 0;                  ///< size in pixels
  bool blend = true;                 ///< drawn with alpha blending (false: copied, opaque)
  uint64_t serial = 0;               ///< told apart by serial: a freed one's address comes back
};

/// Makes a picture of `src` with a packed tint applied: encoded for drawing onto a surface when
/// `ontoSurface`, else a texture of `renderer`. \returns null when it cannot be made; the caller frees
/// it with `FreePicture` and gives it its serial.
Picture* MakePicture(SDL_Surface* src, uint32_t tint, bool blend, SDL_Renderer* renderer, bool ontoSurface);
/// As `MakePicture`, from a surface that becomes the picture's (kept in it or freed, also when no
/// picture can be made): one already in the pictures' own format (ARGB) is not copied first.
Picture* MakePictureOf(SDL_Surface* owned, uint32_t tint, bool blend, SDL_Renderer* renderer, bool ontoSurface);

/// The picture's texture, made now when it has none yet. \returns null when it cannot be made.
SDL_Texture* TextureOf(Picture* p, SDL_Renderer* renderer);

/// Frees a picture and everything it holds (null is ignored).
void FreePicture(Picture* p);

/// Gives the memory pages that freed blocks leave unused back to the system (where the allocator
/// can): a long session's heap stays the size of what it holds.
void ReleaseFreeMemory();

}  // namespace br
