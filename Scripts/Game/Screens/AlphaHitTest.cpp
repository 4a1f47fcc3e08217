/*
 * Decides whether a screen point hits an image by following it from the screen into the image's
 * rectangle, from there to a texel of the sprite, and testing that texel's alpha. Init must have
 * fetched the image first, which Start does. Sliced images go through SlicedTexel once per axis,
 * other image types are mapped by plain proportion. When the texture cannot be read, the component
 * logs an error and removes itself.
 */
#include "Scripts/Game/Screens/AlphaHitTest.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine.UI/Graphics/Image.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IRaycastFilter.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Rect.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/RectTransformUtility.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Vector4.h"

#include <cmath>

namespace Kelvandor
{
using OrvixEngine::Rect;
using OrvixEngine::Vector2;
using OrvixEngine::Vector4;

void AlphaHitTest::Init()
{
    image = GetComponent<OrvixEngine::UI::Image>();
}

// Borders keep their texel size and only the middle stretches. With size 200, start 10, span 50
// and borders of 10, p = 5 gives 15, p = 195 gives 55 and p = 100 gives 10 + 10 + 30 * 90 / 180 =
// 35.
float AlphaHitTest::SlicedTexel(float p, float size, float start, float span, float low, float high)
{
    if (p < low)
        return start + p;
    if (p > size - high)
        return start + span - (size - p);
    const float middle = size - low - high;
    // Borders that exactly fill the image leave a middle of 0, which must not become the divisor
    // below.
    if (!(middle > 0.0f))
        return start + low;
    return start + low + (span - low - high) * (p - low) / middle;
}

System::String* AlphaHitTest::UnreadableText()
{
    return ORVIX_STR("The hit-tested image's texture cannot be read: hits use its rectangle");
}

bool AlphaHitTest::IsRaycastLocationValid(Vector2 screenPoint, OrvixEngine::Camera* eventCamera)
{
    // Read again on each test, so a sprite swapped at run time is followed.
    sprite = ScriptNullCheck(image)->get_sprite();
    auto* rectTransform = ScriptCast<OrvixEngine::RectTransform>(get_transform());
    Vector2 local{};
    OrvixEngine::RectTransformUtility::ScreenPointToLocalPointInRectangle(
        rectTransform, screenPoint, eventCamera, local);
    const Rect rect = rectTransform->get_rect();
    const Vector2 pivot = rectTransform->get_pivot();
    // The local point is relative to the pivot; this moves its origin to the rectangle's lower
    // left corner. With width 100 and pivot 0.5, -50 becomes 0.
    const float px = local.x + pivot.x * rect.width;
    const float py = local.y + pivot.y * rect.height;
    // An image without a sprite is hit by its rectangle.
    OrvixEngine::Sprite* shown = sprite;
    if (!OrvixEngine::Object::op_Implicit(shown))
        return true;
    const Rect texels = shown->get_textureRect();
    float x = 0.0f;
    float y = 0.0f;
    if (image->get_imageType() == OrvixEngine::UI::ImageType::Sliced)
    {
        const Vector4 border = shown->get_border();
        x = SlicedTexel(px, rect.width, texels.x, texels.width, border.x, border.z);
        y = SlicedTexel(py, rect.height, texels.y, texels.height, border.y, border.w);
    }
    else
    {
        x = texels.x + texels.width * px / rect.width;
        y = texels.y + texels.height * py / rect.height;
    }
    try
    {
        const OrvixEngine::Color pixel = ScriptNullCheck(shown->get_texture())
                                             ->GetPixel(static_cast<std::int32_t>(std::floor(x)),
                                                        static_cast<std::int32_t>(std::floor(y)));
        return pixel.a > 0.0f;
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // Only the engine's own exception counts as an unreadable texture; others travel on.
        if (ScriptCatch<OrvixEngine::OrvixException>(wrapper) == nullptr)
            throw;
    }
    OrvixEngine::Debug::LogError(UnreadableText());
    // The touch being tested still misses, since false is returned below.
    OrvixEngine::Object::Destroy(this);
    return false;
}

namespace
{
ORVIX_SCRIPT_CLASS(AlphaHitTest, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Interface<OrvixEngine::IRaycastFilter>();
    ORVIX_FIELDS(image, sprite);
    ORVIX_METHODS(Start, Init, IsRaycastLocationValid);
    // The interface calls the method IsHitValid, so it is bound by name to IsRaycastLocationValid.
    builder
        .ExplicitImplementation<OrvixEngine::IRaycastFilter, &AlphaHitTest::IsRaycastLocationValid>(
            "IsHitValid");
}
} // namespace
} // namespace Kelvandor
