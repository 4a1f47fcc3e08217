// The layout a hierarchy had when it was built: each object's local
// position, scale and rotation below a root, recorded once and only ever
// appended to, so tweens can bring parts back to where they belong
// (ScriptUtility's tween operations). Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Transform;
}

namespace Kelvandor
{
struct TransformSnapshot : System::Object
{
    OrvixEngine::Transform* target;
    OrvixEngine::Vector3 localPosition;
    OrvixEngine::Vector3 localScale;
    OrvixEngine::Quaternion localRotation;

    void Ctor(OrvixEngine::Transform* recorded);
};

// Whether a record is of the searched transform (engine object equality).
struct SnapshotMatch : System::Object
{
    OrvixEngine::Transform* searched;

    void Ctor(OrvixEngine::Transform* transform) { searched = transform; }
    bool Matches(TransformSnapshot* record);
};

struct SnapshotRegistry : System::Object
{
    static System::Collections::Generic::List<TransformSnapshot*>* snapshots;

    // Every object below the root, each child's descendants before the
    // child; the root itself is not recorded. A second call appends again.
    static void SaveHierarchy(OrvixEngine::Transform* root);
    // The first (oldest) record of the transform, or null.
    static TransformSnapshot* Find(OrvixEngine::Transform* transform);
};
} // namespace Kelvandor
