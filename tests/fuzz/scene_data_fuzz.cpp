// libFuzzer entry: see targets.h.
#include "fuzz/targets.h"

// The world is built before the first input, so that its one-off cost (a cold sound bank under the
// sanitizers) is not charged to that input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  br::fuzz::SceneDataSetUp();
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) { return br::fuzz::SceneData(data, size); }
