// The table that describes a set of animated values: one ValueConstant per
// value (its ID, the CRC-32 of its attribute name, its kind and its index
// among the values of that kind). Clips carry one in their curve block; the
// runtime's binding sets build larger ones and controllers describe their
// parameters with one. Lives inside a constant blob or comes from the
// functions below; a ValueArray (ValueArray.h) holds the values it describes.
#pragma once

#include "Runtime/Animation/Kinevra/OffsetPtr.h"

#include <cstddef>
#include <cstdint>

namespace kinevra::memory
{
class Allocator;
}

// Kinds of a value (ValueConstant::m_Type) and the ValueArray slot each one
// takes. Any other code (2, 5, 10 and above) takes no slot: such a value is
// counted nowhere and skipped by every operation.
enum ValueKind : std::uint32_t
{
    kValueKindFloat = 1,           // float slot
    kValueKindInt = 3,             // int slot
    kValueKindObjectReference = 3, // an object reference travels as an int
    kValueKindBool = 4,            // bool slot
    kValueKindPosition = 6,        // position slot
    kValueKindRotation = 7,        // quaternion slot
    kValueKindQuaternion = 7,      // the same code under the slot's name
    kValueKindScale = 8,           // scale slot
    kValueKindTrigger = 9,         // bool slot
    kValueKindNone = 10,           // no slot
};
// The name the runtime's value arrays use for the same codes.
using ValueType = ValueKind;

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

// count records, each with ID 0, type ID 0, type kValueKindNone and index 0;
// null when count is 0.
ValueConstant* AllocateValueConstantArray(kinevra::memory::Allocator& allocator,
                                          std::uint32_t count, std::uint64_t alignment);

// A constant of count records of the given type, record i at index i; the
// caller then writes the IDs and, where types are mixed, the real types and
// per-slot indices. Count 0 gives the header alone.
ValueArrayConstant* CreateValueArrayConstant(std::uint32_t type, std::uint32_t count,
                                             kinevra::memory::Allocator& allocator);
// A constant holding copies of the first count records of source (at most
// its count).
ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, std::uint32_t count,
                                           kinevra::memory::Allocator& allocator);
// Frees the records, then the header; null is ignored.
void DestroyValueArrayConstant(ValueArrayConstant* constant, kinevra::memory::Allocator& allocator);

// The position of the first record whose m_ID is id; -1 when there is none
// or the constant is null.
std::int32_t FindValueIndex(const ValueArrayConstant* constant, std::uint32_t id);
