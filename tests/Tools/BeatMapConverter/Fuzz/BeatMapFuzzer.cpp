// libFuzzer target over the two readers of song data from outside: the chart
// converter's MIDI reader and the game's beat-map parser. The input is read
// as a MIDI file (a refusal must say why); a chart that reads converts into
// four beat maps, each of which the parser must read without raising. The
// same bytes are parsed as a beat-map text too: bad lines are skipped with a
// warning, never an exception. Built only with ORVIX_FUZZ (clang).
#include "Tools/BeatMapConverter/BeatMapConverter.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Scripts/Game/Race/BeatMapParser.h"
#include "tests/Runtime/Mono/Behaviour/BehaviourTestSupport.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
void IgnoreLog(const char*, std::string&, std::string&, int, std::string&, int&, int, std::int32_t)
{
}

bool Start()
{
    StartBehaviourTestEngine();
    SetLogMessageHook(IgnoreLog);
    return true;
}

void ParseOrAbort(System::String* text)
{
    try
    {
        Kelvandor::BeatMapParser::CountKinds(Kelvandor::BeatMapParser::Parse(text, 50.0f, 20.0f));
    }
    catch (const ZolvacExceptionWrapper&)
    {
        std::abort(); // the parser skips what it cannot read; raising is a finding
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = Start();
    (void)s_Started;
    const std::vector<std::uint8_t> bytes(data, data + size);
    MidiChart chart;
    std::string error;
    if (ReadMidiChart(bytes, chart, error))
    {
        for (int level = 1; level <= kBeatMapLevelCount; ++level)
        {
            const std::string text = ConvertBand(chart, level);
            if (!text.empty() && text.back() != '\n')
                std::abort(); // every line is LF-ended
            ParseOrAbort(ScriptStringNewUTF8(text.data(), text.size()));
        }
    }
    else if (error.empty())
    {
        std::abort(); // a refusal names its reason
    }
    ParseOrAbort(ScriptStringNewUTF8(reinterpret_cast<const char*>(data), size));
    return 0;
}
