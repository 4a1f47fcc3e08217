/*
 * Holds a table of conversion functions looked up by the pair of stored and requested type name,
 * and defines the integer and floating-point converters that fill it by default. A lookup hands
 * back a plain function pointer; when called, that function reads the raw value at the reader's
 * current field, brings it to native byte order, casts it and copies the result into the untyped
 * destination. The table exists only between the two registrar callbacks, and s_Registry is null
 * outside that span, which the functions here test before touching the entries.
 */
#include "Runtime/Core/Transfer/Kinds/Converters.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Core/Transfer/Kinds/ConvertingReader.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// The entry keeps the name pointers, not copies of the text, so both strings must outlive it. The
// default converters pass string literals, which do.
struct ConverterEntry
{
    const char* storedType;
    const char* requestedType;
    ConversionFunction converter;
};

struct ConverterRegistry
{
    dynamic_array<ConverterEntry> entries{kMemSerialization};
};

// Constructed and destroyed only by the registrar callbacks below.
alignas(ConverterRegistry) unsigned char s_RegistryStorage[sizeof(ConverterRegistry)];
ConverterRegistry* s_Registry = nullptr;

void CreateRegistry(void*)
{
    if (s_Registry == nullptr)
        s_Registry = new (s_RegistryStorage) ConverterRegistry();
}

void DestroyRegistry(void*)
{
    if (s_Registry == nullptr)
        return;
    // Placement new built the object in static storage, so its destructor has to be called by
    // hand; it releases the entry array. Clearing the pointer afterwards makes later lookups find
    // nothing instead of a dead object.
    s_Registry->~ConverterRegistry();
    s_Registry = nullptr;
}

StartupShutdownRegistrar s_RegistryRegistrar(CreateRegistry, DestroyRegistry, -1);

// Stored "bool" is one byte read as such (any value), never as a C++ bool.
template <class T> struct StoredType
{
    typedef T type;
};
template <> struct StoredType<bool>
{
    typedef std::uint8_t type;
};

// Swapping happens here, at the stored width, before a converter casts. Widening a 2-byte value to
// 8 bytes first and swapping then would move its bytes to the wrong end.
template <class T> T ReadStoredValue(ConvertingReader& reader)
{
    T value{};
    reader.ReadAt(&value, sizeof(T), reader.GetCurrentFieldStart());
    if (reader.IsSwapped())
        SwapEndianBytes(value);
    return value;
}

// The destination is untyped, so the caller must supply room for sizeof(To) bytes. The result is
// copied in with memcpy, so the destination needs no particular alignment.
template <class From, class To> bool ConvertInteger(void* destination, ConvertingReader& reader)
{
    typedef typename StoredType<From>::type Stored;
    const Stored value = ReadStoredValue<Stored>(reader);
    if constexpr (std::is_same_v<To, bool>)
    {
        // Any stored byte but 0 is true, a bool's too: a byte other than 0
        // or 1 would be an invalid bool.
        const std::uint8_t result = value != 0 ? 1 : 0;
        std::memcpy(destination, &result, 1);
    }
    else
    {
        // Integral conversion: sign extension for signed sources, zero
        // extension otherwise, truncation to the low bytes when narrower.
        const To result = static_cast<To>(value);
        // For example, a stored SInt8 of -1 becomes the int -1, a stored UInt8 of 255 becomes 255,
        // and an int of 300 stored into a UInt8 becomes 300 - 256 = 44.
        std::memcpy(destination, &result, sizeof(To));
    }
    return true;
}

template <class From, class To> bool ConvertFloating(void* destination, ConvertingReader& reader)
{
    const From value = ReadStoredValue<From>(reader);
    To result;
    if constexpr (std::is_same_v<From, double> && std::is_same_v<To, float>)
    {
        // A stored double beyond float's range becomes an infinity, as the
        // hardware conversion gives (a plain cast would be undefined).
        if (std::isfinite(value) && std::fabs(value) > std::numeric_limits<float>::max())
            result = std::copysign(std::numeric_limits<float>::infinity(),
                                   static_cast<float>(value > 0 ? 1 : -1));
        else
            result = static_cast<float>(value);
    }
    else
    {
        // Float to double is exact. An int beyond 24 significant bits is rounded: 16777217 becomes
        // the float 16777216.
        result = static_cast<To>(value);
    }
    std::memcpy(destination, &result, sizeof(To));
    return true;
}

// From must be the C++ type that fromName stands for in stored data: the converter reads that many
// bytes and has no means to check the name.
template <class From> void RegisterFromInteger(const char* fromName)
{
    RegisterConverter(fromName, "UInt64", ConvertInteger<From, std::uint64_t>);
    RegisterConverter(fromName, "SInt64", ConvertInteger<From, std::int64_t>);
    RegisterConverter(fromName, "int", ConvertInteger<From, std::int32_t>);
    RegisterConverter(fromName, "unsigned int", ConvertInteger<From, std::uint32_t>);
    RegisterConverter(fromName, "UInt16", ConvertInteger<From, std::uint16_t>);
    RegisterConverter(fromName, "SInt16", ConvertInteger<From, std::int16_t>);
    RegisterConverter(fromName, "UInt8", ConvertInteger<From, std::uint8_t>);
    RegisterConverter(fromName, "SInt8", ConvertInteger<From, std::int8_t>);
    RegisterConverter(fromName, "bool", ConvertInteger<From, bool>);
}
} // namespace

void RegisterConverter(const char* storedType, const char* requestedType,
                       ConversionFunction converter)
{
    ORVIX_CHECK_VOID(s_Registry != nullptr,
                     "RegisterConverter (%s, %s) before the start-up callbacks ran", storedType,
                     requestedType);
    // Replacing in place keeps each pair unique, so FindConverter can stop at its first match and
    // the latest registration wins.
    for (ConverterEntry& entry : s_Registry->entries)
    {
        if (std::strcmp(entry.storedType, storedType) == 0 &&
            std::strcmp(entry.requestedType, requestedType) == 0)
        {
            entry.converter = converter;
            return;
        }
    }
    s_Registry->entries.push_back({storedType, requestedType, converter});
}

ConversionFunction FindConverter(const char* storedType, const char* requestedType)
{
    if (s_Registry == nullptr)
        return nullptr;
    for (const ConverterEntry& entry : s_Registry->entries)
    {
        if (std::strcmp(entry.storedType, storedType) == 0 &&
            std::strcmp(entry.requestedType, requestedType) == 0)
            return entry.converter;
    }
    return nullptr;
}

// Only the entries go; the registry stays constructed, so the defaults can be registered again
// afterwards.
void ClearConverters()
{
    if (s_Registry != nullptr)
        s_Registry->entries.clear();
}

int GetConverterCount()
{
    return s_Registry != nullptr ? static_cast<int>(s_Registry->entries.size()) : 0;
}

// Three floating-point pairs plus eight integer sources with nine targets each give 3 + 8 * 9 = 75
// entries. Calling this again replaces them without adding more.
void RegisterDefaultConverters()
{
    RegisterConverter("float", "double", ConvertFloating<float, double>);
    RegisterConverter("double", "float", ConvertFloating<double, float>);
    RegisterConverter("int", "float", ConvertFloating<std::int32_t, float>);
    RegisterFromInteger<std::uint64_t>("UInt64");
    RegisterFromInteger<std::int32_t>("int");
    RegisterFromInteger<std::uint32_t>("unsigned int");
    RegisterFromInteger<std::uint16_t>("UInt16");
    RegisterFromInteger<std::int16_t>("SInt16");
    RegisterFromInteger<std::uint8_t>("UInt8");
    RegisterFromInteger<std::int8_t>("SInt8");
    RegisterFromInteger<bool>("bool");
}
