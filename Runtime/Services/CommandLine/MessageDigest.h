// MD5 and SHA-1 digests (download cache entry names, the hardware report's
// hash) from libcrypto, which is opened on the first digest instead of with
// the program: most runs never make one. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr std::size_t kMD5DigestBytes = 16;
constexpr std::size_t kSHA1DigestBytes = 20;

// Write the digest of `length` bytes at `data` to `digest` (kMD5DigestBytes
// or kSHA1DigestBytes). False, with the digest zeroed and a report naming the
// reason, when libcrypto cannot be opened, lacks a function or the digest
// fails.
bool ComputeMD5Digest(const void* data, std::size_t length, std::uint8_t* digest);
bool ComputeSHA1Digest(const void* data, std::size_t length, std::uint8_t* digest);
