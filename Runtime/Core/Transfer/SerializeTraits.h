// How each field type takes part in the transfer protocol: its type name in
// type trees, how a transfer kind walks it, and whether it can hold an object
// reference. Every Transfer routine goes through these traits:
//
//   transfer.Transfer(m_Speed, "m_Speed");        // basic value
//   transfer.Transfer(m_Names, "m_Names");        // array ("vector" > "Array")
//   transfer.Align();                             // only where the layout aligns
//
// A struct takes part by offering
//   static const char* GetTypeString();
//   template <class TransferFunction> void Transfer(TransferFunction& transfer);
// and other types (math values, references) specialise SerializeTraits. A
// specialisation may add meta flags to every node of its type with
//   static constexpr TransferMetaFlags kNodeMetaFlags = ...;
#pragma once

#include "Runtime/Core/Transfer/ConstantString.h"
#include "Runtime/Core/Transfer/TransferFlags.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

// Structs with their own Transfer routine.
template <class T> struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

// The meta flags a type adds to each node of its own: kNodeMetaFlags of its
// traits, none when they have none.
template <class T> constexpr TransferMetaFlags GetNodeMetaFlags()
{
    if constexpr (requires { SerializeTraits<T>::kNodeMetaFlags; })
        return SerializeTraits<T>::kNodeMetaFlags;
    else
        return kMetaFlagNone;
}

// Values stored with their natural width and nothing between them.
template <class T> struct BasicSerializeTraits
{
    template <class TransferFunction> static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
    static constexpr bool kIsBasicType = true;
    static constexpr bool kMightContainPPtr = false;
};

#define ORVIX_BASIC_SERIALIZE_TRAITS(Type, Name)                                                   \
    template <> struct SerializeTraits<Type> : BasicSerializeTraits<Type>                          \
    {                                                                                              \
        static const char* GetTypeString() { return Name; }                                        \
    };

ORVIX_BASIC_SERIALIZE_TRAITS(bool, "bool")
ORVIX_BASIC_SERIALIZE_TRAITS(char, "char")
ORVIX_BASIC_SERIALIZE_TRAITS(std::int8_t, "SInt8")
ORVIX_BASIC_SERIALIZE_TRAITS(std::uint8_t, "UInt8")
ORVIX_BASIC_SERIALIZE_TRAITS(std::int16_t, "SInt16")
ORVIX_BASIC_SERIALIZE_TRAITS(std::uint16_t, "UInt16")
ORVIX_BASIC_SERIALIZE_TRAITS(std::int32_t, "int")
ORVIX_BASIC_SERIALIZE_TRAITS(std::uint32_t, "unsigned int")
ORVIX_BASIC_SERIALIZE_TRAITS(std::int64_t, "SInt64")
ORVIX_BASIC_SERIALIZE_TRAITS(std::uint64_t, "UInt64")
ORVIX_BASIC_SERIALIZE_TRAITS(float, "float")
ORVIX_BASIC_SERIALIZE_TRAITS(double, "double")

#undef ORVIX_BASIC_SERIALIZE_TRAITS

// Arrays: a node of type "vector" holding the array "Array" ("size" and
// "data"); in the stream a 32-bit count and the elements.
template <class Container> struct ArraySerializeTraits
{
    typedef typename Container::value_type value_type;
    static const char* GetTypeString() { return "vector"; }
    template <class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = SerializeTraits<value_type>::kMightContainPPtr;
};

template <class T> struct SerializeTraits<dynamic_array<T>> : ArraySerializeTraits<dynamic_array<T>>
{
};
template <class T, class A>
struct SerializeTraits<std::vector<T, A>> : ArraySerializeTraits<std::vector<T, A>>
{
};

// Strings: a node of type "string" holding the array "Array" of "char"; in
// the stream a 32-bit length, the bytes, then alignment to 4.
template <class Traits, class A> struct SerializeTraits<std::basic_string<char, Traits, A>>
{
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction>
    static void Transfer(std::basic_string<char, Traits, A>& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, kMetaFlagNotEditable);
        transfer.Align();
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

// Interned names: the string form; reading interns the text (label String).
template <> struct SerializeTraits<ConstantString>
{
    static const char* GetTypeString() { return "string"; }
    template <class TransferFunction>
    static void Transfer(ConstantString& data, TransferFunction& transfer)
    {
        std::string text(data.view());
        transfer.TransferArray(text, kMetaFlagNotEditable);
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            if (data.view() != text)
                data.Create(text.c_str(), kMemString);
        }
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = false;
};

// The element count of an array as stored: a signed 32-bit "size".
template <class Container> inline std::int32_t StoredArraySize(const Container& data)
{
    return static_cast<std::int32_t>(data.size());
}
