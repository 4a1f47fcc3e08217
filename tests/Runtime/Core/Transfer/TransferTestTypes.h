// Test types that cover every field kind of the transfer protocol.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Transfer/ConstantString.h"
#include "Runtime/Core/Transfer/PersistentIDMapper.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstdint>
#include <string>
#include <vector>

// One field of any type, named "value".
template <class T> struct Holder
{
    // The braces zero a bool or an integer, so a Holder that is read into starts from a defined
    // value. With no constructors the struct stays an aggregate, which permits
    // Holder<std::string>{"ab"}.
    T value{};
    static const char* GetTypeString() { return "Holder"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
    }
};

// An object reference field as PPtr<Object> has it.
struct TestReference
{
    // 0 is the null reference.
    std::int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Object>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Leaves the stored form to the transfer function: the writer emits 12 bytes, the tree
        // generator adds the file ID and path ID nodes, and the remapper may replace instanceID in
        // place.
        transfer.TransferPPtr(instanceID);
    }
    bool operator==(const TestReference&) const = default;
};

// A record of variable size, because of label, that also holds a reference. In a vector it makes
// the readers handle elements one by one and puts references below the top level.
struct Element
{
    std::string label;
    std::int32_t weight = 0;
    TestReference target;
    static const char* GetTypeString() { return "Element"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(label, "label");
        transfer.Transfer(weight, "weight");
        // The flag belongs to this field and not to TestReference, so the same type is visited
        // without it when EveryField transfers its own reference.
        transfer.Transfer(target, "target", kMetaFlagStrongReference);
    }
    bool operator==(const Element&) const = default;
};

// Sample() fills the fields, Transfer() fixes their order in the stream and operator== judges the
// result. A new field has to be added to all three, or a round trip can lose it unnoticed.
struct EveryField
{
    bool flag = false;
    char letter = 0;
    std::int8_t tiny = 0;
    std::uint8_t byte = 0;
    std::int16_t shortValue = 0;
    std::uint16_t ushortValue = 0;
    std::int32_t intValue = 0;
    std::uint32_t uintValue = 0;
    std::int64_t longValue = 0;
    std::uint64_t ulongValue = 0;
    float floatValue = 0.0f;
    double doubleValue = 0.0;
    std::string text;
    ConstantString name;
    dynamic_array<std::int32_t> numbers{kMemTempAlloc};
    std::vector<Element> elements;
    TestReference reference;
    dynamic_array<std::uint8_t> blob{kMemTempAlloc};
    Vector3f position;

    static const char* GetTypeString() { return "EveryField"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        // Reader, writer and tree all depend on this order; changing it changes the stream layout.
        transfer.Transfer(flag, "flag");
        transfer.Transfer(letter, "letter");
        transfer.Transfer(tiny, "tiny");
        transfer.Transfer(byte, "byte");
        // The four one-byte fields already fill four bytes, so no padding is added at the start of
        // a stream. The call still matters for the tree, where it sets the align flag on byte.
        transfer.Align();
        transfer.Transfer(shortValue, "shortValue");
        transfer.Transfer(ushortValue, "ushortValue");
        transfer.Transfer(intValue, "intValue");
        transfer.Transfer(uintValue, "uintValue");
        transfer.Transfer(longValue, "longValue");
        transfer.Transfer(ulongValue, "ulongValue");
        transfer.Transfer(floatValue, "floatValue");
        transfer.Transfer(doubleValue, "doubleValue");
        transfer.Transfer(text, "text");
        // The stream name differs from the member name, so paths in the tree must use m_Name.
        transfer.Transfer(name, "m_Name");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(elements, "elements");
        transfer.Transfer(reference, "reference");
        // A writer sends this value, whereas a reader overwrites it with the stored size.
        std::uint32_t blobSize = static_cast<std::uint32_t>(blob.size());
        transfer.TransferTypelessDataSize("blob", blobSize);
        // The resize must come after the size is read and before blob.data() is taken below, since
        // it can move the buffer. Other transfer functions leave the blob as it is.
        if constexpr (TransferFunction::IsReading())
            blob.resize(blobSize);
        transfer.TransferTypelessData(blobSize, blob.data());
        transfer.Transfer(position, "position");
    }

    // Values are picked to expose wrong widths and signs: 200, 54321 and 4000000000 do not fit the
    // signed type of their width, and others are negative. The floating-point values are exact in
    // binary, so == is reliable after a round trip. The three blob bytes need one byte of padding.
    static EveryField Sample()
    {
        EveryField value;
        value.flag = true;
        value.letter = 'Q';
        value.tiny = -5;
        value.byte = 200;
        value.shortValue = -1234;
        value.ushortValue = 54321;
        value.intValue = -123456789;
        value.uintValue = 4000000000u;
        value.longValue = -1234567890123LL;
        value.ulongValue = 0xFEDCBA9876543210ull;
        value.floatValue = 1.5f;
        value.doubleValue = -2.25;
        value.text = "hello";
        value.name.Create("Sample Name", kMemString);
        for (int i : {3, 1, 4, 1, 5})
            value.numbers.push_back(i);
        value.elements.push_back({"first", 10, {42}});
        // An ID of 0 puts a null reference next to the set one in the same array.
        value.elements.push_back({"second entry", -20, {0}});
        value.reference.instanceID = 77;
        for (std::uint8_t b : {9, 8, 7})
            value.blob.push_back(b);
        value.position = Vector3f(1.0f, -2.0f, 3.5f);
        return value;
    }

    // The dynamic_array members are compared through vector copies, thus by length and content,
    // whichever memory label or owner their storage has.
    bool operator==(const EveryField& other) const
    {
        return flag == other.flag && letter == other.letter && tiny == other.tiny &&
               byte == other.byte && shortValue == other.shortValue &&
               ushortValue == other.ushortValue && intValue == other.intValue &&
               uintValue == other.uintValue && longValue == other.longValue &&
               ulongValue == other.ulongValue && floatValue == other.floatValue &&
               doubleValue == other.doubleValue && text == other.text && name == other.name &&
               std::vector<std::int32_t>(numbers.begin(), numbers.end()) ==
                   std::vector<std::int32_t>(other.numbers.begin(), other.numbers.end()) &&
               elements == other.elements && reference == other.reference &&
               std::vector<std::uint8_t>(blob.begin(), blob.end()) ==
                   std::vector<std::uint8_t>(other.blob.begin(), other.blob.end()) &&
               position == other.position;
    }
};

// Maps instance ID n to (file 1, path ID 10 n) and back.
class TestIDMapper : public PersistentIDMapper
{
public:
    std::int32_t LocalFileAndPathIDToInstanceID(std::int32_t localFileID,
                                                std::int64_t pathID) override
    {
        // Files other than 1 give the null ID. The division drops a remainder, so 70 and 75 both
        // give 7; IDs made by the method below divide evenly.
        return localFileID == 1 ? static_cast<std::int32_t>(pathID / 10) : 0;
    }
    LocalObjectIdentifier InstanceIDToLocalFileAndPathID(std::int32_t instanceID) override
    {
        // Widened before multiplying, because 10 times a large 32-bit ID would overflow. ID 0
        // gives (1, 0) and not a null pair, so null has to be handled before this call.
        return {1, static_cast<std::int64_t>(instanceID) * 10};
    }
};
