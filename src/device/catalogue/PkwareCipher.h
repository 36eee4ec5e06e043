#pragma once

// The traditional PKWARE zip encryption: a stream cipher of three 32-bit keys that are
// stirred with every plain byte through the CRC-32 table. Encrypted entries start with a
// 12-byte header whose last plain byte is a check byte (the high byte of the entry's CRC,
// or of its DOS time when the entry has a data descriptor), so a wrong password is seen
// before any data is decoded, with a 1 in 256 chance of a false pass.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace zorv {

inline constexpr size_t kPkwareHeaderSize = 12;

class PkwareCipher {
 public:
  explicit PkwareCipher(std::string_view password);

  void Decrypt(std::span<uint8_t> bytes);
  void Encrypt(std::span<uint8_t> bytes);

 private:
  uint8_t KeyStreamByte() const;
  void Stir(uint8_t plain);

  uint32_t key0_ = 0x12345678u;
  uint32_t key1_ = 0x23456789u;
  uint32_t key2_ = 0x34567890u;
};

}  // namespace zorv
