/*
 * Turns a wanted font size into a uniform local scale, recomputed when the display size is set or
 * Apply is called.
 */
#include "Scripts/Game/Screens/BitmapFontScaler.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
// Equal sizes stand for scale 1, but nothing is applied until Apply runs.
void BitmapFontScaler::Ctor()
{
    bitmapFontSize = 32.0f;
    displayFontSize = 32.0f;
}

void BitmapFontScaler::set_displayFontSize(float size)
{
    displayFontSize = size;
    Apply();
}

void BitmapFontScaler::Apply()
{
    // Sizes 48 over 32 give 1.5. The test also keeps a zero bitmap size from being a divisor.
    const float s =
        displayFontSize <= 0.0f || bitmapFontSize <= 0.0f ? 0.0f : displayFontSize / bitmapFontSize;
    get_ownTransform()->set_localScale(OrvixEngine::Vector3{s, s, s});
}

OrvixEngine::Transform* BitmapFontScaler::get_ownTransform()
{
    if (!OrvixEngine::Object::op_Implicit(ownTransform))
        ownTransform = get_transform();
    return ownTransform;
}

namespace
{
ORVIX_SCRIPT_CLASS(BitmapFontScaler, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(bitmapFontSize, displayFontSize, ownTransform);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_displayFontSize, set_displayFontSize, Apply, get_ownTransform);
}
} // namespace
} // namespace Kelvandor
