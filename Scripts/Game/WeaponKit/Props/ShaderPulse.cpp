/*
 * Awake caches the property id and the renderers, and Update writes one value computed from the
 * clock to all of them, so they pulse in step. Renderers added below the object after Awake are
 * not picked up.
 */
#include "Scripts/Game/WeaponKit/Props/ShaderPulse.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor::WeaponKit
{
using OrvixEngine::Mathf;

void ShaderPulse::Awake()
{
    propertyId = OrvixEngine::Shader::PropertyToID(PropertyName());
    pulseRenderers = GetComponentsInChildren<OrvixEngine::MeshRenderer>();
}

void ShaderPulse::Update()
{
    // With sin t = 1 the factor is 0.5 and the value 1; with sin t = −1 the factor −0.5 is clamped
    // to 0.
    const float t = OrvixEngine::Time::get_time();
    // Lerp clamps its factor, so the value is max(0, sin t).
    const float value = Mathf::Lerp(0.0f, 2.0f, Mathf::Sin(t) * 0.5f);
    for (std::int32_t i = 0; i < ScriptNullCheck(pulseRenderers)->Length(); ++i)
        ScriptNullCheck(ScriptNullCheck(pulseRenderers->AtUnchecked(i))->get_material())
            ->SetFloat(propertyId, value);
}

namespace
{
ORVIX_SCRIPT_CLASS(ShaderPulse, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(pulseRenderers, propertyId);
    ORVIX_METHODS(Awake, Update);
}
} // namespace
} // namespace Kelvandor::WeaponKit
