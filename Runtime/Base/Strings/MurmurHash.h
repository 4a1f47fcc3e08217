// MurmurHash2A (32-bit) and MurmurHash64A (64-bit) over little-endian words.
// Pure; any thread; the input needs no alignment.
#pragma once

#include <cstddef>
#include <cstdint>

// Seeds the engine passes: script class names in the script method cache.
constexpr std::uint32_t kMurmurSeedScriptClassName = 0xD00DD00D;
// Hashes of 32-bit value arrays and state blocks (materials, shader runtime).
constexpr std::uint32_t kMurmurSeedValueArray = 0x9747B28C;
// The particle collision cell cache.
constexpr std::uint64_t kMurmurSeedCollisionCell = 0xDEADBEEF186726FEULL;

// MurmurHash2A: every whole 4-byte word, then the 0 to 3 remaining bytes as
// one word, then the length are mixed in, followed by the final avalanche.
std::uint32_t MurmurHash2(const void* bytes, std::size_t length, std::uint32_t seed);

std::uint64_t MurmurHash64A(const void* bytes, std::size_t length, std::uint64_t seed);
