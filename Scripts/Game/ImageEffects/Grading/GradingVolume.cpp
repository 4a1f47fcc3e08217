/*
 * Turns trigger contacts between a box volume and a small following sphere into entered and left
 * notes on a grading effect. A contact is traced from the other collider to its proxy and from
 * there to the owning effect, and is dropped if any link is missing or the effect does not take
 * this volume. The volume only reports itself; what the strip then does is up to the effect. The
 * proxy sets up its sphere and body in Start, then takes over its target's pose in LateUpdate.
 */
#include "Scripts/Game/ImageEffects/Grading/GradingVolume.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/ImageEffects/Grading/Blending/ValueRecords.h"
#include "Scripts/Game/ImageEffects/Grading/GradingEffectBase.h"
#include "Scripts/Game/ImageEffects/ImageEffectsNamespace.h"
#include "Scripts/OrvixEngine/Attributes.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Gizmos.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor::ImageEffects
{
namespace
{
// The owner of the proxy behind a contact when it counts for this volume:
// volumes on, and the volume's layer among the owner's.
GradingEffectBase* CountingOwner(GradingVolumeBase* volume, OrvixEngine::Collider* other)
{
    // Colliders without a proxy also reach the trigger messages, so each link is tested before the
    // next is read from it, and null means the contact is ignored.
    if (!OrvixEngine::Object::op_Implicit(other))
        return nullptr;
    auto* proxy = other->GetComponent<GradingTriggerProxy>();
    if (!OrvixEngine::Object::op_Implicit(proxy))
        return nullptr;
    GradingEffectBase* owner = proxy->ownerEffect;
    if (!OrvixEngine::Object::op_Implicit(owner) || !owner->volumesEnabled)
        return nullptr;
    // The remainder keeps the shift below the mask's 32 bits. With layer 9, a mask of 0x200
    // shifted right by 9 leaves 1 and the volume counts; a mask of 0x100 leaves 0 and it does not.
    const std::int32_t layer = volume->get_gameObject()->get_layer() % 32;
    const auto mask =
        static_cast<std::uint32_t>(OrvixEngine::LayerMask::ToInt32(owner->volumeLayers));
    if (((mask >> layer) & 1u) == 0)
        return nullptr;
    return owner;
}
} // namespace

void GradingVolumeBase::Ctor()
{
    enterBlendSeconds = 1.0f;
    drawGizmo = true;
    snapshots = ScriptNew<EffectSnapshotSet>();
}

void GradingVolumeBase::OnDrawGizmos()
{
    auto* box = GetComponent<OrvixEngine::BoxCollider>();
    if (!drawGizmo || !OrvixEngine::Object::op_Implicit(box))
        return;
    OrvixEngine::Gizmos::set_color(OrvixEngine::Color::get_green());
    // The icon's position is already in world space, so it is drawn before the matrix is changed.
    OrvixEngine::Gizmos::DrawIcon(get_transform()->get_position(), ORVIX_STR("GradingVolume.png"),
                                  true);
    // The collider's centre and size are local to the object, so this matrix makes the wire cube
    // follow its position, rotation and scale: a size of 2 at scale 3 is drawn 6 wide.
    OrvixEngine::Gizmos::INTERNAL_set_matrix(get_transform()->get_localToWorldMatrix());
    OrvixEngine::Gizmos::DrawWireCube(box->get_center(), box->get_size());
}

// Does not look at drawGizmo, so the box is filled even when OnDrawGizmos is switched off.
void GradingVolumeBase::DrawSelectedGizmo()
{
    auto* box = GetComponent<OrvixEngine::BoxCollider>();
    if (!OrvixEngine::Object::op_Implicit(box))
        return;
    OrvixEngine::Color colour = OrvixEngine::Color::get_green();
    colour.a = 0.2f;
    OrvixEngine::Gizmos::set_color(colour);
    OrvixEngine::Gizmos::INTERNAL_set_matrix(get_transform()->get_localToWorldMatrix());
    OrvixEngine::Gizmos::DrawCube(box->get_center(), box->get_size());
}

void GradingVolume::OnTriggerEnter(OrvixEngine::Collider* other)
{
    if (GradingEffectBase* owner = CountingOwner(this, other))
        owner->NoteVolumeEntered(this);
}

void GradingVolume::OnTriggerExit(OrvixEngine::Collider* other)
{
    if (GradingEffectBase* owner = CountingOwner(this, other))
        owner->NoteVolumeLeft(this);
}

// Needs the sphere and the body on the same object, which the class's component requirement asks
// for; the null checks stop a proxy built without them.
void GradingTriggerProxy::ConfigureProxyBody()
{
    probeSphere = GetComponent<OrvixEngine::SphereCollider>();
    ScriptNullCheck(probeSphere)->set_radius(0.01f);
    probeSphere->set_isTrigger(true);
    probeBody = GetComponent<OrvixEngine::Rigidbody>();
    ScriptNullCheck(probeBody)->set_useGravity(false);
    // A kinematic body is not moved by forces, so the pose written by CopyTargetPose stands.
    probeBody->set_isKinematic(true);
}

void GradingTriggerProxy::CopyTargetPose()
{
    // Without a target the proxy stays at the last pose it copied.
    if (!OrvixEngine::Object::op_Implicit(followTarget))
        return;
    OrvixEngine::Transform* own = get_transform();
    own->set_position(followTarget->get_position());
    own->set_rotation(followTarget->get_rotation());
}

namespace
{
System::Object* VolumeMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(
        ORVIX_STR("Image Effects/Tesvira Color Volume"));
}

System::Object* RequiresBox()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::BoxCollider>());
}

// Must name the same two components that ConfigureProxyBody fetches.
System::Object* RequiresSphereAndBody()
{
    return ScriptNew<OrvixEngine::ComponentRequirementAttribute>(
        ScriptTypeObjectOf<OrvixEngine::SphereCollider>(),
        ScriptTypeObjectOf<OrvixEngine::Rigidbody>());
}

System::Object* HiddenFromMenu()
{
    return ScriptNew<OrvixEngine::ComponentMenuAttribute>(ORVIX_STR(""));
}

ORVIX_SCRIPT_CLASS(GradingVolumeBase, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(volumeLut, enterBlendSeconds, priority, drawGizmo, snapshots);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnDrawGizmos, DrawSelectedGizmo);
}

// Adds no fields of its own; the box requirement and the menu entry sit here and not on the base.
ORVIX_SCRIPT_CLASS(GradingVolume, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<GradingVolumeBase>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresBox);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&VolumeMenu);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnTriggerEnter, OnTriggerExit);
}

ORVIX_SCRIPT_CLASS(GradingTriggerProxy, kGameImage, kImageEffectsNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Attribute<OrvixEngine::ComponentRequirementAttribute>(&RequiresSphereAndBody);
    builder.Attribute<OrvixEngine::ComponentMenuAttribute>(&HiddenFromMenu);
    ORVIX_FIELDS(followTarget, ownerEffect, probeSphere, probeBody);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, LateUpdate, ConfigureProxyBody, CopyTargetPose);
}
} // namespace
} // namespace Kelvandor::ImageEffects
