// The digest that guards a module's code against damage. The body of a module entry (what
// follows its header, in "IFMT" and "PDRV" entries alike) is
//
//   0  kModuleDigestSize bytes: the digest of the shared object (64-bit FNV-1a, little-endian)
//   8  the shared object
//
// and a format module scrambles the whole body, digest included, with the module key (the
// loader unscrambles first). The packer writes the digest; the loaders check it before the shared
// object is handed to the dynamic loader, so that a changed or cut module is refused like any
// other broken one instead of being run. It finds damage; it is no signature, since whoever can
// write the resource file can write a matching digest.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t kModuleDigestSize = 8;

inline uint64_t ModuleDigest(const uint8_t* bytes, size_t length) {
  uint64_t digest = 0xCBF29CE484222325ull;
  for (size_t i = 0; i < length; ++i) {
    digest ^= bytes[i];
    digest *= 0x100000001B3ull;
  }
  return digest;
}

// Writes the digest of `code` (`length` bytes) into the kModuleDigestSize bytes at `out`.
inline void PutModuleDigest(uint8_t* out, const uint8_t* code, size_t length) {
  uint64_t digest = ModuleDigest(code, length);
  for (uint32_t i = 0; i < kModuleDigestSize; ++i) out[i] = static_cast<uint8_t>(digest >> (8 * i));
}

// The shared object inside an (unscrambled) body, with its length, when the digest matches;
// null when it does not or the body is too short to hold one.
inline const uint8_t* CheckedModuleCode(const uint8_t* body, uint32_t body_length,
                                        uint32_t* code_length) {
  if (body_length <= kModuleDigestSize) return nullptr;
  const uint8_t* code = body + kModuleDigestSize;
  const uint32_t length = body_length - kModuleDigestSize;
  uint64_t stored = 0;
  for (uint32_t i = 0; i < kModuleDigestSize; ++i)
    stored |= static_cast<uint64_t>(body[i]) << (8 * i);
  if (stored != ModuleDigest(code, length)) return nullptr;
  *code_length = length;
  return code;
}
