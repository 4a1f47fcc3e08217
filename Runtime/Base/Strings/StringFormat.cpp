/*
 * Formats through vsnprintf, either into a fixed stack buffer that is then copied to a string, or
 * straight into the caller's buffer.
 */
#include "Runtime/Base/Strings/StringFormat.h"

#include <cstdio>

std::string VFormatString(const char* format, va_list args)
{
    char buffer[kFormatBufferSize];
    int written = std::vsnprintf(buffer, sizeof(buffer), format, args);
    if (written < 0)
        return std::string();
    std::size_t length = static_cast<std::size_t>(written);
    // vsnprintf reports the full length, not what it stored: 12,000 becomes 10,239 here, which
    // keeps the copy inside the buffer.
    if (length > kFormatBufferSize - 1)
        length = kFormatBufferSize - 1;
    return std::string(buffer, length);
}

std::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

int VFormatToBuffer(char* buffer, std::size_t size, const char* format, va_list args)
{
    return std::vsnprintf(buffer, size, format, args);
}
