/*
 * Lets an animated object reference drive a sprite renderer: GenerateBinding accepts only
 * reference curves on m_Sprite, BindValue stores the attribute in the bound curve, and the get and
 * set calls cast its targetObject without a check, so that object must be a SpriteRenderer.
 */
#include "Runtime/Camera/SpriteRenderer/SpriteRendererAnimationBinding.h"

#include "Runtime/Camera/SpriteRenderer/SpriteRenderer.h"
#include "Runtime/Textures/Sprites/Sprite.h"

void SpriteRendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, InstanceID value) const
{
    // Going through SetSprite keeps the renderer's bounds and textures in step with each animated
    // sprite.
    static_cast<SpriteRenderer*>(bound.targetObject)->SetSprite(value);
}

InstanceID SpriteRendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    return static_cast<const SpriteRenderer*>(bound.targetObject)->GetSpriteID();
}

bool SpriteRendererAnimationBinding::GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                                                     std::uint32_t& outAttribute) const
{
    if (!isReferenceCurve || attribute != "m_Sprite")
        return false;
    // With a single attribute to tell apart, a constant id is enough.
    outAttribute = 0;
    return true;
}

int SpriteRendererAnimationBinding::BindValue(std::uint32_t attribute, BoundCurve& bound) const
{
    bound.attribute = attribute;
    return Sprite::kClassID;
}
