// What the text module registers: Font (128) with the FreeType library's
// start-up and clean-up. The default font's built-in resources register in
// BuiltinFont.cpp.
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Text/Font.h"

namespace
{
using TextRenderingPrivate::Font;

Object* CreateFont(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<Font>(label, mode);
}

void RegisterFontClass()
{
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(Font::kClassID, NamedObject::kClassID, "Font", sizeof(Font), &CreateFont, false);
}

const EngineClassRegistration s_Font(Font::kClassID, &RegisterFontClass, &TextRenderingPrivate::FontClassInitialize,
                                     nullptr, &TextRenderingPrivate::FontClassCleanup);
} // namespace
