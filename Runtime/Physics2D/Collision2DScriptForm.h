// The script form of a reported 2D contact: a new object of the scripting
// API's Collision2D class as the receiving side sees the pair. Main thread,
// scripting runtime started.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct Collision2DRecord;

// The other side's rigid body and collider wrappers, one contact point per
// manifold point (point, normal, this collider, other collider), the
// relative velocity and the enabled flag; velocity and normals are turned
// for A's side. Null, reported, when the Collision2D or ContactPoint2D
// class is missing or not laid out that way.
ScriptingObjectPtr CreateCollision2DObject(const Collision2DRecord& record);
