// Registry internals shared by the files of this library (and its tests):
// the lifetime of the instance-ID map and the class registry, which the
// registrar's start-up and shut-down callbacks drive, and the unlocked ID
// allocation of creation mode 2.
#pragma once

class Object;

// Both create (or destroy) the instance-ID map, the class registry and the
// run-time ID counter (-10 again). Idempotent.
void CreateObjectRegistry();
void DestroyObjectRegistry();

void CreateClassRegistry();
void DestroyClassRegistry();

// The caller holds the registry lock: the counter drops by 2, the object gets
// the new ID and its class ID, and is entered in the map.
void AllocateRuntimeInstanceIDLockHeld(Object& object);
