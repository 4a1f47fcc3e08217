/*
 * Records an object's world pose and the transforms under it, and puts the object back after a
 * wait. RecordRestPose must run first, since the coroutine started by RestoreAfter compares
 * against its list and reads its pose when the wait ends. Children present from the start are
 * neither moved on their own nor reattached if they were lost.
 */
#include "Scripts/Game/Utility/Routes/TransformRestorer.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/YieldInstructions.h"

namespace Kelvandor
{
using OrvixEngine::Transform;
using TransformList = System::Collections::Generic::List<Transform*>;

void TransformRestorer::RecordRestPose()
{
    startHierarchy = ScriptNew<TransformList>();
    // The search includes the object itself, so its own transform is in the list and is not
    // detached by a restore.
    ScriptArray<Transform*>* current = GetComponentsInChildren<Transform>();
    for (std::int32_t i = 0; i < current->Length(); ++i)
        startHierarchy->Add(current->AtUnchecked(i));
    restPosition = get_transform()->get_position();
    restRotation = get_transform()->get_rotation();
    body = GetComponent<OrvixEngine::Rigidbody>();
}

void TransformRestorer::RestoreAfter(float delay)
{
    StartCoroutine_Auto(RestoreRoutine(delay));
}

System::Collections::IEnumerator* TransformRestorer::RestoreRoutine(float delay)
{
    auto* routine = ScriptNew<TransformRestoreRoutine>();
    // Owner and delay are kept as fields because locals do not survive from one MoveNext call to
    // the next.
    routine->owner = this;
    routine->delay = delay;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool TransformRestoreRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(ScriptNew<OrvixEngine::WaitForSeconds>(delay));
    {
        // A snapshot taken after the wait, so detaching transforms does not disturb the loop.
        // Added descendants are detached one by one: an added object with an added child ends up
        // as two separate roots.
        ScriptArray<Transform*>* current = owner->GetComponentsInChildren<Transform>();
        for (std::int32_t i = 0; i < current->Length(); ++i)
        {
            Transform* transform = current->AtUnchecked(i);
            if (!ScriptNullCheck(owner->startHierarchy)->Contains(transform))
                ScriptNullCheck(transform)->set_parent(nullptr);
        }
        // Moved after the detaching, otherwise the added objects would be carried along to the
        // rest pose.
        Transform* own = owner->get_transform();
        own->set_position(owner->restPosition);
        own->set_rotation(owner->restRotation);
        // Without this the body would carry on from the rest pose with its old motion. An object
        // without a body skips it.
        if (OrvixEngine::Object::op_Implicit(owner->body))
        {
            owner->body->set_velocity(OrvixEngine::Vector3{});
            owner->body->set_angularVelocity(OrvixEngine::Vector3{});
        }
        // Sent last, so receivers find the pose restored and the body at rest.
        owner->SendMessage(UtilityNames::RearmMessage());
    }
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(TransformRestorer, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_PRIVATE_FIELDS(restPosition, restRotation, startHierarchy, body);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, RecordRestPose, RestoreAfter, RestoreRoutine);
}
// Registered under a nested script name, although the C++ type stands on its own.
ORVIX_SCRIPT_CLASS_NAMED(TransformRestoreRoutine, kGameImage, kGameNamespace,
                         "TransformRestorer/RestoreRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, delay);
    builder.Override<&TransformRestoreRoutine::MoveNext_Impl>("MoveNext");
}
} // namespace
} // namespace Kelvandor
