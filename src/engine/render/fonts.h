// The UI font, opened once per pixel size and kept for the life of the process, and the order in
// which the text engine and SDL shut down at exit.
#pragma once

#include <string>

struct _TTF_Font;

namespace br {

/// Opens the UI font at a pixel size (cached); throws DataError naming the file on failure.
_TTF_Font* OpenFont(int px, bool bold);
/// Path of the UI font file (`BR_FONT_DIR` names another folder).
std::string FontPath(bool bold);

/// Makes the text engine and SDL shut down at process exit (after every cache has let go).
void KeepLibrariesUntilExit();

}  // namespace br
