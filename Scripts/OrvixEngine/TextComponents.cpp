// GUIText and TextMesh: members and registration.
#include "Scripts/OrvixEngine/TextComponents.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Color;
using OrvixEngine::GUIText;
using OrvixEngine::Material;
using OrvixEngine::TextMesh;

namespace
{
ScriptBinding<void(GUIText*, System::String*)> s_GUITextSetText("OrvixEngine.GUIText::set_text(System.String)");
ScriptBinding<Material*(GUIText*)> s_GUITextGetMaterial("OrvixEngine.GUIText::get_material()");
ScriptBinding<void(GUIText*, std::int32_t)> s_GUITextSetFontSize("OrvixEngine.GUIText::set_fontSize(System.Int32)");
// Colours travel by pointer, matching the Color& in the signature string, and the engine member
// carries an INTERNAL_ prefix that the script-visible set_color does not have.
ScriptBinding<void(GUIText*, Color*)> s_GUITextSetColor(
    "OrvixEngine.GUIText::INTERNAL_set_color(OrvixEngine.Color&)");
ScriptBinding<System::String*(TextMesh*)> s_TextMeshGetText("OrvixEngine.TextMesh::get_text()");
ScriptBinding<void(TextMesh*, System::String*)> s_TextMeshSetText("OrvixEngine.TextMesh::set_text(System.String)");
ScriptBinding<void(TextMesh*, Color*)> s_TextMeshGetColor(
    "OrvixEngine.TextMesh::INTERNAL_get_color(OrvixEngine.Color&)");
ScriptBinding<void(TextMesh*, Color*)> s_TextMeshSetColor(
    "OrvixEngine.TextMesh::INTERNAL_set_color(OrvixEngine.Color&)");
} // namespace

void GUIText::set_text(System::String* value)
{
    s_GUITextSetText(this, value);
}

Material* GUIText::get_material()
{
    return s_GUITextGetMaterial(this);
}

void GUIText::set_fontSize(std::int32_t value)
{
    s_GUITextSetFontSize(this, value);
}

void GUIText::set_color(Color value)
{
    // The parameter is this call's own copy, so the pointer is good until the method returns and
    // the caller's colour stays out of the engine's reach.
    s_GUITextSetColor(this, &value);
}

System::String* TextMesh::get_text()
{
    return s_TextMeshGetText(this);
}

void TextMesh::set_text(System::String* value)
{
    s_TextMeshSetText(this, value);
}

Color TextMesh::get_color()
{
    // Starts as all zeros and is filled by the engine through the pointer; the copy returned is
    // detached, so changing it has no effect on the text until it is passed to set_color.
    Color value{};
    s_TextMeshGetColor(this, &value);
    return value;
}

void TextMesh::set_color(Color value)
{
    s_TextMeshSetColor(this, &value);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::GUIText, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::GUIElement>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(set_text, get_material, set_fontSize);
    // Registered apart from the binding methods above because set_color wraps a binding of another
    // name, INTERNAL_set_color, and has a by-value parameter where the binding has a pointer.
    ORVIX_METHODS(set_color);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::TextMesh, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Parent<OrvixEngine::Component>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(get_text, set_text);
    // Both colour accessors go through INTERNAL_ bindings, so they are listed as ordinary methods,
    // while the text accessors share their bindings' names.
    ORVIX_METHODS(get_color, set_color);
}
} // namespace
