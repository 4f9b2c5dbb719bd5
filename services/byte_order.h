// Little-endian integers in byte buffers (table, memo and index files).
#ifndef WOSDB_SERVICES_BYTE_ORDER_H_
#define WOSDB_SERVICES_BYTE_ORDER_H_

#include <cstdint>

namespace wos {

// Reads byte by byte, so p needs no alignment and the host's byte order does not matter: 34 12
// gives 0x1234.
inline uint16_t GetLe16(const void* p) {
  const auto* u = static_cast<const unsigned char*>(p);
  return static_cast<uint16_t>(u[0] | (u[1] << 8));
}
inline uint32_t GetLe32(const void* p) {
  const auto* u = static_cast<const unsigned char*>(p);
  // Widened before the shift, since a byte of 0x80 or more shifted by 24 would not fit an int.
  return static_cast<uint32_t>(u[0]) | (static_cast<uint32_t>(u[1]) << 8) |
         (static_cast<uint32_t>(u[2]) << 16) | (static_cast<uint32_t>(u[3]) << 24);
}
inline void PutLe16(void* p, uint16_t v) {
  auto* u = static_cast<unsigned char*>(p);
  u[0] = static_cast<unsigned char>(v & 0xFF);
  u[1] = static_cast<unsigned char>(v >> 8);
}
inline void PutLe32(void* p, uint32_t v) {
  auto* u = static_cast<unsigned char*>(p);
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) u[i] = static_cast<unsigned char>((v >> (8 * i)) & 0xFF);
}

}  // namespace wos

#endif  // WOSDB_SERVICES_BYTE_ORDER_H_
