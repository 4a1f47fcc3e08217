// Hash128: a 128-bit hash value (type and content hashes of classes and
// scripts). Stored as sixteen single bytes; compared as two unsigned 64-bit
// halves, the first half first. The all-zero value means "no hash".
#pragma once

#include <cstdint>
#include <cstring>

struct Hash128
{
    std::uint8_t bytes[16] = {};

    // The halves as the bytes hold them in memory order.
    std::uint64_t FirstHalf() const
    {
        std::uint64_t half;
        std::memcpy(&half, bytes, sizeof(half));
        return half;
    }
    std::uint64_t SecondHalf() const
    {
        std::uint64_t half;
        std::memcpy(&half, bytes + 8, sizeof(half));
        return half;
    }
    bool IsZero() const { return FirstHalf() == 0 && SecondHalf() == 0; }

    friend bool operator==(const Hash128& a, const Hash128& b)
    {
        return std::memcmp(a.bytes, b.bytes, sizeof(a.bytes)) == 0;
    }
    friend bool operator<(const Hash128& a, const Hash128& b)
    {
        return a.FirstHalf() != b.FirstHalf() ? a.FirstHalf() < b.FirstHalf()
                                              : a.SecondHalf() < b.SecondHalf();
    }

    static const char* GetTypeString() { return "Hash128"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        static constexpr const char* kNames[16] = {
            "bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]", "bytes[4]",  "bytes[5]",
            "bytes[6]",  "bytes[7]",  "bytes[8]",  "bytes[9]", "bytes[10]", "bytes[11]",
            "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};
