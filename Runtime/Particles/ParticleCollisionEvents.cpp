/*
 * Reads the last completed frame's collision records, either to send messages to both game objects
 * of a collision or to copy events out for one game object. Both paths resolve a record's target
 * ID to a component and then to its game object at the time of the call, so a target that has gone
 * since the collision is passed over. Both also rely on records with one target lying side by
 * side.
 */
#include "Runtime/Particles/ParticleCollisionEvents.h"

#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/GameObject/MessageData.h"

namespace
{
Orvix::GameObject* FindCollisionTargetGameObject(std::int32_t targetInstanceID)
{
    Object* target = DereferencePPtr(targetInstanceID);
    // The class check must precede the cast below, as the ID may name an object that is no
    // component.
    if (target == nullptr || !target->IsDerivedFrom(Orvix::Component::kClassID))
        return nullptr;
    return static_cast<Orvix::Component*>(target)->GetGameObjectPtr();
}
} // namespace

void CollisionEventBuffers::DeliverMessages(Orvix::GameObject& systemGameObject) const
{
    const dynamic_array<CollisionEventRecord>& previous = GetPrevious();
    const InstanceID systemID = systemGameObject.GetInstanceID();
    // Comparing with the last delivered target is enough to send once per run: targets 5, 5, 8
    // give two deliveries. Starting at 0 also skips leading records whose target is 0.
    std::int32_t lastDelivered = 0;
    for (std::size_t i = 0; i < previous.size(); ++i)
    {
        const std::int32_t target = previous[i].targetInstanceID;
        if (target == lastDelivered)
            continue;
        Orvix::GameObject* other = FindCollisionTargetGameObject(target);
        if (other == nullptr)
            continue;
        // Taken before the first message, because other may dangle once a handler has run.
        const InstanceID otherID = other->GetInstanceID();
        MessageData toSystem = MessageData::FromObject(other, Orvix::GameObject::kClassID);
        systemGameObject.DeliverMessage(kMessageOnParticleCollision, toSystem);
        // A handler may destroy either game object: look both up again.
        other = static_cast<Orvix::GameObject*>(FindObjectInInstanceIDMap(otherID));
        Object* self = FindObjectInInstanceIDMap(systemID);
        if (other != nullptr && self != nullptr)
        {
            MessageData toTarget = MessageData::FromObject(self, Orvix::GameObject::kClassID);
            other->DeliverMessage(kMessageOnParticleCollision, toTarget);
        }
        lastDelivered = target;
        // Compares addresses without touching the object, which a handler may have destroyed. The
        // loop must end then, as the next round would send a message through systemGameObject.
        if (FindObjectInInstanceIDMap(systemID) != &systemGameObject)
            return;
    }
}

std::size_t CollisionEventBuffers::GetEvents(std::int32_t gameObjectInstanceID, ParticleCollisionEvent* out,
                                             std::size_t capacity) const
{
    const dynamic_array<CollisionEventRecord>& previous = GetPrevious();
    std::size_t written = 0;
    // Events are sorted by target, not by game object: a game object with two
    // colliders and no body has two runs, not necessarily adjacent.
    std::int32_t lastTarget = 0;
    bool lastMatches = false;
    for (std::size_t i = 0; i < previous.size() && written < capacity; ++i)
    {
        const CollisionEventRecord& record = previous[i];
        // The test for i == 0 forces a lookup even if the first target is 0, the starting value of
        // lastTarget. The rest of a run reuses the answer.
        if (i == 0 || record.targetInstanceID != lastTarget)
        {
            lastTarget = record.targetInstanceID;
            const Orvix::GameObject* gameObject = FindCollisionTargetGameObject(lastTarget);
            lastMatches = gameObject != nullptr && gameObject->GetInstanceID() == gameObjectInstanceID;
        }
        if (!lastMatches)
            continue;
        ParticleCollisionEvent& event = out[written++];
        event.intersection = record.intersection;
        event.normal = record.normal;
        event.velocity = record.velocity;
        event.colliderInstanceID = record.colliderInstanceID;
    }
    // A result equal to capacity does not tell whether more events matched, as the loop stops once
    // out is full.
    return written;
}
