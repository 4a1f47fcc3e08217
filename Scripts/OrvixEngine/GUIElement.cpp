/*
 * Connects the legacy GUI components to their native bodies through signature strings and
 * registers the three classes with the script runtime. Object pointers pass straight through,
 * while colours, rectangles and positions sent to the engine go by address from a by-value
 * parameter. Reading the pixel inset works the other way, with the native body filling a local
 * that is then returned. No state is kept here apart from the bindings.
 */
#include "Scripts/OrvixEngine/GUIElement.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"

using OrvixEngine::Camera;
using OrvixEngine::Color;
using OrvixEngine::GUIElement;
using OrvixEngine::GUILayer;
using OrvixEngine::GUITexture;
using OrvixEngine::Rect;
using OrvixEngine::Texture;
using OrvixEngine::Vector3;

namespace
{
// For an instance method the signature text leaves out the object, yet the C++ type takes it as
// the first argument: one parameter in the text, two in the call.
ScriptBinding<Rect(GUIElement*, Camera*)> s_GUIElementGetScreenRect(
    "OrvixEngine.GUIElement::GetScreenRect(OrvixEngine.Camera)");
ScriptBinding<void(GUITexture*, Color*)> s_GUITextureSetColor(
    "OrvixEngine.GUITexture::INTERNAL_set_color(OrvixEngine.Color&)");
ScriptBinding<Texture*(GUITexture*)> s_GUITextureGetTexture("OrvixEngine.GUITexture::get_texture()");
ScriptBinding<void(GUITexture*, Texture*)> s_GUITextureSetTexture(
    "OrvixEngine.GUITexture::set_texture(OrvixEngine.Texture)");
ScriptBinding<void(GUITexture*, Rect*)> s_GUITextureGetPixelInset(
    "OrvixEngine.GUITexture::INTERNAL_get_pixelInset(OrvixEngine.Rect&)");
ScriptBinding<void(GUITexture*, Rect*)> s_GUITextureSetPixelInset(
    "OrvixEngine.GUITexture::INTERNAL_set_pixelInset(OrvixEngine.Rect&)");
// Here the text does name the GUILayer, because INTERNAL_CALL_HitTest is static and its object is
// an ordinary parameter.
ScriptBinding<GUIElement*(GUILayer*, Vector3*)> s_GUILayerHitTest(
    "OrvixEngine.GUILayer::INTERNAL_CALL_HitTest(OrvixEngine.GUILayer,OrvixEngine.Vector3&)");
} // namespace

Rect GUIElement::GetScreenRect(Camera* camera)
{
    return s_GUIElementGetScreenRect(this, camera);
}

Rect GUIElement::GetScreenRect()
{
    // Shares the other overload's native body, with a null camera standing for no camera.
    return GetScreenRect(nullptr);
}

void GUITexture::set_color(Color value)
{
    // value is a by-value parameter, so its address stays good for the whole native call but must
    // not be used after it.
    INTERNAL_set_color(this, value);
}

void GUITexture::INTERNAL_set_color(GUITexture* self, Color& value)
{
    s_GUITextureSetColor(self, &value);
}

Texture* GUITexture::get_texture()
{
    return s_GUITextureGetTexture(this);
}

void GUITexture::set_texture(Texture* value)
{
    s_GUITextureSetTexture(this, value);
}

Rect GUITexture::get_pixelInset()
{
    // Zeroed first so that the returned rectangle has defined contents even where the native body
    // writes nothing.
    Rect inset{};
    INTERNAL_get_pixelInset(this, inset);
    return inset;
}

void GUITexture::set_pixelInset(Rect value)
{
    INTERNAL_set_pixelInset(this, value);
}

void GUITexture::INTERNAL_get_pixelInset(GUITexture* self, Rect& value)
{
    s_GUITextureGetPixelInset(self, &value);
}

void GUITexture::INTERNAL_set_pixelInset(GUITexture* self, Rect& value)
{
    s_GUITextureSetPixelInset(self, &value);
}

GUIElement* GUILayer::HitTest(Vector3 screenPosition)
{
    return INTERNAL_CALL_HitTest(this, screenPosition);
}

GUIElement* GUILayer::INTERNAL_CALL_HitTest(GUILayer* self, Vector3& screenPosition)
{
    return s_GUILayerHitTest(self, &screenPosition);
}

namespace
{
constexpr const char* kGUIElementImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::GUIElement, kGUIElementImage, "OrvixEngine")
{
    using E = OrvixEngine::GUIElement;
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    // The casts tell the two overloads apart. Only the one taking a camera calls a binding itself,
    // so the other is registered as a plain method.
    BindingMethod<static_cast<Rect (E::*)(Camera*)>(&E::GetScreenRect)>(builder, "GetScreenRect");
    builder.Method<static_cast<Rect (E::*)()>(&E::GetScreenRect)>("GetScreenRect");
}

ORVIX_SCRIPT_CLASS(OrvixEngine::GUITexture, kGUIElementImage, "OrvixEngine")
{
    // Must name the same base as the C++ struct, so that script code also sees a GUITexture as a
    // GUIElement and inherits GetScreenRect.
    builder.Parent<OrvixEngine::GUIElement>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(set_color);
    ORVIX_BINDING_METHODS(INTERNAL_set_color, get_texture, set_texture);
    ORVIX_METHODS(get_pixelInset, set_pixelInset);
    ORVIX_BINDING_METHODS(INTERNAL_get_pixelInset, INTERNAL_set_pixelInset);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::GUILayer, kGUIElementImage, "OrvixEngine")
{
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(HitTest);
    ORVIX_BINDING_METHODS(INTERNAL_CALL_HitTest);
}
} // namespace
