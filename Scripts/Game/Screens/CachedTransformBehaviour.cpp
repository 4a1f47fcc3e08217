/*
 * Fetches a behaviour's rigid body, collider and transform on first use and passes position,
 * rotation, scale and parent calls on to the kept transform. The accessors below go through
 * get_cachedTransform, so they share its lookup and whatever transform was set there.
 */
#include "Scripts/Game/Screens/CachedTransformBehaviour.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Rigidbody.h"
#include "Scripts/OrvixEngine/Transform.h"

namespace Kelvandor
{
using OrvixEngine::Object;
using OrvixEngine::Quaternion;
using OrvixEngine::Transform;
using OrvixEngine::Vector3;

// The engine's own null test is used because a destroyed component leaves a non-null pointer
// behind. If the object has no rigid body, the lookup is repeated on each call.
OrvixEngine::Rigidbody* CachedTransformBehaviour::get_cachedRigidbody()
{
    if (!Object::op_Implicit(cachedRigidbody))
        cachedRigidbody = GetComponent<OrvixEngine::Rigidbody>();
    return cachedRigidbody;
}

// Same scheme as the rigid body: a missing collider is searched for again each time.
OrvixEngine::Collider* CachedTransformBehaviour::get_cachedCollider()
{
    if (!Object::op_Implicit(cachedCollider))
        cachedCollider = GetComponent<OrvixEngine::Collider>();
    return cachedCollider;
}

Transform* CachedTransformBehaviour::get_cachedTransform()
{
    if (!Object::op_Implicit(cachedTransform))
        cachedTransform = get_transform();
    return cachedTransform;
}

// Redirects the position, rotation, scale and parent accessors to the given transform. Setting
// null makes the next get_cachedTransform fall back to the behaviour's own.
void CachedTransformBehaviour::set_cachedTransform(Transform* value)
{
    cachedTransform = value;
}

Transform* CachedTransformBehaviour::get_parent()
{
    return get_cachedTransform()->get_parent();
}
void CachedTransformBehaviour::set_parent(Transform* value)
{
    get_cachedTransform()->set_parent(value);
}
Vector3 CachedTransformBehaviour::get_localPosition()
{
    return get_cachedTransform()->get_localPosition();
}
// Relative to the parent, whereas set_position below works in world space.
void CachedTransformBehaviour::set_localPosition(Vector3 value)
{
    get_cachedTransform()->set_localPosition(value);
}
Vector3 CachedTransformBehaviour::get_position()
{
    return get_cachedTransform()->get_position();
}
void CachedTransformBehaviour::set_position(Vector3 value)
{
    get_cachedTransform()->set_position(value);
}
Quaternion CachedTransformBehaviour::get_rotation()
{
    return get_cachedTransform()->get_rotation();
}
void CachedTransformBehaviour::set_rotation(Quaternion value)
{
    get_cachedTransform()->set_rotation(value);
}
Vector3 CachedTransformBehaviour::get_localScale()
{
    return get_cachedTransform()->get_localScale();
}
void CachedTransformBehaviour::set_localScale(Vector3 value)
{
    get_cachedTransform()->set_localScale(value);
}

namespace
{
ORVIX_SCRIPT_CLASS(CachedTransformBehaviour, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(cachedRigidbody, cachedCollider, cachedTransform);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(get_cachedRigidbody, get_cachedCollider, get_cachedTransform, set_cachedTransform,
                  get_parent, set_parent, get_localPosition, set_localPosition, get_position,
                  set_position, get_rotation, set_rotation, get_localScale, set_localScale);
}
} // namespace
} // namespace Kelvandor
