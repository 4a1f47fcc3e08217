/*
 * Multiplies the widths of the trails under a given component. ScaleTrails is static and works
 * from its arguments alone, so the instance's trailScale and applyScale do not affect it.
 */
#include "Scripts/Game/WeaponKit/Props/TrailWidthScale.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/WeaponKit/WeaponKitNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Renderer.h"

namespace Kelvandor::WeaponKit
{
void TrailWidthScale::Awake()
{
    lastScale = trailScale;
}

void TrailWidthScale::ScaleTrails(OrvixEngine::Component* root, float factor)
{
    ScriptArray<OrvixEngine::TrailRenderer*>* trails =
        ScriptNullCheck(root)->GetComponentsInChildren<OrvixEngine::TrailRenderer>();
    for (std::int32_t i = 0; i < trails->Length(); ++i)
    {
        OrvixEngine::TrailRenderer* trail = trails->AtUnchecked(i);
        // Scales the current width, so calls compound: a factor of 2 applied twice gives 4 times
        // the width, and after a factor of 0 no later factor brings the width back.
        trail->set_startWidth(trail->get_startWidth() * factor);
        trail->set_endWidth(trail->get_endWidth() * factor);
    }
}

namespace
{
System::Object* TrailScaleRange()
{
    return ScriptNew<OrvixEngine::InspectorRangeAttribute>(0.0f, 20.0f);
}

ORVIX_SCRIPT_CLASS(TrailWidthScale, kGameImage, kWeaponKitNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    // Registered on its own rather than in ORVIX_FIELDS because it carries the range attribute.
    builder.Field("trailScale", &ORVIX_SELF::trailScale)
        .Attribute<OrvixEngine::InspectorRangeAttribute>(&TrailScaleRange);
    ORVIX_FIELDS(applyScale);
    ORVIX_PRIVATE_FIELDS(lastScale);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, ScaleTrails);
}
} // namespace
} // namespace Kelvandor::WeaponKit
