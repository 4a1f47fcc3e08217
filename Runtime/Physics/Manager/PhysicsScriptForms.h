// The script forms of the physics records: the managed Collision a script's
// collision handler receives, and the managed RaycastHit array of a
// multi-hit query. Main thread, scripting started.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct PhysicsCollisionRecord;
struct RaycastHit;

// The managed Collision for the record's receiver side: the other side's body
// and collider, the relative velocity and normals turned towards the
// receiver. Null, reported, when the script classes are missing.
ScriptingObjectPtr ConvertCollisionToScript(const PhysicsCollisionRecord& record);

// A managed array of RaycastHit values (48 bytes each), the records copied
// byte for byte with each collider replaced by its managed wrapper. Null,
// reported, when the script class is missing or of another size.
ScriptingArrayPtr RaycastHitsToScriptArray(const dynamic_array<RaycastHit>& hits);
