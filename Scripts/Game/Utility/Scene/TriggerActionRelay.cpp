/*
 * Counts down calls to FireTrigger and then applies the configured action. A call that passes the
 * countdown works out its target afresh, as a game object, perhaps with a behaviour on it, and an
 * action whose kind of target is absent does nothing. OnTriggerEnter takes the same path as a call
 * from another script.
 */
#include "Scripts/Game/Utility/Scene/TriggerActionRelay.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::GameObject;
using OrvixEngine::Object;

void TriggerActionRelay::FireTrigger()
{
    // With triggersLeft at 3 and repeatEveryTime off, the first two calls return, the third
    // reaches 0 and acts, and the next ones see -1 and below and return again. With
    // repeatEveryTime on, the count holds nothing back.
    --triggersLeft;
    if (triggersLeft != 0 && !repeatEveryTime)
        return;
    // A plain reference test: a destroyed subject still referenced is the target.
    Object* target = subject != nullptr ? subject : get_gameObject();
    auto* targetBehaviour = ScriptAs<OrvixEngine::Behaviour>(target);
    // A subject that is neither a GameObject nor a Behaviour leaves both pointers null, so no case
    // acts on it.
    GameObject* targetObject =
        target != nullptr && target->GetClass() == ScriptClassOf<GameObject>()
            ? static_cast<GameObject*>(target)
            : nullptr;
    if (Object::op_Inequality(targetBehaviour, nullptr))
        targetObject = targetBehaviour->get_gameObject();
    const bool hasObject = Object::op_Inequality(targetObject, nullptr);
    switch (action)
    {
    case TriggerAction::Relay:
        if (hasObject)
            targetObject->BroadcastMessage(UtilityNames::RelayTriggerMessage(), nullptr,
                                           OrvixEngine::SendMessageOptions::RequireReceiver);
        break;
    case TriggerAction::Swap:
        if (Object::op_Inequality(replacement, nullptr) && hasObject)
        {
            // The place is read from the old object before its destruction is requested; the copy
            // is given its position and rotation, but not its scale or parent.
            OrvixEngine::Transform* place = targetObject->get_transform();
            Object::Instantiate(replacement, place->get_position(), place->get_rotation());
            Object::DestroyObject(targetObject);
        }
        break;
    case TriggerAction::Show:
        if (hasObject)
            targetObject->SetActive(true);
        break;
    case TriggerAction::Enable:
        // Without a subject the target is this component's game object, which is no Behaviour, so
        // Enable then does nothing.
        if (Object::op_Inequality(targetBehaviour, nullptr))
            targetBehaviour->set_enabled(true);
        break;
    case TriggerAction::Animate:
        // A missing target is passed over, but a target without an Animation component raises.
        if (hasObject)
            ScriptNullCheck(targetObject->GetComponent<OrvixEngine::Animation>())
                ->PlayDefaultAnimation(OrvixEngine::PlayMode::StopSameLayer);
        break;
    case TriggerAction::Hide:
        if (hasObject)
            targetObject->SetActive(false);
        break;
    }
}

namespace
{
ORVIX_SCRIPT_CLASS(TriggerAction, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Relay, Swap, Show, Enable, Animate, Hide);
}
ORVIX_SCRIPT_CLASS(TriggerActionRelay, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(action, subject, replacement, triggersLeft, repeatEveryTime);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(FireTrigger, OnTriggerEnter);
}
} // namespace
} // namespace Kelvandor
