// Native bodies of OrvixEngine.Sprite (creation from a texture, geometry and
// packing queries), OrvixEngine.SpriteRenderer (its sprite and tint),
// OrvixEngine.Sprites.DataUtility (the UV and padding queries of sliced
// images) and OrvixEngine.SortingLayer. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Sprites/Sprite.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// Shared by the sprite queries and DataUtility. The conversion raises for a null or destroyed
// sprite, which is why callers use the pointer at once without testing it.
Sprite* SpriteOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Sprite>(self);
}

// Sprite ---------------------------------------------------------------------

// A null or destroyed texture gives a null sprite; a rectangle reaching past
// the texture's data raises ArgumentException (the edges themselves fit).
ScriptingObjectPtr SpriteCreateBody(ScriptingObjectPtr texture, const Rectf* rect, const Vector2f* pivot,
                                    float pixelsPerUnit, std::uint32_t extrude, std::int32_t meshType,
                                    const Vector4f* border)
{
    // The unchecked accessor is used here so that a missing texture leads to a null result and not
    // an exception. The dynamic_cast also turns a native object of another type into null.
    auto* native = dynamic_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(texture));
    if (native == nullptr)
        return nullptr;
    // The limits come from the size of the texture's data, and the same two numbers go into the
    // error message.
    const int width = native->GetDataWidth();
    const int height = native->GetDataHeight();
    // For a 256-wide texture, x = 200 with width 56 ends at 256 and passes, while width 57 ends at
    // 257 and raises. There is no return after the raise, so the code relies on it leaving the
    // function.
    if (rect->x + rect->width > static_cast<float>(width) || rect->y + rect->height > static_cast<float>(height))
        RaiseArgumentException("Could not create sprite (%f, %f, %f, %f) from a %dx%d texture.", rect->x, rect->y,
                               rect->width, rect->height, width, height);
    // The object is made only after the texture and rectangle tests, so a rejected request leaves
    // no half-built sprite behind.
    Sprite* sprite = NewSpriteObject(kCreateObjectDefault, kMemBaseObject);
    if (sprite == nullptr)
        return nullptr;
    // The after-load step runs on the still empty sprite, then again once Initialize has filled it
    // in. Whatever that step does must therefore bear being run twice on one object.
    sprite->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    sprite->Initialize(native, *rect, *pivot, extrude, meshType, *border, pixelsPerUnit);
    sprite->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    // The wrapper comes last, so the script first sees the sprite when it is fully set up.
    return GetOrCreateManagedWrapper(sprite);
}

// The rectangle is written through an address supplied by the caller, as the other INTERNAL_get
// bodies do with their structures.
void SpriteGetRectBody(ScriptingObjectPtr self, Rectf* rect)
{
    *rect = SpriteOf(self)->GetRect();
}

// The native name differs from the managed one, but the number is returned without conversion.
float SpriteGetPixelsPerUnitBody(ScriptingObjectPtr self)
{
    return SpriteOf(self)->GetPixelsToUnits();
}

ScriptingObjectPtr SpriteGetTextureBody(ScriptingObjectPtr self)
{
    // The texture is taken from the render data, the same record that supplies the texture
    // rectangle. A reference that resolves to nothing gives a null script object.
    Texture2D* texture = SpriteOf(self)->GetRenderData().texture.Get();
    return texture != nullptr ? GetOrCreateManagedWrapper(texture) : nullptr;
}

// A sprite packed tightly into an atlas has no rectangle of its own there.
void SpriteGetTextureRectBody(ScriptingObjectPtr self, Rectf* rect)
{
    // Held by reference, so nothing is copied before the packing test. The test comes before the
    // write, so a raise leaves the caller's rectangle untouched.
    const SpriteRenderData& data = SpriteOf(self)->GetRenderData();
    if (data.IsPackedTightly())
        RaiseOrvixException("Sprite is not rectangle-packed. TextureRect is invalid.");
    *rect = data.textureRect;
}

// Applies the same packing test as the texture rectangle, because the offset has no meaning
// without that rectangle.
void SpriteGetTextureRectOffsetBody(ScriptingObjectPtr sprite, Vector2f* offset)
{
    const SpriteRenderData& data = SpriteOf(sprite)->GetRenderData();
    if (data.IsPackedTightly())
        RaiseOrvixException("Sprite is not rectangle-packed. TextureRectOffset is invalid.");
    *offset = data.textureRectOffset;
}

// Reads the border given as the last structure argument at creation; no packing test is needed, as
// it does not come from the render data.
void SpriteGetBorderBody(ScriptingObjectPtr self, Vector4f* border)
{
    *border = SpriteOf(self)->GetBorder();
}

// SpriteRenderer -------------------------------------------------------------

SpriteRenderer* SpriteRendererOf(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<SpriteRenderer>(self);
}

// The renderer is converted with the checked call, but the sprite is passed on by instance ID, so
// no native sprite pointer is fetched here.
void SpriteRendererSetSpriteBody(ScriptingObjectPtr self, ScriptingObjectPtr sprite)
{
    SpriteRendererOf(self)->SetSprite(GetInstanceIDFromScriptingWrapper(sprite));
}

// The colour goes out through the caller's address, and the setter below takes it the same way.
void SpriteRendererGetColorBody(ScriptingObjectPtr self, ColorRGBAf* color)
{
    *color = SpriteRendererOf(self)->GetColor();
}

// Stored only: the tint is read when the renderer draws.
void SpriteRendererSetColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    SpriteRendererOf(self)->SetColor(*color);
}

// DataUtility ------------------------------------------------------------------

Vector4f DataUtilityGetInnerUVBody(ScriptingObjectPtr sprite)
{
    // The vector is returned by value, unlike the border above, which is written through an
    // address. The managed declaration has to expect the same form.
    return SpriteOf(sprite)->GetInnerUV();
}

// Differs from the inner query only in the getter it calls; the sprite is checked in the same way.
Vector4f DataUtilityGetOuterUVBody(ScriptingObjectPtr sprite)
{
    return SpriteOf(sprite)->GetOuterUV();
}

// Also returns its four floats by value, as the two UV queries do.
Vector4f DataUtilityGetPaddingBody(ScriptingObjectPtr sprite)
{
    return SpriteOf(sprite)->GetPadding();
}

// Back to the address form: the two floats are stored in the caller's vector.
void DataUtilityGetMinSizeBody(ScriptingObjectPtr sprite, Vector2f* size)
{
    *size = SpriteOf(sprite)->GetMinSize();
}

// SortingLayer -----------------------------------------------------------------

std::int32_t SortingLayerGetLayerValueFromIDBody(std::int32_t id)
{
    // Scripts hold the layer ID as a signed integer while the tag manager wants it unsigned. The
    // cast keeps the bits, so -1 is looked up as 4294967295. Without a tag manager the value is 0.
    const TagManager* tags = GetTagManager();
    return tags != nullptr ? tags->GetSortingLayerValue(static_cast<std::uint32_t>(id)) : 0;
}

// Registration -----------------------------------------------------------------

#define ORVIX_SPRITE_AREA_BINDING(name, body)                                                                  \
    void Register_##body() { AddInternalCall(name, reinterpret_cast<const void*>(&body)); }

// Each use defines a function named Register_ plus the body's name, here
// Register_SpriteCreateBody. The table below refers to those names, so renaming a body means
// changing its entry too.
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprite::INTERNAL_CALL_Create", SpriteCreateBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprite::INTERNAL_get_rect", SpriteGetRectBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprite::get_pixelsPerUnit", SpriteGetPixelsPerUnitBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprite::get_texture", SpriteGetTextureBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprite::INTERNAL_get_textureRect", SpriteGetTextureRectBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprite::Internal_GetTextureRectOffset", SpriteGetTextureRectOffsetBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprite::INTERNAL_get_border", SpriteGetBorderBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.SpriteRenderer::SetSprite_INTERNAL", SpriteRendererSetSpriteBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.SpriteRenderer::INTERNAL_get_color", SpriteRendererGetColorBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.SpriteRenderer::INTERNAL_set_color", SpriteRendererSetColorBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprites.DataUtility::GetInnerUV", DataUtilityGetInnerUVBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprites.DataUtility::GetOuterUV", DataUtilityGetOuterUVBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprites.DataUtility::GetPadding", DataUtilityGetPaddingBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.Sprites.DataUtility::Internal_GetMinSize", DataUtilityGetMinSizeBody)
ORVIX_SPRITE_AREA_BINDING("OrvixEngine.SortingLayer::GetLayerValueFromID", SortingLayerGetLayerValueFromIDBody)
#undef ORVIX_SPRITE_AREA_BINDING

const ScriptBindingRegistrationFunction kSpriteAreaBindings[] = {
    &Register_SpriteCreateBody,
    &Register_SpriteGetRectBody,
    &Register_SpriteGetPixelsPerUnitBody,
    &Register_SpriteGetTextureBody,
    &Register_SpriteGetTextureRectBody,
    &Register_SpriteGetTextureRectOffsetBody,
    &Register_SpriteGetBorderBody,
    &Register_SpriteRendererSetSpriteBody,
    &Register_SpriteRendererGetColorBody,
    &Register_SpriteRendererSetColorBody,
    &Register_DataUtilityGetInnerUVBody,
    &Register_DataUtilityGetOuterUVBody,
    &Register_DataUtilityGetPaddingBody,
    &Register_DataUtilityGetMinSizeBody,
    &Register_SortingLayerGetLayerValueFromIDBody,
};
// Declared after the table it takes, which covers the bodies of all four script classes.
const ScriptBindingRegistrationList s_SpriteAreaBindings(kSpriteAreaBindings);
} // namespace
