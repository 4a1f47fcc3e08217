/*
 * Formats pieces end to end into the caller's buffer, keeping the length below the capacity.
 */
#include "Runtime/Base/Memory/MemoryReportText.h"

#include <cstdarg>
#include <cstdio>

MemoryReportText::MemoryReportText(char* buffer, std::size_t capacity)
    : m_Buffer(buffer), m_Capacity(capacity)
{
    m_Buffer[0] = '\0';
}

void MemoryReportText::Appendf(const char* format, ...)
{
    if (m_Length + 1 >= m_Capacity)
        return;
    va_list args;
    va_start(args, format);
    int written = std::vsnprintf(m_Buffer + m_Length, m_Capacity - m_Length, format, args);
    va_end(args);
    if (written < 0)
        return;
    std::size_t added = static_cast<std::size_t>(written);
    // vsnprintf returns the uncut length: at capacity 8 and length 5, 6 more characters would give
    // 11, so it becomes 7.
    m_Length = m_Length + added < m_Capacity ? m_Length + added : m_Capacity - 1;
}
