// A raycast filter for UI images: a touch counts only where the sprite's
// pixel under it is not fully transparent. An unreadable texture ends the
// filter (the image is then hit by its rectangle), as does an image without
// a sprite. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace OrvixEngine
{
struct Camera;
struct Sprite;
namespace UI
{
struct Image;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct AlphaHitTest : OrvixEngine::MonoBehaviour
{
    OrvixEngine::UI::Image* image;
    OrvixEngine::Sprite* sprite;

    void Start() { Init(); }
    void Init();
    bool IsRaycastLocationValid(OrvixEngine::Vector2 screenPoint, OrvixEngine::Camera* eventCamera);

    // The texel column (or row) under a point `p` along a sliced image of
    // `size` whose sprite rectangle starts at `start`, is `span` long and has
    // borders `low` and `high`. An image no wider than its borders maps its
    // middle to `start` + `low`.
    static float SlicedTexel(float p, float size, float start, float span, float low, float high);
    static System::String* UnreadableText();
};
} // namespace Kelvandor
