// System.IO.TextWriter and StringWriter: text written into a StringBuilder.
// The encoding a writer reports is virtual, so a subclass can name the one
// its text will be stored in (an XML declaration reads it); StringWriter
// itself reports UTF-16, the form its text has in memory.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace System::Text
{
struct Encoding;
struct StringBuilder;
} // namespace System::Text

namespace System::IO
{
struct TextWriter : Object
{
    // What WriteLine ends a line with: a line feed on this platform.
    String* m_NewLine;

    void Ctor();
    String* get_NewLine() { return m_NewLine; }
    // Null restores the line feed.
    void set_NewLine(String* value);
    ORVIX_ABSTRACT(get_Encoding, Text::Encoding*())
    ORVIX_VIRTUAL(Write) void Write_Impl(String*) {}
    void WriteLine(String* value);
};

struct StringWriter : TextWriter
{
    Text::StringBuilder* m_Builder;

    // Over a new, empty builder.
    void Ctor();
    // Null raises ArgumentNullException.
    void Ctor(Text::StringBuilder* builder);
    Text::Encoding* get_Encoding_Impl();
    void Write_Impl(String* value);
    Text::StringBuilder* GetStringBuilder() { return m_Builder; }
    String* ToString_Impl();
};
} // namespace System::IO
