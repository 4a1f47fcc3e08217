// OrvixEngine.Sprite, SpriteRenderer and SortingLayer: members and
// registration.
#include "Scripts/OrvixEngine/Sprite.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Texture.h"

using OrvixEngine::Color;
using OrvixEngine::Rect;
using OrvixEngine::SortingLayer;
using OrvixEngine::Sprite;
using OrvixEngine::SpriteMeshType;
using OrvixEngine::SpriteRenderer;
using OrvixEngine::Texture2D;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;

namespace
{
// Applies only to sprites made through Create; get_pixelsPerUnit asks the engine for the sprite's
// own value.
constexpr float kSpriteDefaultPixelsPerUnit = 100.0f;

// Each & in the signature text is a pointer in the C++ type, so the rect, pivot and border travel
// by address. The script method is static, so no instance pointer leads the list.
ScriptBinding<Sprite*(Texture2D*, Rect*, Vector2*, float, std::uint32_t, SpriteMeshType, Vector4*)>
    s_SpriteCreate("OrvixEngine.Sprite::INTERNAL_CALL_Create(OrvixEngine.Texture2D,OrvixEngine.Rect&,"
                   "OrvixEngine.Vector2&,System.Single,System.UInt32,OrvixEngine.SpriteMeshType,"
                   "OrvixEngine.Vector4&)");
// The Sprite* here is the instance and is absent from the signature text.
ScriptBinding<void(Sprite*, Rect*)> s_SpriteGetRect("OrvixEngine.Sprite::INTERNAL_get_rect(OrvixEngine.Rect&)");
ScriptBinding<void(Sprite*, Rect*)> s_SpriteGetTextureRect(
    "OrvixEngine.Sprite::INTERNAL_get_textureRect(OrvixEngine.Rect&)");
// Unlike the instance getters around it, this signature names the sprite as an ordinary first
// parameter, because the script method is static.
ScriptBinding<void(Sprite*, Vector2*)> s_SpriteGetTextureRectOffset(
    "OrvixEngine.Sprite::Internal_GetTextureRectOffset(OrvixEngine.Sprite,OrvixEngine.Vector2&)");
ScriptBinding<void(Sprite*, Vector4*)> s_SpriteGetBorder(
    "OrvixEngine.Sprite::INTERNAL_get_border(OrvixEngine.Vector4&)");
// A float or a pointer comes back as the binding's return value, with no output address.
ScriptBinding<float(Sprite*)> s_SpriteGetPixelsPerUnit("OrvixEngine.Sprite::get_pixelsPerUnit()");
ScriptBinding<Texture2D*(Sprite*)> s_SpriteGetTexture("OrvixEngine.Sprite::get_texture()");

ScriptBinding<void(SpriteRenderer*, Sprite*)> s_SpriteRendererSetSprite(
    "OrvixEngine.SpriteRenderer::SetSprite_INTERNAL(OrvixEngine.Sprite)");
ScriptBinding<void(SpriteRenderer*, Color*)> s_SpriteRendererGetColor(
    "OrvixEngine.SpriteRenderer::INTERNAL_get_color(OrvixEngine.Color&)");
ScriptBinding<void(SpriteRenderer*, Color*)> s_SpriteRendererSetColor(
    "OrvixEngine.SpriteRenderer::INTERNAL_set_color(OrvixEngine.Color&)");

ScriptBinding<std::int32_t(std::int32_t)> s_SortingLayerGetLayerValue(
    "OrvixEngine.SortingLayer::GetLayerValueFromID(System.Int32)");
} // namespace

// Sprite ----------------------------------------------------------------------

Sprite* Sprite::Create(Texture2D* texture, Rect rect, Vector2 pivot)
{
    // Needs a name because the call below takes a non-const reference, which cannot bind to a
    // temporary. Rect and pivot are already this function's own copies, so the caller's values are
    // out of the engine's reach.
    Vector4 border{0.0f, 0.0f, 0.0f, 0.0f};
    // The remaining defaults are no extrusion, a tight mesh and a border of zero on all four
    // sides.
    return INTERNAL_CALL_Create(texture, rect, pivot, kSpriteDefaultPixelsPerUnit, 0, SpriteMeshType::Tight,
                                border);
}

Sprite* Sprite::INTERNAL_CALL_Create(Texture2D* texture, Rect& rect, Vector2& pivot, float pixelsPerUnit,
                                     std::uint32_t extrude, SpriteMeshType meshType, Vector4& border)
{
    // The three addresses point at the caller's storage, which for Create means locals and
    // parameters that end when it returns. They are good only for the length of this call.
    return s_SpriteCreate(texture, &rect, &pivot, pixelsPerUnit, extrude, meshType, &border);
}

Rect Sprite::get_rect()
{
    // The struct getters share this pattern: a value-initialised local goes out by reference, the
    // engine fills it and a copy is returned. Starting from {} keeps the result defined even if
    // nothing is written.
    Rect value{};
    INTERNAL_get_rect(value);
    return value;
}

void Sprite::INTERNAL_get_rect(Rect& value)
{
    s_SpriteGetRect(this, &value);
}

Rect Sprite::get_textureRect()
{
    // Separate from get_rect, with its own binding; neither result is derived from the other here.
    Rect value{};
    INTERNAL_get_textureRect(value);
    return value;
}

void Sprite::INTERNAL_get_textureRect(Rect& value)
{
    s_SpriteGetTextureRect(this, &value);
}

Vector2 Sprite::get_textureRectOffset()
{
    Vector2 value{};
    // The target is static, so this object is passed explicitly as the first argument.
    Internal_GetTextureRectOffset(this, value);
    return value;
}

void Sprite::Internal_GetTextureRectOffset(Sprite* sprite, Vector2& output)
{
    // Works on the sprite it is given, and the output reference becomes the address the engine
    // writes to.
    s_SpriteGetTextureRectOffset(sprite, &output);
}

Vector4 Sprite::get_border()
{
    Vector4 value{};
    INTERNAL_get_border(value);
    return value;
}

void Sprite::INTERNAL_get_border(Vector4& value)
{
    s_SpriteGetBorder(this, &value);
}

float Sprite::get_pixelsPerUnit()
{
    // Needs no private helper, unlike the struct getters. Nothing is cached in the object, so
    // every read is a call into the engine.
    return s_SpriteGetPixelsPerUnit(this);
}

Texture2D* Sprite::get_texture()
{
    return s_SpriteGetTexture(this);
}

// SpriteRenderer ----------------------------------------------------------------

void SpriteRenderer::set_sprite(Sprite* value)
{
    // Null is passed on unchanged; no case is singled out here.
    SetSprite_INTERNAL(value);
}

void SpriteRenderer::SetSprite_INTERNAL(Sprite* sprite)
{
    s_SpriteRendererSetSprite(this, sprite);
}

Color SpriteRenderer::get_color()
{
    // Returns a copy, so changing one channel of the result has no effect on the renderer until it
    // is passed back through set_color.
    Color value{};
    INTERNAL_get_color(value);
    return value;
}

void SpriteRenderer::set_color(Color value)
{
    // The reference binds to this setter's own by-value parameter, so the caller's colour stays as
    // it was whatever the engine does with the address.
    INTERNAL_set_color(value);
}

void SpriteRenderer::INTERNAL_get_color(Color& value)
{
    s_SpriteRendererGetColor(this, &value);
}

void SpriteRenderer::INTERNAL_set_color(Color& value)
{
    s_SpriteRendererSetColor(this, &value);
}

// SortingLayer ------------------------------------------------------------------

std::int32_t SortingLayer::GetLayerValueFromID(std::int32_t id)
{
    // Static, so only the ID crosses to the engine, and its answer is returned without a check for
    // unknown IDs.
    return s_SortingLayerGetLayerValue(id);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::SpriteMeshType, "OrvixEngine.dll", "OrvixEngine")
{
    ORVIX_ENUM_VALUES(FullRect, Tight);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Sprite, "OrvixEngine.dll", "OrvixEngine")
{
    using T = OrvixEngine::Sprite;
    // Must agree with the C++ base class, as must the Renderer parent given for SpriteRenderer
    // below.
    builder.Parent<OrvixEngine::Object>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(Create);
    // Registered by hand to carry the private flag. Each public wrapper is followed by the private
    // method it calls, a pairing kept through the rest of this list.
    BindingMethod<&T::INTERNAL_CALL_Create>(builder, "INTERNAL_CALL_Create", kScriptMethodPrivate);
    ORVIX_METHODS(get_rect);
    BindingMethod<&T::INTERNAL_get_rect>(builder, "INTERNAL_get_rect", kScriptMethodPrivate);
    ORVIX_METHODS(get_textureRect);
    BindingMethod<&T::INTERNAL_get_textureRect>(builder, "INTERNAL_get_textureRect", kScriptMethodPrivate);
    ORVIX_METHODS(get_textureRectOffset);
    BindingMethod<&T::Internal_GetTextureRectOffset>(builder, "Internal_GetTextureRectOffset",
                                                     kScriptMethodPrivate);
    ORVIX_METHODS(get_border);
    BindingMethod<&T::INTERNAL_get_border>(builder, "INTERNAL_get_border", kScriptMethodPrivate);
    // These two forward straight to their bindings, so they are registered as public binding
    // methods with no wrapper.
    ORVIX_BINDING_METHODS(get_pixelsPerUnit, get_texture);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::SpriteRenderer, "OrvixEngine.dll", "OrvixEngine")
{
    using T = OrvixEngine::SpriteRenderer;
    builder.Parent<OrvixEngine::Renderer>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    ORVIX_METHODS(set_sprite);
    // Private on the script side, so scripts assign a sprite through set_sprite.
    BindingMethod<&T::SetSprite_INTERNAL>(builder, "SetSprite_INTERNAL", kScriptMethodPrivate);
    ORVIX_METHODS(get_color, set_color);
    BindingMethod<&T::INTERNAL_get_color>(builder, "INTERNAL_get_color", kScriptMethodPrivate);
    BindingMethod<&T::INTERNAL_set_color>(builder, "INTERNAL_set_color", kScriptMethodPrivate);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::SortingLayer, "OrvixEngine.dll", "OrvixEngine")
{
    // Marks a static class, so its one method is called without an instance.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_BINDING_METHODS(GetLayerValueFromID);
}
} // namespace
