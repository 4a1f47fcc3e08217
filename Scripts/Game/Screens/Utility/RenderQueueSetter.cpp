/*
 * Writes the component's `renderQueue` to the shared material of the renderer on the same object,
 * when both exist.
 */
#include "Scripts/Game/Screens/Utility/RenderQueueSetter.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Renderer.h"

namespace Kelvandor
{
using OrvixEngine::Object;

void RenderQueueSetter::Apply()
{
    auto* renderer = GetComponent<OrvixEngine::Renderer>();
    if (!Object::op_Implicit(renderer))
        return;
    // The field is written unchecked, so the constructor's 0 reaches the material too when nothing
    // else was set.
    if (OrvixEngine::Material* material = renderer->get_sharedMaterial();
        Object::op_Implicit(material))
        material->set_renderQueue(renderQueue);
}

namespace
{
ORVIX_SCRIPT_CLASS(RenderQueueSetter, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(renderQueue);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Awake, Apply);
}
} // namespace
} // namespace Kelvandor
