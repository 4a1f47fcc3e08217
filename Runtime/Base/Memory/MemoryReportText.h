// A fixed-capacity text the out-of-memory report is formatted into: the
// string library sits above memory, so the report cannot allocate.
#pragma once

#include <cstddef>

class MemoryReportText
{
public:
    // buffer must hold capacity bytes (at least 1) and outlive the text.
    MemoryReportText(char* buffer, std::size_t capacity);
    MemoryReportText(const MemoryReportText&) = delete;
    MemoryReportText& operator=(const MemoryReportText&) = delete;

    // printf-style append; output past the capacity is cut off.
    void Appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    const char* c_str() const { return m_Buffer; }
    std::size_t size() const { return m_Length; }

private:
    char* m_Buffer;
    std::size_t m_Capacity;
    std::size_t m_Length = 0;
};
