/*
 * Gives identifiers and addresses their script text: Guid formats its fields on each call, Uri
 * returns the string its constructor kept.
 */
#include "Platform/ScriptRuntime/BaseLibrary/GuidUri.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

#include <cstdio>

System::String* System::Guid::ToString_Impl()
{
    char text[40];
    // The casts stop sign extension: a _b of -1 would otherwise print as ffffffff, not ffff. The
    // text is 36 characters and a terminator, which fits in 40.
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", static_cast<std::uint32_t>(_a),
                  static_cast<std::uint16_t>(_b), static_cast<std::uint16_t>(_c), _d, _e, _f, _g, _h, _i, _j, _k);
    return ScriptStringNew(text);
}

void System::Uri::Ctor(String* uriString)
{
    if (uriString == nullptr)
        ScriptRaiseArgumentNull("uriString");
    m_OriginalString = uriString;
}

namespace
{
ORVIX_SCRIPT_CLASS(System::Guid, "mscorlib.dll", "System")
{
    ORVIX_PRIVATE_FIELDS(_a, _b, _c, _d, _e, _f, _g, _h, _i, _j, _k);
    ORVIX_OVERRIDES(ToString);
}

ORVIX_SCRIPT_CLASS(System::Uri, "mscorlib.dll", "System")
{
    builder.Field("m_OriginalString", &System::Uri::m_OriginalString, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_METHODS(get_OriginalString);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
