// The script form of a collision record: what a script's collision handler
// receives for the record's receiving side. Main thread, scripting started.
#pragma once

#include "Runtime/Mono/ScriptingTypes.h"

struct PhysicsCollisionRecord;

// The managed Collision for the record's receiver side: the other side's body
// and collider, the relative velocity and normals turned towards the
// receiver. Null, reported, when the script classes are missing.
ScriptingObjectPtr ConvertCollisionToScript(const PhysicsCollisionRecord& record);
