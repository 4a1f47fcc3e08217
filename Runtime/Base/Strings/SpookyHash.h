// SpookyHash version 2, 128-bit form. Pure; any thread; the input needs no
// alignment. Used by lighting and the global-illumination integration.
#pragma once

#include <cstddef>
#include <cstdint>

// hash1 and hash2 carry the two 64-bit seeds in and the two halves of the hash
// out. Messages under 192 bytes take the short form, longer ones the 96-byte
// block form.
void SpookyHash128(const void* bytes, std::size_t length, std::uint64_t* hash1,
                   std::uint64_t* hash2);

// The short form alone; SpookyHash128 uses it below 192 bytes. Valid for any
// length, but gives the same result as SpookyHash128 only there.
void SpookyHashShort(const void* bytes, std::size_t length, std::uint64_t* hash1,
                     std::uint64_t* hash2);
