// Start and end of the extensions (PxRigidBodyExt and the rest of the
// extensions folder).
#pragma once

namespace physx
{
class PxPhysics;
}

// The extensions keep no state here: this checks that physics is the live
// physics object (false with an invalid-parameter report otherwise).
bool PxInitExtensions(physx::PxPhysics& physics);
void PxCloseExtensions();
