/*
 * Adjusts shadow settings to altitude every frame and replaces shaders on scene materials once at
 * start. The tuner first records the light's strength, then each update measures a height, smooths
 * it and turns it into one fraction that drives shadow distance, bias and strength together. The
 * swapper walks rules, renderers and material slots in that nesting, and keeps each source
 * material and its copy at the same index of two lists, so a source met again reuses its copy.
 */
#include "Scripts/Game/Utility/Display/RenderTuning.h"

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Physics.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/Ray.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Resources.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Material;
using OrvixEngine::Mathf;
using OrvixEngine::Object;
using OrvixEngine::Renderer;
using System::String;

void AltitudeShadowTuner::Ctor()
{
    // Distance grows with altitude while bias shrinks, so the low and high values of the two run
    // in opposite directions.
    lowAltitude = 10.0f;
    lowShadowDistance = 80.0f;
    lowShadowBias = 1.0f;
    highAltitude = 1000.0f;
    highShadowDistance = 10000.0f;
    highShadowBias = 0.1f;
    adaptSeconds = 1.0f;
    baseShadowStrength = 1.0f;
}

void AltitudeShadowTuner::StoreBaseStrength()
{
    // This must run before the first Tune, which overwrites the light's strength. Read later, the
    // value would already be faded and every fade would start from it.
    baseShadowStrength = ScriptNullCheck(sun)->get_shadowStrength();
}

void AltitudeShadowTuner::Tune()
{
    OrvixEngine::Ray down;
    // The ray starts at the main camera, not at this object, so the camera's height above the
    // first collider below it is what counts.
    down.Ctor(ScriptNullCheck(OrvixEngine::Camera::get_main())->get_transform()->get_position(),
              -OrvixEngine::Vector3::get_up());
    // With nothing below the camera, the fallback is the world height of this object, which need
    // not be where the camera is.
    float altitude = get_transform()->get_position().y;
    OrvixEngine::RaycastHit hit{};
    if (OrvixEngine::Physics::Raycast(down, hit))
        altitude = hit.get_distance();
    // Small bumps do not retune the shadows.
    if (Mathf::Abs(altitude - smoothedAltitude) > 1.0f)
        smoothedAltitude =
            Mathf::SmoothDamp(smoothedAltitude, altitude, altitudeVelocity, adaptSeconds);
    // With the defaults, a smoothed height of 505 lies halfway between 10 and 1000, so f is 0.5.
    // The shadow distance becomes 5040, the bias uses 0.75 and becomes 0.325, and a base strength
    // of 1 becomes 0.5. The smoothed height may rest up to one unit away from the measured one.
    const float f = Mathf::InverseLerp(lowAltitude, highAltitude, smoothedAltitude);
    // This is a global quality setting, so it is not limited to the light in sun.
    OrvixEngine::QualitySettings::set_shadowDistance(
        Mathf::Lerp(lowShadowDistance, highShadowDistance, f));
    // The bias moves fastest near the ground.
    ScriptNullCheck(sun)->set_shadowBias(
        Mathf::Lerp(lowShadowBias, highShadowBias, 1.0f - (1.0f - f) * (1.0f - f)));
    // Shadows fade out completely at highAltitude, starting from the strength stored at start
    // rather than from the current one.
    sun->set_shadowStrength(Mathf::Lerp(baseShadowStrength, 0.0f, f));
}

void MaterialShaderSwap::SwapAll()
{
    using MaterialList = System::Collections::Generic::List<Material*>;
    using namespace UtilityNames;
    // The renderers are collected once, before the rules run, so all rules work on the same set.
    ScriptArray<Renderer*>* renderers = Object::FindObjectsOfType<Renderer>();
    OrvixEngine::Debug::Log(String::Concat(renderers->Length(), RenderersFoundText()));
    auto* sources = ScriptNew<MaterialList>();
    auto* copies = ScriptNew<MaterialList>();
    std::int32_t slotsReplaced = 0;
    std::int32_t materialsCreated = 0;
    ScriptArray<ShaderSwapRule*>* items = ScriptNullCheck(ScriptNullCheck(rules)->items);
    // Rules apply in list order, and each tests the slots as the earlier rules left them. The
    // order of the list can therefore change the result.
    for (std::int32_t r = 0; r < items->Length(); ++r)
    {
        ShaderSwapRule* rule = ScriptNullCheck(items->AtUnchecked(r));
        for (std::int32_t k = 0; k < renderers->Length(); ++k)
        {
            Renderer* renderer = ScriptNullCheck(renderers->AtUnchecked(k));
            ScriptArray<Material*>* working = nullptr;
            // The shared materials are read afresh for every slot.
            for (std::int32_t i = 0; i < renderer->get_sharedMaterials()->Length(); ++i)
            {
                Material* shared = ScriptNullCheck(renderer->get_sharedMaterials()->At(i));
                if (!Object::op_Equality(shared->get_shader(), rule->fromShader))
                    continue;
                // The array is fetched at the first matching slot and reused for the rest. A
                // renderer without a match keeps a null here and is not written to.
                if (working == nullptr)
                    working = renderer->get_materials();
                if (!sources->Contains(shared))
                {
                    // Both lists must grow together, since the index found in sources is used to
                    // read copies. The new shader goes on the copy, so the source material keeps
                    // its own.
                    sources->Add(shared);
                    Material* copy = Object::Instantiate(shared);
                    copy->set_shader(rule->toShader);
                    copies->Add(copy);
                    ++materialsCreated;
                }
                Material* copy = copies->get_Item(sources->IndexOf(shared));
                OrvixEngine::Debug::Log(
                    String::Concat(SwapSlotPrefix(), renderer->get_gameObject()->get_name(),
                                   SwapSlotText(), i, SwapSlotCopyText(), copy->get_name()));
                // This changes only the fetched array. The renderer receives it after the slot
                // loop, in one assignment for all replaced slots.
                working->At(i) = copy;
                ++slotsReplaced;
            }
            if (working != nullptr)
                renderer->set_materials(working);
        }
    }
    // Replacements are counted, not distinct slots: a slot changed by two rules counts twice.
    OrvixEngine::Debug::Log(String::Concat(slotsReplaced, SlotsReplacedText()));
    OrvixEngine::Debug::Log(String::Concat(materialsCreated, MaterialsCreatedText()));
    for (std::int32_t k = 0; k < sources->get_Count(); ++k)
    {
        Material* source = sources->get_Item(k);
        Material* copy = copies->get_Item(k);
        OrvixEngine::Debug::Log(String::Concat(source->get_name(), ShaderNameOpen(),
                                               source->get_shader()->get_name(), SwapCopiedAsText(),
                                               copy->get_name(), ShaderNameOpen(),
                                               copy->get_shader()->get_name(), ShaderNameClose()));
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(AltitudeShadowTuner, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(sun, lowAltitude, lowShadowDistance, lowShadowBias, highAltitude,
                 highShadowDistance, highShadowBias, adaptSeconds);
    ORVIX_PRIVATE_FIELDS(smoothedAltitude, altitudeVelocity, baseShadowStrength);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update, StoreBaseStrength, Tune);
}
// Rules and their list are plain serializable objects without a behaviour parent, so they are held
// as data by the swapper.
ORVIX_SCRIPT_CLASS(ShaderSwapRule, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(fromShader, toShader);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(ShaderSwapRuleList, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(items);
    ORVIX_CONSTRUCTOR();
}
ORVIX_SCRIPT_CLASS(MaterialShaderSwap, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(rules);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, SwapAll);
}
} // namespace
} // namespace Kelvandor
