#include "Runtime/GfxDevice/Core/GpuProgram.h"

namespace
{
constexpr std::size_t kEndifLength = 6;
}

std::string ExtractDefineBlock(const std::string& keyword, const std::string& source, std::string* remainder)
{
    if (remainder != nullptr)
        remainder->clear();
    std::string result;
    const std::string needle = "#ifdef " + keyword;
    std::size_t searchFrom = 0;
    // One past the last taken block's "#endif" plus the character after it.
    std::size_t copiedUpTo = 0;
    for (;;)
    {
        const std::size_t start = source.find(needle, searchFrom);
        if (start == std::string::npos)
            break;
        const std::size_t body = start + needle.size();
        // A longer keyword ("VERTEXLIT") is not this block.
        if (body >= source.size() || !(source[body] == ' ' || (source[body] >= 9 && source[body] <= 13)))
        {
            searchFrom = body;
            continue;
        }
        int depth = 1;
        std::size_t cursor = body;
        std::size_t endif = std::string::npos;
        while (depth > 0)
        {
            endif = source.find("#endif", cursor);
            if (endif == std::string::npos)
                break;
            const std::size_t nestedIf = source.find("#if", cursor);
            if (nestedIf != std::string::npos && nestedIf < endif)
            {
                ++depth;
                cursor = nestedIf + 1;
            }
            else
            {
                --depth;
                cursor = endif + 1;
            }
        }
        if (depth > 0)
            break; // unterminated
        result.append(source, body, endif - body);
        if (remainder != nullptr && start > copiedUpTo)
            remainder->append(source, copiedUpTo, start - copiedUpTo);
        copiedUpTo = endif + kEndifLength + 1;
        searchFrom = endif + 1;
    }
    if (remainder != nullptr)
    {
        if (result.empty())
            *remainder = source;
        else if (copiedUpTo < source.size())
            remainder->append(source, copiedUpTo, std::string::npos);
    }
    return result;
}
