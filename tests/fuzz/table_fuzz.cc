// libFuzzer target: arbitrary table and memo file bytes through the store.
#include "tests/fuzz/table_fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  wos::fuzz::FuzzTableInput(data, size);
  return 0;
}
