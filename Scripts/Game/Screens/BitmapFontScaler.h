// Scales its element uniformly by the display font size over the bitmap
// font's own size; a size of 0 or less collapses it to scale 0.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor
{
struct BitmapFontScaler : OrvixEngine::MonoBehaviour
{
    float bitmapFontSize;
    float displayFontSize;
    OrvixEngine::Transform* ownTransform;

    void Ctor();
    float get_displayFontSize() { return displayFontSize; }
    void set_displayFontSize(float size);
    void Apply();
    // Looked up on the first request and kept.
    OrvixEngine::Transform* get_ownTransform();
};
} // namespace Kelvandor
