// libFuzzer target: arbitrary bytes as one or two downloads (and an existing data.txt) merged in memory.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/merge_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = wos::fuzz::FuzzMergeInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
