// The bits of a 64-bit key mixed so that each of them moves all of the
// result's (the 64-bit finalizer of MurmurHash3), for tables with open
// addressing that take a slot from the low bits and keys, such as pairs
// of ids or packed numbers, whose low bits alone spread badly.
#ifndef WOSDB_SERVICES_BIT_MIX_H_
#define WOSDB_SERVICES_BIT_MIX_H_

#include <cstdint>

namespace wos {

inline uint64_t MixBits(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

}  // namespace wos

#endif  // WOSDB_SERVICES_BIT_MIX_H_
