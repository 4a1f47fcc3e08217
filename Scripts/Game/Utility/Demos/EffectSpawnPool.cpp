/*
 * Keeps inactive copies of effect prefabs ready and hands them out in turn, so spawning creates
 * nothing new. Awake makes the component the active pool, and Preload, Spawn, UnloadPrefab and
 * IsReady work on that pool. Two dictionaries keyed by the prefab's instance id hold the copies
 * and the next index to hand out. Both must have the same keys, so entries are added and removed
 * in pairs. A prefab has to be preloaded before it can be spawned.
 */
#include "Scripts/Game/Utility/Demos/EffectSpawnPool.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Demos/EffectLifetime.h"
#include "Scripts/OrvixEngine/Debug.h"

namespace Kelvandor
{
using OrvixEngine::GameObject;

namespace
{
constexpr const char* kSecondPool =
    "Another effect spawn pool is already active; the newest one takes over.";
constexpr const char* kSpawnUnknown = "The effect spawn pool has no copies of ";
constexpr const char* kUnloadUnknown = "The effect spawn pool cannot unload ";
constexpr const char* kMiddle = " (instance ";
constexpr const char* kClosing = "): it was never preloaded.";
} // namespace

void EffectSpawnPool::Ctor()
{
    // Empty arrays let Start run through without preloading when nothing has been set up.
    prefabs = ScriptArrayNew<GameObject*>(0);
    preloadCounts = ScriptArrayNew<std::int32_t>(0);
    pools = ScriptNew<System::Collections::Generic::Dictionary<std::int32_t, CopyList*>>();
    nextIndex = ScriptNew<System::Collections::Generic::Dictionary<std::int32_t, std::int32_t>>();
}

void EffectSpawnPool::Awake()
{
    // A destroyed pool counts as none.
    if (OrvixEngine::Object::op_Inequality(activePool, nullptr))
        OrvixEngine::Debug::LogWarning(ScriptStringNew(kSecondPool));
    // Set in Awake so that it is in place when Start calls Preload, which looks the pool up here.
    activePool = this;
}

void EffectSpawnPool::Start()
{
    isReady = false;
    // The two arrays run in parallel: prefabs[i] gets preloadCounts[i] copies, so there must be a
    // count for each prefab.
    for (std::int32_t i = 0; i < ScriptNullCheck(prefabs)->Length(); ++i)
        Preload(prefabs->At(i), ScriptNullCheck(preloadCounts)->At(i));
    isReady = true;
}

void EffectSpawnPool::Preload(GameObject* prefab, std::int32_t count)
{
    EffectSpawnPool* pool = ScriptNullCheck(activePool);
    const std::int32_t id = ScriptNullCheck(prefab)->GetInstanceID();
    // Preloading a prefab again adds to its list: 2 copies and then 3 more make 5, and the
    // rotation goes on from where it was.
    if (!pool->pools->ContainsKey(id))
    {
        pool->pools->Add(id, ScriptNew<CopyList>());
        pool->nextIndex->Add(id, 0);
    }
    CopyList* copies = pool->pools->get_Item(id);
    for (std::int32_t n = 0; n < count; ++n)
    {
        GameObject* copy = OrvixEngine::Object::Instantiate<GameObject>(prefab);
        copy->SetActive(false);
        // The copy is inactive by now, so the search is told to include inactive objects. Pooled
        // effects must switch themselves off when finished; if they destroyed themselves, the list
        // would keep dead entries.
        ScriptArray<ParticleAutoDestruct*>* destructs =
            copy->GetComponentsInChildren<ParticleAutoDestruct>(true);
        for (std::int32_t i = 0; i < destructs->Length(); ++i)
            destructs->At(i)->deactivateOnly = true;
        ScriptArray<EffectLightFader*>* faders =
            copy->GetComponentsInChildren<EffectLightFader>(true);
        for (std::int32_t i = 0; i < faders->Length(); ++i)
            faders->At(i)->destroyWhenDone = false;
        copies->Add(copy);
        if (pool->hidePooledInstances)
            copy->set_hideFlags(static_cast<OrvixEngine::HideFlags>(1));
    }
}

GameObject* EffectSpawnPool::Spawn(GameObject* prefab, bool activate)
{
    EffectSpawnPool* pool = ScriptNullCheck(activePool);
    const std::int32_t id = ScriptNullCheck(prefab)->GetInstanceID();
    if (!pool->nextIndex->ContainsKey(id))
    {
        // Covers prefabs that were unloaded as well as those never preloaded. The caller must be
        // ready for null.
        OrvixEngine::Debug::LogError(
            System::String::Concat(kSpawnUnknown, prefab->get_name(), kMiddle, id, kClosing));
        return nullptr;
    }
    // Strict rotation: a copy still in use is handed out again.
    CopyList* copies = pool->pools->get_Item(id);
    const std::int32_t index = pool->nextIndex->get_Item(id);
    // The index moves on before the copy is returned. With 3 copies, calls hand out 0, 1, 2 and
    // then 0 again.
    pool->nextIndex->set_Item(id, index + 1 >= copies->get_Count() ? 0 : index + 1);
    GameObject* copy = copies->get_Item(index);
    // Without activate the caller gets the copy as it stands and has to switch it on itself.
    if (activate)
        copy->SetActive(true);
    return copy;
}

void EffectSpawnPool::UnloadPrefab(GameObject* prefab)
{
    EffectSpawnPool* pool = ScriptNullCheck(activePool);
    const std::int32_t id = ScriptNullCheck(prefab)->GetInstanceID();
    if (!pool->pools->ContainsKey(id))
    {
        OrvixEngine::Debug::LogWarning(
            System::String::Concat(kUnloadUnknown, prefab->get_name(), kMiddle, id, kClosing));
        return;
    }
    CopyList* copies = pool->pools->get_Item(id);
    // Destroys the copies still in use in the scene too, not just the idle ones.
    for (std::int32_t n = copies->get_Count() - 1; n >= 0; --n)
    {
        GameObject* copy = copies->get_Item(n);
        copies->RemoveAt(n);
        OrvixEngine::Object::Destroy(copy);
    }
    // Both entries go together; Spawn checks nextIndex alone and then reads pools with the same
    // id.
    pool->pools->Remove(id);
    pool->nextIndex->Remove(id);
}

bool EffectSpawnPool::IsReady()
{
    return ScriptNullCheck(activePool)->isReady;
}

namespace
{
ORVIX_SCRIPT_CLASS(EffectSpawnPool, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(prefabs, preloadCounts, hidePooledInstances);
    ORVIX_PRIVATE_FIELDS(isReady, pools, nextIndex);
    ORVIX_STATIC_FIELDS(activePool);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start, Spawn, Preload, UnloadPrefab, IsReady);
}
} // namespace
} // namespace Kelvandor
