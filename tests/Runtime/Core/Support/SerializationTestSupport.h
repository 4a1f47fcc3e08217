// Shared by the serialization test programs: a capture of reported messages,
// the loader of hand-written byte fixtures, and small stream helpers.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Support/HexFixture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct CapturedMessage
{
    std::string text;
    int mode;
};

// Collects every reported message (text and mode) and silences the console
// while alive.
class MessageCapture
{
public:
    MessageCapture()
    {
        s_Messages.clear();
        SetStackTraceLogType(kStackTraceScriptOnly);
        SetLogMessageHook(Collect);
        SetConsolePrintHook(Silence);
    }
    ~MessageCapture()
    {
        SetLogMessageHook(nullptr);
        SetConsolePrintHook(nullptr);
    }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const std::vector<CapturedMessage>& Messages() const { return s_Messages; }
    int Count() const { return static_cast<int>(s_Messages.size()); }
    int CountContaining(const std::string& part) const
    {
        int count = 0;
        for (const CapturedMessage& message : s_Messages)
            count += message.text.find(part) != std::string::npos ? 1 : 0;
        return count;
    }
    void Clear() { s_Messages.clear(); }
    std::string All() const
    {
        std::string text;
        for (const CapturedMessage& message : s_Messages)
            text += message.text + "\n";
        return text;
    }

private:
    static void Collect(const char* message, std::string&, std::string&, int, std::string&, int&,
                        int mode, std::int32_t)
    {
        s_Messages.push_back({message, mode});
    }
    static bool Silence(int, const char*, va_list) { return false; }

    static inline std::vector<CapturedMessage> s_Messages;
};

// A fixture of the test's own Fixtures folder, or of the core tests' shared
// one beside it. A missing fixture ends the running test with a failure.
inline std::vector<std::uint8_t> LoadHexFixture(const std::string& name)
{
    const std::string own = "Fixtures/" + name;
    return ReadHexFixture(TestFileExists(own) ? own : "../Fixtures/" + name);
}

inline dynamic_array<std::uint8_t> ToByteArray(const std::vector<std::uint8_t>& bytes)
{
    dynamic_array<std::uint8_t> array(kMemTempAlloc);
    array.assign(bytes.data(), bytes.data() + bytes.size());
    return array;
}

inline std::vector<std::uint8_t> ToVector(const dynamic_array<std::uint8_t>& bytes)
{
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Test-side tools over the transfer kinds (included only where they are used).
#ifdef ORVIX_SERIALIZATION_TEST_TRANSFER
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

#include <algorithm>
#include <cstring>

// The bytes BinaryWriter produces for an object's fields.
inline std::vector<std::uint8_t> WriteObject(Object& object, TransferFlags flags = kTransferNoFlags)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(flags);
    EXPECT_TRUE(writer.BeginWriting(cache));
    object.Transfer(writer);
    EXPECT_TRUE(writer.EndWriting());
    return ToVector(bytes);
}

// Reads an object's fields with a native or swapped reader; the window's
// final position.
template <class Reader>
std::size_t ReadObject(Object& object, const std::vector<std::uint8_t>& stored,
                       TransferFlags flags = kTransferNoFlags)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    Reader reader(flags, kMemTempAlloc);
    reader.BeginReading(cache, 0, bytes.size());
    object.Transfer(reader);
    return reader.EndReading();
}

// The bytes BinaryWriter produces for value (as the field "Base").
template <class T>
std::vector<std::uint8_t> WriteValue(T& value, TransferFlags flags = kTransferNoFlags,
                                     PersistentIDMapper* mapper = nullptr)
{
    dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cache(bytes);
    BinaryWriter writer(flags, mapper);
    EXPECT_TRUE(writer.BeginWriting(cache));
    writer.Transfer(value, "Base");
    EXPECT_TRUE(writer.EndWriting());
    return ToVector(bytes);
}

// Reads value with a native or swapped reader; the window's final position.
template <class Reader, class T>
std::size_t ReadValue(const std::vector<std::uint8_t>& stored, T& value,
                      TransferFlags flags = kTransferNoFlags, PersistentIDMapper* mapper = nullptr)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    Reader reader(flags, kMemTempAlloc, mapper);
    reader.BeginReading(cache, 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.EndReading();
}

// Reads value through the converting reader against a stored tree.
template <class T>
std::size_t ReadConverting(const std::vector<std::uint8_t>& stored, const TypeTree& storedTree,
                           T& value, TransferFlags flags = kTransferNoFlags,
                           PersistentIDMapper* mapper = nullptr)
{
    const dynamic_array<std::uint8_t> bytes = ToByteArray(stored);
    MemoryCacheReader cache(bytes);
    ConvertingReader reader(flags, kMemTempAlloc, mapper);
    reader.BeginReading(cache, storedTree.Root(), 0, bytes.size());
    reader.Transfer(value, "Base");
    return reader.EndReading();
}

template <class T> TypeTree GenerateTree(T& value, TransferFlags flags = kTransferNoFlags)
{
    TypeTree tree;
    TypeTreeGenerator generator(tree, flags);
    generator.Transfer(value, "Base");
    return tree;
}

// Reverses every stored value of 2, 4 or 8 bytes as the stored tree lays
// them out: an independent model of a big-endian writer, to check the
// swapping readers against. A packed colour ("rgba") is four bytes, not a
// number: it keeps its byte order.
// A lone packed colour keeps its byte order; a gradient's key words swap
// like every other word.
inline std::size_t SwapStoredBytes(TypeTreeCursor node, std::vector<std::uint8_t>& bytes,
                                   std::size_t position, bool insideGradient = false)
{
    const TypeTreeNode& stored = node.GetNode();
    insideGradient = insideGradient || std::strcmp(node.Type(), "GradientNEW") == 0;
    if (stored.m_IsArray != 0)
    {
        std::uint32_t count = 0;
        std::memcpy(&count, bytes.data() + position, 4);
        std::reverse(bytes.begin() + position, bytes.begin() + position + 4);
        position += 4;
        const TypeTreeCursor element = node.Children().Next();
        for (std::uint32_t i = 0; i < count; ++i)
            position = SwapStoredBytes(element, bytes, position, insideGradient);
    }
    else if (node.Children().IsNull())
    {
        const std::size_t size = static_cast<std::size_t>(stored.m_ByteSize);
        const bool packedColor = std::strcmp(node.Name(), "rgba") == 0 && !insideGradient;
        if ((size == 2 || size == 4 || size == 8) && !packedColor)
            std::reverse(bytes.begin() + position, bytes.begin() + position + size);
        position += size;
    }
    else
    {
        for (TypeTreeCursor child = node.Children(); child; child = child.Next())
            position = SwapStoredBytes(child, bytes, position, insideGradient);
    }
    if ((stored.m_MetaFlag & kMetaFlagAlignBytes) != 0)
        position = (position + 3) & ~std::size_t(3);
    return position;
}

inline std::vector<std::uint8_t> SwappedCopy(const TypeTree& tree, std::vector<std::uint8_t> bytes)
{
    EXPECT_EQ(bytes.size(), SwapStoredBytes(tree.Root(), bytes, 0));
    return bytes;
}
#endif
