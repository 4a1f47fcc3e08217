/*
 * Keeps a stream's bytes in one managed array that is replaced by a larger one when a write needs
 * room, and registers the stream classes with the script runtime. Script calls check their array
 * range and then share WriteBytes and ReadBytes with native callers. Reads and writes move the
 * same position, so bytes just written can be read back once the position is set back. A
 * constructor has to run first, because the other members use the buffer without testing it.
 */
#include "Platform/ScriptRuntime/BaseLibrary/MemoryStream.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace System::IO
{
namespace
{
void CheckRange(ScriptArray<std::uint8_t>* buffer, std::int32_t offset, std::int32_t count)
{
    if (buffer == nullptr)
        ScriptRaiseArgumentNull("buffer");
    if (offset < 0 || count < 0)
        ScriptRaise<ArgumentOutOfRangeException>("Non-negative number required.");
    // Subtracting avoids the overflow that offset + count could have: length 10, offset 8 and
    // count 2147483647 compare 2 with the count and raise. An offset past the end gives a negative
    // left side, which fails even for count 0.
    if (buffer->Length() - offset < count)
        ScriptRaise<ArgumentException>(
            "Offset and length were out of bounds for the array or count is greater than the "
            "number of elements from index to the end of the source collection.");
}
} // namespace

void MemoryStream::Ctor()
{
    m_Buffer = ScriptArrayNew<std::uint8_t>(0);
}

void MemoryStream::Ctor(ScriptArray<std::uint8_t>* bytes)
{
    if (bytes == nullptr)
        ScriptRaiseArgumentNull("buffer");
    Ctor();
    WriteBytes(bytes->Data(), bytes->Length());
    // WriteBytes left the position behind the last copied byte; without this the first read would
    // return 0.
    m_Position = 0;
}

void MemoryStream::Reserve(std::int64_t size)
{
    if (size > std::numeric_limits<std::int32_t>::max())
        ScriptRaise<IOException>("Stream was too long.");
    if (size <= m_Buffer->Length())
        return;
    // Doubling keeps many small writes from copying the content each time: a capacity of 0 asked
    // for 10 becomes 256, and 256 asked for 257 becomes 768. The inner minimum stops the growth at
    // the largest 32-bit length.
    const std::int64_t grown = std::max<std::int64_t>(
        size, std::min<std::int64_t>(std::int64_t{m_Buffer->Length()} * 2 + 256,
                                     std::numeric_limits<std::int32_t>::max()));
    ScriptArray<std::uint8_t>* buffer = ScriptArrayNew<std::uint8_t>(grown);
    std::memcpy(buffer->Data(), m_Buffer->Data(), static_cast<std::size_t>(m_Length));
    m_Buffer = buffer;
}

void MemoryStream::WriteBytes(const void* bytes, std::int32_t count)
{
    // The sum is 64-bit so that position 2147483647 plus 1 reaches Reserve as too large instead of
    // wrapping. Reserve raises before the position or length changes, so a refused write leaves
    // both as they were. The count must not be negative.
    const std::int64_t end = std::int64_t{m_Position} + count;
    Reserve(end);
    // A position past the end leaves zeros in between, which the buffer has.
    std::memcpy(m_Buffer->Data() + m_Position, bytes, static_cast<std::size_t>(count));
    m_Position = static_cast<std::int32_t>(end);
    // Overwriting inside the content must not shorten it: length 10, position 2 and count 3 move
    // the position to 5 and leave the length at 10.
    m_Length = std::max(m_Length, m_Position);
}

std::int32_t MemoryStream::ReadBytes(void* destination, std::int32_t count)
{
    // The position may have been set past the end, where the difference is negative and counts as
    // nothing available. Length 10, position 8 and count 5 give 2 bytes.
    const std::int32_t available = std::max(0, m_Length - m_Position);
    const std::int32_t taken = std::min(available, count);
    if (taken > 0)
        std::memcpy(destination, m_Buffer->Data() + m_Position, static_cast<std::size_t>(taken));
    m_Position += taken;
    return taken;
}

void MemoryStream::Write_Impl(ScriptArray<std::uint8_t>* buffer, std::int32_t offset,
                              std::int32_t count)
{
    CheckRange(buffer, offset, count);
    WriteBytes(buffer->Data() + offset, count);
}

std::int32_t MemoryStream::Read_Impl(ScriptArray<std::uint8_t>* buffer, std::int32_t offset,
                                     std::int32_t count)
{
    CheckRange(buffer, offset, count);
    return ReadBytes(buffer->Data() + offset, count);
}

void MemoryStream::set_Position_Impl(std::int64_t value)
{
    if (value < 0 || value > std::numeric_limits<std::int32_t>::max())
        ScriptRaise<ArgumentOutOfRangeException>("The position is outside the stream.");
    // The length stays as it is; a position past it takes effect on the length at the next write.
    m_Position = static_cast<std::int32_t>(value);
}

ScriptArray<std::uint8_t>* MemoryStream::ToArray()
{
    ScriptArray<std::uint8_t>* bytes = ScriptArrayNew<std::uint8_t>(m_Length);
    std::memcpy(bytes->Data(), m_Buffer->Data(), static_cast<std::size_t>(m_Length));
    return bytes;
}

namespace
{
ORVIX_SCRIPT_CLASS(Stream, "mscorlib.dll", "System.IO")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSerializable);
    ORVIX_ABSTRACTS(Write, Read, get_Position, set_Position);
}
ORVIX_SCRIPT_CLASS(MemoryStream, "mscorlib.dll", "System.IO")
{
    builder.Parent<Stream>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("_buffer", &MemoryStream::m_Buffer, kScriptFieldPrivate);
    builder.Field("_length", &MemoryStream::m_Length, kScriptFieldPrivate);
    builder.Field("_position", &MemoryStream::m_Position, kScriptFieldPrivate);
    // The casts pick one Ctor overload each, since the bare name would be ambiguous as a template
    // argument.
    builder.Constructor<static_cast<void (MemoryStream::*)()>(&MemoryStream::Ctor)>();
    builder.Constructor<static_cast<void (MemoryStream::*)(ScriptArray<std::uint8_t>*)>(
        &MemoryStream::Ctor)>();
    ORVIX_OVERRIDES(Write, Read, get_Position, set_Position);
    ORVIX_METHODS(get_Length, ToArray);
}
} // namespace
} // namespace System::IO
