// System.IO.Stream and MemoryStream: bytes written to and read from a
// growable managed buffer, for the binary formatter and its callers.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"

#include <cstdint>

namespace System::IO
{
struct Stream : Object
{
    // Bytes buffer[offset, offset + count) at the position, which moves past them.
    ORVIX_ABSTRACT(Write, void(ScriptArray<std::uint8_t>*, std::int32_t, std::int32_t))
    // Up to count bytes into buffer at offset; returns how many (0 at the end).
    ORVIX_ABSTRACT(Read, std::int32_t(ScriptArray<std::uint8_t>*, std::int32_t, std::int32_t))
    ORVIX_ABSTRACT(get_Position, std::int64_t())
    ORVIX_ABSTRACT(set_Position, void(std::int64_t))
};

struct MemoryStream : Stream
{
    ScriptArray<std::uint8_t>* m_Buffer;
    std::int32_t m_Length;
    std::int32_t m_Position;

    // Empty and growable.
    void Ctor();
    // Over a copy of the bytes, positioned at the start; null raises
    // ArgumentNullException.
    void Ctor(ScriptArray<std::uint8_t>* bytes);
    void Write_Impl(ScriptArray<std::uint8_t>* buffer, std::int32_t offset, std::int32_t count);
    std::int32_t Read_Impl(ScriptArray<std::uint8_t>* buffer, std::int32_t offset,
                           std::int32_t count);
    std::int64_t get_Position_Impl() { return m_Position; }
    // Negative or past 2^31 - 1 raises ArgumentOutOfRangeException.
    void set_Position_Impl(std::int64_t value);
    std::int64_t get_Length() { return m_Length; }
    // A new array of the bytes written, whatever the position.
    ScriptArray<std::uint8_t>* ToArray();

    // Native callers: the same as Write and Read over plain memory.
    void WriteBytes(const void* bytes, std::int32_t count);
    std::int32_t ReadBytes(void* destination, std::int32_t count);

private:
    void Reserve(std::int64_t size);
};
} // namespace System::IO
