/*
 * Checks once at the start whether the component's shader can run, and hands out a material built
 * from it on demand. The material lives from the first GetMaterial until OnDisable, and a later
 * call makes a new one.
 */
#include "Scripts/Game/ImageEffects/Base/SimpleImageEffect.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Base/CameraImageEffect.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/SystemInfo.h"

namespace Kelvandor::ImageEffects
{
void SimpleImageEffect::Start()
{
    if (!OrvixEngine::SystemInfo::get_supportsImageEffects())
    {
        set_enabled(false);
        return;
    }
    // The missing shader is tested first, since the support query needs an object to ask.
    if (!OrvixEngine::Object::op_Implicit(shader) || !shader->get_isSupported())
        set_enabled(false);
}

OrvixEngine::Material* SimpleImageEffect::GetMaterial()
{
    // The cached material is not compared with shader, so a shader assigned later takes effect
    // after the next OnDisable.
    if (!OrvixEngine::Object::op_Implicit(cachedMaterial))
    {
        cachedMaterial = ScriptNew<OrvixEngine::Material>(shader);
        // Hidden and not saved.
        cachedMaterial->set_hideFlags(static_cast<OrvixEngine::HideFlags>(61));
    }
    return cachedMaterial;
}

void SimpleImageEffect::OnDisable()
{
    // The pointer is not cleared; GetMaterial uses the same engine test, which counts a destroyed
    // material as none.
    if (OrvixEngine::Object::op_Implicit(cachedMaterial))
        OrvixEngine::Object::DestroyImmediate(cachedMaterial);
}

namespace
{
// An empty path keeps the class out of the component menu.
System::Object* HiddenFromMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR(""));
}

ORVIX_SCRIPT_CLASS(SimpleImageEffect, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresCameraAttribute);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&HiddenFromMenu);
    ORVIX_FIELDS(shader, cachedMaterial);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, GetMaterial, get_material, OnDisable);
}
} // namespace
} // namespace Kelvandor::ImageEffects
