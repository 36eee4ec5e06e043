/*
 * Runs three chained 32-bit keys as a stream cipher: a byte drawn from key2_ is XORed onto the
 * data, then the plain byte is stirred into the keys, so data must be passed in stream order, in
 * one piece or several.
 */
#include "device/catalogue/PkwareCipher.h"

#include <zlib.h>

namespace zorv {
namespace {

uint32_t CrcStep(uint32_t crc, uint8_t byte) {
  static const z_crc_t* table = get_crc_table();
  return static_cast<uint32_t>(table[(crc ^ byte) & 0xFFu]) ^ (crc >> 8);
}

}  // namespace

PkwareCipher::PkwareCipher(std::string_view password) {
  for (char c : password) Stir(static_cast<uint8_t>(c));
}

uint8_t PkwareCipher::KeyStreamByte() const {
  const uint32_t t = (key2_ | 2u) & 0xFFFFu;
  return static_cast<uint8_t>(((t * (t ^ 1u)) >> 8) & 0xFFu);
}

void PkwareCipher::Stir(uint8_t plain) {
  key0_ = CrcStep(key0_, plain);
  key1_ = (key1_ + (key0_ & 0xFFu)) * 134775813u + 1u;
  key2_ = CrcStep(key2_, static_cast<uint8_t>(key1_ >> 24));
}

void PkwareCipher::Decrypt(std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(b ^ KeyStreamByte());
    Stir(b);
  }
}

void PkwareCipher::Encrypt(std::span<uint8_t> bytes) {
  for (uint8_t& b : bytes) {
    const uint8_t plain = b;
    b = static_cast<uint8_t>(plain ^ KeyStreamByte());
    // The keys advance by the plain byte, as in Decrypt, which stirs after its XOR.
    Stir(plain);
  }
}

}  // namespace zorv
