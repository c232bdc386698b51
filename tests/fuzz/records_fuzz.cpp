// libFuzzer entry: see targets.h.
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return br::fuzz::RecordsFile(data, size); }
