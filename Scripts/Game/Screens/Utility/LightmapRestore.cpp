/*
 * Copies a lightmap index and scale-offset between the component's fields and the renderer on the
 * same object: Capture reads them from the renderer, Apply writes them back.
 */
#include "Scripts/Game/Screens/Utility/LightmapRestore.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Renderer.h"

namespace Kelvandor
{
using OrvixEngine::Object;

void LightmapRestore::Ctor()
{
    // Starts as "nothing stored", so Apply leaves the renderer alone until the field gets another
    // index.
    lightmapIndex = kNoLightmap;
    lightmapScaleOffset = OrvixEngine::Vector4{1.0f, 1.0f, 0.0f, 0.0f};
    MonoBehaviour::Ctor();
}

void LightmapRestore::Apply()
{
    auto* renderer = GetComponent<OrvixEngine::Renderer>();
    if (!Object::op_Implicit(renderer) || lightmapIndex == kNoLightmap)
        return;
    renderer->set_lightmapIndex(lightmapIndex);
    renderer->set_lightmapScaleOffset(lightmapScaleOffset);
}

void LightmapRestore::Capture()
{
    auto* renderer = GetComponent<OrvixEngine::Renderer>();
    if (!Object::op_Implicit(renderer))
        return;
    // A renderer whose own index is 255 is captured like any other, and Apply then does nothing.
    lightmapIndex = renderer->get_lightmapIndex();
    lightmapScaleOffset = renderer->get_lightmapScaleOffset();
}

namespace
{
ORVIX_SCRIPT_CLASS(LightmapRestore, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(lightmapIndex, lightmapScaleOffset);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start, Apply, Capture);
}
} // namespace
} // namespace Kelvandor
