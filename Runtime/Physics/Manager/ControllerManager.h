// The one character-controller manager of the physics scene: made at physics
// start-up once the scene exists, made anew with every new scene, released at
// shut-down. Controllers made by an older manager were released with it:
// their owners compare the generation and drop the pointers. Main thread.
#pragma once

namespace physx
{
class PxControllerManager;
} // namespace physx

// Null while there is no scene (or the library did not start).
physx::PxControllerManager* GetControllerManager();
// Counts the managers released so far.
unsigned GetControllerManagerGeneration();
void CreateControllerManager();
void ReleaseControllerManager();
// Releases the old manager and makes one for the current scene; nothing
// when there was none.
void RecreateControllerManager();
