// Cloning: a new, independent copy of an object. A GameObject, or a
// component on one, is copied with its whole Transform subtree; any other
// object alone. References between copied objects are redirected to the
// copies, references to anything else are kept. The copy is named with
// "(Clone)" and receives its after-load notifications with hide flags 0.
// Main thread; the copies are created under the registry lock.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"

class Object;
struct Quaternionf;
struct Vector3f;

// The clones of one instantiation whose awake notifications are still to
// come (AwakeClonedObjects), by instance ID.
struct ClonedObjectList
{
    dynamic_array<InstanceID> clones{kMemTempAlloc};
};

// The clone of the source (of the component, when the source is one), or
// null. Body of the script API's plain clone.
Object* CloneObject(Object& source);
// The same, with the clone's root Transform placed at the world position
// and rotation before the notifications.
Object* InstantiateWithPose(Object& source, const Vector3f& position, const Quaternionf& rotation);
// The same, but the clones are only named and placed: their notifications
// wait in `clones` for AwakeClonedObjects, so a caller can set them up
// first. The clone, or null.
Object* InstantiateObjectDeferredAwake(Object& source, const Vector3f& position,
                                       const Quaternionf& rotation, ClonedObjectList& clones);
// The notifications of the listed clones that still exist; empties the list.
void AwakeClonedObjects(ClonedObjectList& clones);
