// libFuzzer target over the reader of program texts' SPIR-V sections (they
// come with outside data). Built only with ORVIX_FUZZ.
#include "Platform/Metal/Metal.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Half the inputs start inside a section, so the fuzzer reaches the words.
    std::string text;
    if (size > 0 && (data[0] & 1u) != 0)
        text = std::string(mtl::kSpirvSectionBegin) + " 07230203 ";
    text.append(reinterpret_cast<const char*>(data), size);
    std::vector<mtl::ProgramSection> sections;
    std::string problem;
    if (mtl::ReadProgramSections(text, sections, &problem))
    {
        for (const mtl::ProgramSection& section : sections)
            if (section.words.empty() || section.entries.empty())
                __builtin_trap(); // a section the reader accepts has a module and an entry point
    }
    else if (problem.empty())
    {
        __builtin_trap(); // a refusal always says why
    }
    return 0;
}
