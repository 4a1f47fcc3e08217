// System.IO.StringReader: reads a string line by line.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace System::IO
{
struct StringReader : Object
{
    String* m_Text;
    std::int32_t m_Position;

    // Null raises ArgumentNullException.
    void Ctor(String* text);
    // The next line without its terminator (a line feed, a carriage return,
    // or a carriage return and a line feed); null once the text is used up.
    String* ReadLine();
    // The text from the position on (empty at the end).
    String* ReadToEnd();
};
} // namespace System::IO
