/*
 * Converts a 128-bit hash to and from text for script code by forwarding to the engine. Parse and
 * Internal_Hash128ToString each call one binding, named by the full script signature in its
 * string, and ToString_Impl hands the four stored words to the latter. The class block at the end
 * registers the type, its constructor, fields and methods.
 */
#include "Scripts/OrvixEngine/Hash128.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Hash128;

namespace
{
ScriptBinding<Hash128(System::String*)> s_ParseHash128("OrvixEngine.Hash128::Parse(System.String)");
ScriptBinding<System::String*(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t)>
    s_Hash128ToString("OrvixEngine.Hash128::Internal_Hash128ToString(System.UInt32,System.UInt32,"
                      "System.UInt32,System.UInt32)");
} // namespace

System::String* Hash128::ToString_Impl()
{
    return Internal_Hash128ToString(m_u32_0, m_u32_1, m_u32_2, m_u32_3);
}

Hash128 Hash128::Parse(System::String* hashString)
{
    return s_ParseHash128(hashString);
}

System::String* Hash128::Internal_Hash128ToString(std::uint32_t d0, std::uint32_t d1,
                                                  std::uint32_t d2, std::uint32_t d3)
{
    return s_Hash128ToString(d0, d1, d2, d3);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Hash128, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // The four fields are plain unsigned integers, so a value holds no object references.
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_u32_0, m_u32_1, m_u32_2, m_u32_3);
    ORVIX_CONSTRUCTOR(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
    ORVIX_OVERRIDES(ToString);
    ORVIX_METHODS(Parse, Internal_Hash128ToString);
}
} // namespace
