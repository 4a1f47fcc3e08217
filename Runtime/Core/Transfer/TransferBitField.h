// A layer mask as every serialized class stores it: a "BitField" node of
// version 2 with one "m_Bits" unsigned int. Version-1 data kept layers 16-31
// in bit 5 alone, so reading it spreads that bit back over them.
#pragma once

#include "Runtime/Core/Transfer/TransferFlags.h"

#include <cstdint>

struct StoredBitField
{
    std::uint32_t& bits;

    static constexpr TransferMetaFlags kBitsMetaFlags = kMetaFlagLayerMaskBits | kMetaFlagNotEditable;
    static const char* GetTypeString() { return "BitField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(bits, "m_Bits", kBitsMetaFlags);
        if constexpr (TransferFunction::IsReading())
        {
            if (transfer.IsOldVersion(1) && (bits & (1u << 5)) != 0)
                bits |= 0xFFFF0000u;
        }
    }
};
