// The 3D physics module's world: the physics library's foundation, physics
// object, cooking object, the one simulation scene, the cloth scene (made on
// first use) and the default material, created when the engine initialises
// its classes and released at shut-down. Every 3D component reaches them
// here. Main thread.
#pragma once

namespace physx
{
class PxCooking;
class PxMaterial;
class PxPhysics;
class PxScene;
} // namespace physx

class PhysicsManager;

// Null while the physics library did not start.
physx::PxPhysics* GetPxPhysics();
physx::PxScene* GetPxScene();
physx::PxCooking* GetPxCooking();
// The physics object's first material, or null.
physx::PxMaterial* GetDefaultPxMaterial();
// True once foundation and physics object exist.
bool IsPhysXLoaded();

// The post-initialisation callback of class 55: starts the library (reported
// "Couldn't load physics" when it cannot), makes the first scene and
// installs the player-loop hooks and the after-unload entry.
void InitializePhysics();
// The clean-up callback: releases everything in reverse order.
void CleanupPhysics();
// A new scene with the engine's descriptor; adaptive force only when asked.
// The default material is made, or reset to 1/1/0.01 when it exists.
void CreatePhysicsScene(bool adaptiveForce);
// Releases the cloth scene, then the scene.
void ReleasePhysicsScene();
// After a scene unload: a scene without actors is made anew with the
// manager's adaptive-force setting and the manager's settings; one that
// still holds actors is kept.
void ResetPhysicsSceneIfEmpty(PhysicsManager& manager);
// The cloth scene, made on first use with the library's default filter
// shader, no flags and the manager's gravity.
physx::PxScene* GetClothScene();
// Counts the physics objects released so far. Actors and shapes made under
// an older generation were freed with their physics object: their owners
// drop the pointers without releasing them.
unsigned GetPhysicsWorldGeneration();
void AdvancePhysicsWorldGeneration();
// The cloth scene if it exists (no creation).
physx::PxScene* PeekClothScene();
// The cloth scene without cloth goes away (UpdateCloth).
void ReleaseClothScene();
