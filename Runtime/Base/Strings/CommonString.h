// The common string block: one static, read-only run of the type and field
// names that serialized data uses most ("AABB", "float", "m_Enabled" ...),
// NUL-separated, with a hash index so that any text equal to one of them maps
// to the one shared copy. Interned constant strings and type-tree readers use
// it to share storage and to compare names by pointer.
//
// The index is built by a start-up callback (order -1) and freed by its
// shut-down callback; lookups are read-only and safe from any thread between
// the two.
#pragma once

#include <cstddef>

// The block: 99 names, each followed by a NUL byte, then one more NUL
// (1,043 bytes), which is the empty name at offset 1042. A name's offset is
// the number of bytes before it. The index holds all 100, the empty one too.
constexpr std::size_t kCommonStringBlockSize = 1043;
constexpr int kCommonStringCount = 99;

const char* GetCommonStringBlockBegin();
// One past the final NUL byte.
const char* GetCommonStringBlockEnd();

// The block's copy of text, or null when the block does not hold it (or text
// is null). A pointer that already lies inside the block is returned as it is,
// even when it does not start a name.
const char* FindCommonString(const char* text);
