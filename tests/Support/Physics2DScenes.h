// Small 2D scenes built in code, shared by the 2D physics tests and the 2D
// query benchmark: a fresh object model with the 2D module, its settings
// and world, and unit boxes placed where the checks need them. Main thread.
#pragma once

#include "Runtime/Base/Math/Vector3f.h"

class BoxCollider2D;
class Physics2DSettings;

namespace Physics2DScenes
{
enum class Body2D
{
    kNone,
    kDynamic,
    kKinematic,
};

// The object model, the 2D module and default settings (with the world).
Physics2DSettings& StartPhysics2DScene();
void StopPhysics2DScene();

// A GameObject at the position with a unit box collider and, when asked, a
// 2D rigid body.
BoxCollider2D& MakeBox2D(const char* name, const Vector3f& position, Body2D body = Body2D::kNone,
                         bool trigger = false);
} // namespace Physics2DScenes
