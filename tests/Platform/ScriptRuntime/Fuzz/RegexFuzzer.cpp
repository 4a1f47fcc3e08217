// libFuzzer target over the runtime's Regex: the input up to its first
// newline is the pattern, the rest the text, both as UTF-8 (texts from data
// reach the matcher this way, as a spaced text's rich-text tags do). A
// pattern the grammar refuses, or a match too complex for the matcher, must
// raise ArgumentException and nothing else; every match must lie inside the
// text, in order, with its Value the text's units at its Index and Length.
// Each input's pattern is collected and finalised before the next, so the
// leak check sees its compiled form freed. Built only with ORVIX_FUZZ (clang).
#include "Platform/ScriptRuntime/BaseLibrary/Regex.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "tests/Platform/ScriptRuntime/ScriptTestEnvironment.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{
using System::String;
using System::Text::RegularExpressions::Match;
using System::Text::RegularExpressions::MatchCollection;
using System::Text::RegularExpressions::Regex;

void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
}

bool Start()
{
    if (!StartEngineServicesAndScriptRuntime())
        std::abort();
    SetLogMessageHook(IgnoreLog);
    return true;
}

// Only the refusal the Regex documents is an answer; anything else is a finding.
bool Refused(const ZolvacExceptionWrapper& wrapper)
{
    return ScriptCatch<System::ArgumentException>(wrapper) != nullptr;
}

// Out of line, so no frame of the caller still points at the input's Regex
// when it collects.
__attribute__((noinline)) void MatchOne(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const void* newline = std::memchr(bytes, '\n', size);
    const std::size_t patternSize =
        newline != nullptr ? static_cast<std::size_t>(static_cast<const char*>(newline) - bytes)
                           : size;
    const std::size_t textStart = newline != nullptr ? patternSize + 1 : size;
    String* pattern = ScriptStringNewUTF8(bytes, patternSize);
    String* text = ScriptStringNewUTF8(bytes + textStart, size - textStart);
    MatchCollection* matches = nullptr;
    try
    {
        matches = ScriptNew<Regex>(pattern)->Matches(text);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        if (!Refused(wrapper))
            std::abort();
        return;
    }
    const std::int32_t length = text->GetLength();
    std::int32_t lastEnd = 0;
    for (Match* match : *matches)
    {
        const std::int32_t index = match->get_Index();
        const std::int32_t count = match->get_Length();
        if (index < lastEnd || count < 0 || index + count > length)
            std::abort();
        String* value = match->get_Value();
        if (value->GetLength() != count ||
            std::memcmp(value->GetChars(), text->GetChars() + index,
                        static_cast<std::size_t>(count) * sizeof(char16_t)) != 0)
            std::abort();
        lastEnd = index + count;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    MatchOne(data, size);
    ScriptGCCollect();
    ScriptGCWaitForPendingFinalizers();
    return 0;
}
