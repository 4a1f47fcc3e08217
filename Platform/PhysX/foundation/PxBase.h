// What every object the physics object makes has in common: actors, shapes,
// materials, height fields, triangle and convex meshes, joints and cloth
// fabrics can be released without knowing their kind.
#pragma once

namespace physx
{
class PxBase
{
public:
    // The object's own release, as its kind documents it.
    virtual void release() = 0;

protected:
    virtual ~PxBase() {}
};
} // namespace physx
