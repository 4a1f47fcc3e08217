// A set of bits of one enumeration, stored in a chosen unsigned type. Flag
// enumerations of the layer combine through it (PX_FLAGS_OPERATORS).
#pragma once

#include "Platform/PhysX/foundation/PxSimpleTypes.h"

namespace physx
{
// The enumerators are expected to be bit values that fit StorageType. Results are cast back to
// StorageType because C++ widens small integers to int in bit operations.
template <typename EnumType, typename StorageType> class PxFlags
{
public:
    constexpr PxFlags() : m_Bits(0) {}
    // Left implicit so that a single enumerator can be passed where a flag set is expected, while
    // a raw number has to be converted by name through the next constructor.
    constexpr PxFlags(EnumType e) : m_Bits(static_cast<StorageType>(e)) {}
    constexpr explicit PxFlags(StorageType bits) : m_Bits(bits) {}

    // An enumerator of several bits counts as set only when all of them are: with bits 5, asking
    // for 4 gives true and asking for 6 gives false. An enumerator of value 0 is reported as set
    // in any flag set.
    constexpr bool isSet(EnumType e) const
    {
        return (m_Bits & static_cast<StorageType>(e)) == static_cast<StorageType>(e);
    }
    // Replaces the whole set with e, dropping whatever was there; raise adds to it instead. From
    // bits 1, set with 4 leaves 4, while raise with 4 leaves 5.
    PxFlags& set(EnumType e)
    {
        m_Bits = static_cast<StorageType>(e);
        return *this;
    }
    PxFlags& raise(EnumType e)
    {
        m_Bits |= static_cast<StorageType>(e);
        return *this;
    }
    PxFlags& clear(EnumType e)
    {
        // With 8-bit storage, clearing 4 computes ~4 as the int -5; the cast brings it back to
        // 251, which keeps every other bit.
        m_Bits &= static_cast<StorageType>(~static_cast<StorageType>(e));
        return *this;
    }

    constexpr bool operator==(PxFlags other) const { return m_Bits == other.m_Bits; }
    constexpr bool operator!=(PxFlags other) const { return m_Bits != other.m_Bits; }
    constexpr bool operator==(EnumType e) const { return m_Bits == static_cast<StorageType>(e); }
    constexpr bool operator!=(EnumType e) const { return m_Bits != static_cast<StorageType>(e); }

    constexpr PxFlags operator|(PxFlags other) const { return PxFlags(StorageType(m_Bits | other.m_Bits)); }
    constexpr PxFlags operator|(EnumType e) const
    {
        return PxFlags(StorageType(m_Bits | static_cast<StorageType>(e)));
    }
    constexpr PxFlags operator&(PxFlags other) const { return PxFlags(StorageType(m_Bits & other.m_Bits)); }
    // Gives a flag set and not a bool; the explicit bool conversion below lets it stand directly
    // in a condition. It is true when any shared bit remains, unlike isSet.
    constexpr PxFlags operator&(EnumType e) const
    {
        return PxFlags(StorageType(m_Bits & static_cast<StorageType>(e)));
    }
    constexpr PxFlags operator^(PxFlags other) const { return PxFlags(StorageType(m_Bits ^ other.m_Bits)); }
    // Also turns on bits that no enumerator names, so the result suits masking with & better than
    // comparing with ==.
    constexpr PxFlags operator~() const { return PxFlags(StorageType(~m_Bits)); }
    PxFlags& operator|=(PxFlags other)
    {
        m_Bits |= other.m_Bits;
        return *this;
    }
    PxFlags& operator&=(PxFlags other)
    {
        m_Bits &= other.m_Bits;
        return *this;
    }

    constexpr explicit operator bool() const { return m_Bits != 0; }
    constexpr explicit operator StorageType() const { return m_Bits; }

private:
    StorageType m_Bits;
};
} // namespace physx

// enum | enum gives the flag set of that enumeration.
#define PX_FLAGS_OPERATORS(EnumType, StorageType)                                                  \
    constexpr ::physx::PxFlags<EnumType, StorageType> operator|(EnumType a, EnumType b)            \
    {                                                                                              \
        return ::physx::PxFlags<EnumType, StorageType>(a) | b;                                     \
    }                                                                                              \
    constexpr ::physx::PxFlags<EnumType, StorageType> operator&(EnumType a, EnumType b)            \
    {                                                                                              \
        return ::physx::PxFlags<EnumType, StorageType>(a) & b;                                     \
    }
