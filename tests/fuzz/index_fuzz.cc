// libFuzzer target: arbitrary bytes opened and used as an index file.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/index_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = wos::fuzz::FuzzIndexInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
