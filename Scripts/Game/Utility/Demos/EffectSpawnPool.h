// A scene-wide pool of effect copies made in advance and handed out in
// strict rotation through static calls, so effects show without creating
// objects during play. Copies never destroy themselves: their auto-destructs
// only deactivate and their light faders keep the object. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace Kelvandor
{
struct EffectSpawnPool : OrvixEngine::MonoBehaviour
{
    using CopyList = System::Collections::Generic::List<OrvixEngine::GameObject*>;

    // The current pool; the newest to wake up.
    static inline EffectSpawnPool* activePool;

    ScriptArray<OrvixEngine::GameObject*>* prefabs;
    ScriptArray<std::int32_t>* preloadCounts;
    bool hidePooledInstances;
    bool isReady;
    System::Collections::Generic::Dictionary<std::int32_t, CopyList*>* pools;
    System::Collections::Generic::Dictionary<std::int32_t, std::int32_t>* nextIndex;

    void Ctor();
    void Awake();
    void Start();

    static OrvixEngine::GameObject* Spawn(OrvixEngine::GameObject* prefab, bool activate);
    static void Preload(OrvixEngine::GameObject* prefab, std::int32_t count);
    static void UnloadPrefab(OrvixEngine::GameObject* prefab);
    static bool IsReady();
};
} // namespace Kelvandor
