// Puts a knocked-about object back into the pose it had at start after a
// delay: descendants added since are left in the world at the root, the body
// stops, and the restored message tells the object's other behaviours.
// Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Rigidbody;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor
{
struct TransformRestorer : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Vector3 restPosition;
    OrvixEngine::Quaternion restRotation;
    System::Collections::Generic::List<OrvixEngine::Transform*>* startHierarchy;
    OrvixEngine::Rigidbody* body;

    void Ctor() {}
    void Awake() { RecordRestPose(); }
    void RecordRestPose();
    // Each call starts a restore of its own.
    void RestoreAfter(float delay);
    System::Collections::IEnumerator* RestoreRoutine(float delay);
};

struct TransformRestoreRoutine : ScriptIterator
{
    TransformRestorer* owner;
    float delay;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
