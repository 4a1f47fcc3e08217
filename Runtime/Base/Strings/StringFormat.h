// printf-style formatting into standard strings. Any thread.
//
// Contract: the format argument is always a literal or a constant of the
// calling code, never text that came from data (files, scripts, network): a
// data string used as a format can read or write through stray conversions.
// Text from data is passed as an argument ("%s"). The format attribute makes
// the compiler check every call site against its arguments.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

// The size of the buffer formatting builds its output in, terminator included.
constexpr std::size_t kFormatBufferSize = 10240;

// Output is built in a 10,240-byte buffer: anything past 10,239 characters is
// cut without a report. An encoding error in the C library gives "".
std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatString(const char* format, va_list args) __attribute__((format(printf, 1, 0)));

// vsnprintf itself: writes at most size - 1 characters and a terminator,
// returns the length the full output would have had (negative on error).
int VFormatToBuffer(char* buffer, std::size_t size, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
