/*
 * Lets code that writes to a TextWriter collect its output in a StringBuilder. WriteLine in the
 * base class adds the line ending and calls the virtual Write, which StringWriter overrides to
 * append to its builder; ToString then reads that builder.
 */
#include "Platform/ScriptRuntime/BaseLibrary/StringWriter.h"

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/BaseLibrary/StringBuilder.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace System::IO
{
void TextWriter::Ctor()
{
    m_NewLine = ORVIX_STR("\n");
}

void TextWriter::set_NewLine(String* value)
{
    m_NewLine = value != nullptr ? value : ORVIX_STR("\n");
}

void TextWriter::WriteLine(String* value)
{
    // Text and ending go out in a single Write, so an override receives the whole line in one
    // call.
    Write(String::Concat(value, m_NewLine));
}

void StringWriter::Ctor()
{
    Ctor(ScriptNew<Text::StringBuilder>());
}

void StringWriter::Ctor(Text::StringBuilder* builder)
{
    if (builder == nullptr)
        ScriptRaiseArgumentNull("sb");
    // The base constructor must run here, since it sets the line ending that WriteLine appends.
    TextWriter::Ctor();
    // The caller's builder is used directly: text already in it stays in front and shows up in
    // ToString.
    m_Builder = builder;
}

Text::Encoding* StringWriter::get_Encoding_Impl()
{
    // Only reports a name for the encoding; nothing written is converted.
    return Text::Encoding::GetEncoding(ORVIX_STR("utf-16"));
}

void StringWriter::Write_Impl(String* value)
{
    m_Builder->Append(value);
}

String* StringWriter::ToString_Impl()
{
    return m_Builder->ToString();
}

namespace
{
ORVIX_SCRIPT_CLASS(TextWriter, "mscorlib.dll", "System.IO")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSerializable);
    builder.Field("CoreNewLine", &TextWriter::m_NewLine, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_NewLine, set_NewLine);
    ORVIX_ABSTRACTS(get_Encoding);
    ORVIX_VIRTUALS(Write);
    ORVIX_METHODS(WriteLine);
}
ORVIX_SCRIPT_CLASS(StringWriter, "mscorlib.dll", "System.IO")
{
    builder.Parent<TextWriter>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    builder.Field("sb", &StringWriter::m_Builder, kScriptFieldPrivate);
    // The casts choose between the two Ctor overloads.
    builder.Constructor<static_cast<void (StringWriter::*)()>(&StringWriter::Ctor)>();
    builder.Constructor<static_cast<void (StringWriter::*)(Text::StringBuilder*)>(
        &StringWriter::Ctor)>();
    ORVIX_OVERRIDES(get_Encoding, Write, ToString);
    ORVIX_METHODS(GetStringBuilder);
}
} // namespace
} // namespace System::IO
