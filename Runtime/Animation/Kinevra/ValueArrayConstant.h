// The table that describes a set of animated values: one ValueConstant per
// value (its ID, the CRC-32 of its attribute name, its kind and its index
// among the values of that kind). Clips carry one in their curve block; the
// runtime's binding sets build larger ones. Lives inside a constant blob.
#pragma once

#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

// Kinds of a value (ValueConstant::m_Type).
enum ValueKind : std::uint32_t
{
    kValueKindFloat = 1,
    kValueKindObjectReference = 3,
    kValueKindPosition = 6,
    kValueKindRotation = 7,
    kValueKindScale = 8,
    kValueKindNone = 10,
};

struct ValueConstant
{
    // The path hash of a transform's position, rotation or scale, else the
    // attribute hash.
    std::uint32_t m_ID = 0;
    // CRC-32 of the attribute name; a position, rotation or scale takes three,
    // four or three entries, the first carrying "PositionX", "QuaternionX" or
    // "ScaleX".
    std::uint32_t m_TypeID = 0;
    std::uint32_t m_Type = kValueKindNone;
    std::uint32_t m_Index = 0;

    static constexpr std::size_t kStoredByteSize = 16;
    static const char* GetTypeString() { return "ValueConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(ValueConstant) == 16, "16-byte value entries");

struct ValueArrayConstant
{
    std::uint32_t m_Count = 0;
    OffsetPtr<ValueConstant> m_ValueArray;

    static const char* GetTypeString() { return "ValueArrayConstant"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);
};
