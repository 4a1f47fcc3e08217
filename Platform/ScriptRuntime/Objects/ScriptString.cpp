// Managed strings: creation from UTF-8 and UTF-16, and System.String's
// members.
//
// Managed strings keep characters outside the Basic Multilingual Plane as
// surrogate pairs, where the engine's whole-text converter narrows them to
// U+FFFD for its UTF-16 consumers; so strings are built here from the shared
// sequence decoder (UTFConversion.h). The other direction goes through the
// engine's converter.
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include "Platform/ScriptRuntime/Internal/GCBackend.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Strings/UTFConversion.h"

#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Runtime/Base/Sync/Mutex.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace
{
constexpr char16_t kReplacementCharacter = 0xFFFD;

// One character of UTF-8 input; a malformed or cut-off sequence becomes the
// replacement character and consumes its longest well-formed prefix.
std::uint32_t DecodeUTF8(const char*& in, const char* end)
{
    std::uint32_t codePoint = 0;
    if (DecodeUTF8Sequence(in, end, codePoint) != UTF8SequenceStatus::kValid)
        return kReplacementCharacter;
    return codePoint;
}

System::String* AllocateString(std::int32_t length)
{
    if (length < 0) [[unlikely]]
        ScriptRaiseOverflow();
    // Header, length word, the units and a terminating 0 unit.
    const std::size_t bytes = kScriptStringCharsOffset + (static_cast<std::size_t>(length) + 1) * 2;
    ScriptRequireAttachedThread("allocated a managed string");
    void* memory = GC_MALLOC_ATOMIC(bytes);
    if (memory == nullptr) [[unlikely]]
        ScriptRaiseOutOfMemory();
    ScriptNoteAllocation(memory);
    std::memset(memory, 0, bytes);
    System::String* string = static_cast<System::String*>(memory);
    string->m_Class = ScriptClassOf<System::String>();
    string->m_Length = length;
    return string;
}
} // namespace

System::String* ScriptStringAllocate(std::int32_t length)
{
    return AllocateString(length);
}

System::String* ScriptStringNewUTF16(const char16_t* units, std::int32_t length)
{
    System::String* string = AllocateString(length);
    if (length > 0)
        std::memcpy(string->GetChars(), units, static_cast<std::size_t>(length) * 2);
    return string;
}

System::String* ScriptStringNewUTF8(const char* utf8, std::size_t byteLength)
{
    ORVIX_CHECK(utf8 != nullptr || byteLength == 0, nullptr, "ScriptStringNewUTF8: null text");
    if (byteLength > 0x7FFFFFFF)
        ScriptRaiseOverflow();
    // Pass 1 counts the units, pass 2 writes them into the string: no
    // temporary buffer.
    const char* begin = utf8;
    const char* end = begin + byteLength;
    std::int32_t units = 0;
    for (const char* in = begin; in < end;)
        units += DecodeUTF8(in, end) > 0xFFFF ? 2 : 1;
    System::String* string = AllocateString(units);
    char16_t* out = string->GetChars();
    for (const char* in = begin; in < end;)
    {
        const std::uint32_t codePoint = DecodeUTF8(in, end);
        if (codePoint > 0xFFFF)
        {
            *out++ = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            *out++ = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        }
        else
        {
            *out++ = static_cast<char16_t>(codePoint);
        }
    }
    return string;
}

System::String* ScriptStringNew(const char* utf8)
{
    ORVIX_PRECONDITION(utf8 != nullptr, nullptr, "ScriptStringNew: null text");
    return ScriptStringNewUTF8(utf8, std::strlen(utf8));
}

System::String* ScriptStringIntern(const char16_t* units, std::int32_t length)
{
    // Native memory is not scanned: the table keeps its strings through
    // strong handles, for the life of the process.
    static Mutex s_Lock;
    static std::unordered_map<std::u16string, std::uint32_t> s_Table;
    std::u16string key(units, static_cast<std::size_t>(length < 0 ? 0 : length));
    AutoLock lock(s_Lock);
    auto found = s_Table.find(key);
    if (found != s_Table.end())
        return static_cast<System::String*>(ScriptGCHandleGetTarget(found->second));
    System::String* string = ScriptStringNewUTF16(units, length);
    s_Table.emplace(std::move(key), ScriptGCHandleNew(string, kScriptGCHandleNormal));
    return string;
}

ScriptStringView ScriptStringGetView(const System::String* string)
{
    if (string == nullptr)
        return {nullptr, 0};
    return {reinterpret_cast<const std::uint16_t*>(string->GetChars()), string->m_Length};
}

// System.String ---------------------------------------------------------------

char16_t System::String::get_Chars(std::int32_t index)
{
    if (static_cast<std::uint32_t>(index) >= static_cast<std::uint32_t>(m_Length))
        ScriptRaiseIndexOutOfRange();
    return GetChars()[index];
}

bool System::String::Equals(String* a, String* b)
{
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->m_Length != b->m_Length)
        return false;
    return std::memcmp(a->GetChars(), b->GetChars(), static_cast<std::size_t>(a->m_Length) * 2) ==
           0;
}

System::String* System::String::Concat(String* a, String* b)
{
    const std::int32_t lengthA = a != nullptr ? a->m_Length : 0;
    const std::int32_t lengthB = b != nullptr ? b->m_Length : 0;
    if (lengthA > 0x7FFFFFFF - lengthB)
        ScriptRaiseOutOfMemory();
    String* result = AllocateString(lengthA + lengthB);
    if (lengthA > 0)
        std::memcpy(result->GetChars(), a->GetChars(), static_cast<std::size_t>(lengthA) * 2);
    if (lengthB > 0)
        std::memcpy(result->GetChars() + lengthA, b->GetChars(),
                    static_cast<std::size_t>(lengthB) * 2);
    return result;
}

System::String* System::String::get_Empty()
{
    return ORVIX_STR("");
}

bool System::String::Equals_Impl(Object* other)
{
    return Equals(this, ScriptAs<String>(other));
}

std::int32_t System::String::GetHashCode_Impl()
{
    // FNV-1a over the UTF-16 units.
    std::uint32_t hash = 2166136261u;
    for (std::int32_t i = 0; i < m_Length; ++i)
    {
        hash = (hash ^ GetChars()[i]) * 16777619u;
    }
    return static_cast<std::int32_t>(hash);
}
