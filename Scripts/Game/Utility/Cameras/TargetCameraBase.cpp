/*
 * Finds the target and its rigid body, and steps the concrete rig from one chosen update entry.
 * Start does the first search, and RunUpdateEntry repeats it while the target is missing or
 * inactive. For pivot rigs, FindRigParts derives the pivot from the camera's place in the
 * hierarchy.
 */
#include "Scripts/Game/Utility/Cameras/TargetCameraBase.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Object;

void TargetCameraBase::Start_Impl()
{
    if (autoFindPlayer)
        FindPlayerTarget();
    // Without a target there is nothing to read a body from, so trackedBody keeps its value.
    if (Object::op_Equality(trackedTarget, nullptr))
        return;
    trackedBody = trackedTarget->GetComponent<OrvixEngine::Rigidbody>();
}

void TargetCameraBase::FindPlayerTarget()
{
    OrvixEngine::GameObject* found =
        OrvixEngine::GameObject::FindGameObjectWithTag(UtilityNames::PlayerTag());
    // When no object carries the tag, the current target stays as it is.
    if (Object::op_Implicit(found))
        SetTarget(found->get_transform());
}

void TargetCameraBase::RunUpdateEntry(CameraUpdateEntry entry)
{
    // The null test comes first because the activity test goes through the target. This search
    // runs for whichever entry is called, even one that does not step the rig.
    if (autoFindPlayer && (Object::op_Equality(trackedTarget, nullptr) ||
                           !trackedTarget->get_gameObject()->get_activeSelf()))
        FindPlayerTarget();
    if (updateEntry == entry)
        TrackTarget(OrvixEngine::Time::get_deltaTime());
}

void PivotRigBase::FindRigParts()
{
    auto* camera = GetComponentInChildren<OrvixEngine::Camera>();
    OrvixEngine::Transform* found = ScriptNullCheck(camera)->get_transform();
    cameraTransform = found;
    // The pivot is the camera's direct parent, so an extra transform between the two would become
    // the pivot.
    pivotTransform = found->get_parentInternal();
}

namespace
{
using OrvixEngine::MonoBehaviour;

ORVIX_SCRIPT_CLASS(CameraUpdateEntry, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(FixedStep, LateFrame, Manual);
}
ORVIX_SCRIPT_CLASS(TargetCameraBase, kGameImage, kGameNamespace)
{
    builder.Parent<MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_FIELDS(trackedTarget, autoFindPlayer, updateEntry);
    ORVIX_PRIVATE_FIELDS(trackedBody);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(Start);
    ORVIX_ABSTRACTS(TrackTarget);
    ORVIX_VIRTUALS(SetTarget);
    ORVIX_METHODS(GetTarget, FindPlayerTarget, UpdateEntry0, UpdateEntry1, UpdateEntry2,
                  FixedUpdate, LateUpdate, RunUpdateEntry);
}
ORVIX_SCRIPT_CLASS(PivotRigBase, kGameImage, kGameNamespace)
{
    builder.Parent<TargetCameraBase>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_PRIVATE_FIELDS(cameraTransform, pivotTransform);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, FindRigParts);
}
} // namespace
} // namespace Kelvandor
