// OrvixEngine.TextAsset: members and registration.
#include "Scripts/OrvixEngine/TextAsset.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::TextAsset;

namespace
{
// Instance bindings take the object as their first C++ argument, although the parameter list in
// the signature string leaves it out.
ScriptBinding<System::String*(TextAsset*)> s_TextAssetGetText("OrvixEngine.TextAsset::get_text()");
ScriptBinding<ScriptArray<std::uint8_t>*(TextAsset*)> s_TextAssetGetBytes(
    "OrvixEngine.TextAsset::get_bytes()");
} // namespace

System::String* TextAsset::get_text()
{
    return s_TextAssetGetText(this);
}

ScriptArray<std::uint8_t>* TextAsset::get_bytes()
{
    return s_TextAssetGetBytes(this);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::TextAsset, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_BINDING_METHODS(get_text, get_bytes);
    // Registers ToString_Impl from the header, which returns get_text(), so converting an asset to
    // a string gives its text, cut at the first NUL like get_text() itself.
    ORVIX_OVERRIDES(ToString);
}
} // namespace
