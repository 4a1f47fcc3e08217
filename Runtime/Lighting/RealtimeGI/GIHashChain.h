// The real-time GI's change hashes: 128-bit SpookyHash values chained piece by
// piece, each piece hashed with the result of the one before as its seeds,
// from seeds (0, 0). Any thread.
#pragma once

#include "Runtime/Base/Strings/Hash128.h"
#include "Runtime/Base/Strings/SpookyHash.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

// The two words of a hash, in memory order, as one Hash128.
inline Hash128 MakeHash128(std::uint64_t first, std::uint64_t second)
{
    Hash128 hash;
    std::memcpy(hash.bytes, &first, 8);
    std::memcpy(hash.bytes + 8, &second, 8);
    return hash;
}

class GIHashChain
{
public:
    GIHashChain() = default;
    explicit GIHashChain(const Hash128& seeds)
        : m_First(seeds.FirstHalf()), m_Second(seeds.SecondHalf())
    {
    }

    GIHashChain& Add(const void* bytes, std::size_t length)
    {
        SpookyHash128(bytes, length, &m_First, &m_Second);
        return *this;
    }
    template <class T> GIHashChain& AddValue(const T& value) { return Add(&value, sizeof(value)); }
    Hash128 Result() const { return MakeHash128(m_First, m_Second); }

private:
    std::uint64_t m_First = 0;
    std::uint64_t m_Second = 0;
};
