// libFuzzer target: arbitrary arguments through the command-line parser.
#include <cstdio>
#include <cstdlib>

#include "tests/fuzz/command_line_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = wos::fuzz::FuzzCommandLineInput(data, size);
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
