// A blast prefab's behaviours, acting once when it is instantiated: fragments
// thrown about the centre and flames placed on nearby surfaces, and a push of
// every rigid body in range; and the detonator of a breakable object, set off
// by a hard enough impact. The blast's size is its ParticleEffectScaler's
// effectScale. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Collider;
struct Collision;
struct Rigidbody;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor
{
struct TransformRestorer;

struct BlastDebrisAndFlames : OrvixEngine::MonoBehaviour
{
    ScriptArray<OrvixEngine::Transform*>* fragmentPrefabs;
    OrvixEngine::Transform* flamePrefab;
    std::int32_t fragmentCount;
    std::int32_t flameCount;

    void Ctor() {}
    System::Collections::IEnumerator* Start() { return SpawnRoutine(); }
    System::Collections::IEnumerator* SpawnRoutine();
    void PlaceFlame(OrvixEngine::Transform* parent, OrvixEngine::Vector3 point,
                    OrvixEngine::Vector3 normal);
};

struct BlastSpawnRoutine : ScriptIterator
{
    BlastDebrisAndFlames* owner;
    float scale;
    float radius;
    float probeDistance;

    bool MoveNext_Impl();
    void PlaceOnOverlaps();
};

struct BlastRadialPush : OrvixEngine::MonoBehaviour
{
    float pushStrength;

    void Ctor() { pushStrength = 4.0f; }
    System::Collections::IEnumerator* Start() { return PushRoutine(); }
    System::Collections::IEnumerator* PushRoutine();
};

struct BlastPushRoutine : ScriptIterator
{
    BlastRadialPush* owner;

    bool MoveNext_Impl();
};

struct ImpactDetonator : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Transform* blastPrefab;
    float triggerImpactSpeed;
    bool restoreAfterBlast;
    float restoreDelay;
    bool detonated;
    TransformRestorer* restorer;

    void Ctor()
    {
        triggerImpactSpeed = 10.0f;
        restoreAfterBlast = true;
        restoreDelay = 10.0f;
    }
    void Awake() { FindRestorer(); }
    void FindRestorer();
    System::Collections::IEnumerator* OnCollisionEnter(OrvixEngine::Collision* collision);
    // Reached by the restored message.
    void Rearm() { detonated = false; }
};

struct ImpactDetonatorRoutine : ScriptIterator
{
    ImpactDetonator* owner;
    OrvixEngine::Collision* collision;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
