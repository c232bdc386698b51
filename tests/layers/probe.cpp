// Compiled against one game library's include root with a header of a game folder above it; the
// build must refuse it (see check_layers.cmake).
#include BR_PROBE_HEADER
