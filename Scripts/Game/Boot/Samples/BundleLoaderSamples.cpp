/*
 * Three sample behaviours load an asset or a scene from a bundle and then give the bundle back.
 * Their Start methods only build an iterator; the work is done in steps by AssetSampleRoutine, or
 * by SceneSampleRoutine, which both scene samples share. Each sequence runs Initialize first, then
 * the load, then the unload. The helpers read BundleManager's shared tables to decide whether
 * there is a bundle to wait for, report on or unload.
 */
#include "Scripts/Game/Boot/Samples/BundleLoaderSamples.h"

#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/Samples/SampleNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/IMGUI/GUILayout.h"

#include <string_view>

namespace Kelvandor
{
using OrvixEngine::Debug;
using System::String;

// The asset sample gives back the bundle it loaded only while these agree.
static_assert(std::string_view(SampleBundleName) == std::string_view(SampleLoadBundleName));

namespace
{
// Loaded and not given back yet.
bool IsSampleBundleLoaded(String* bundle)
{
    // The table itself may not exist yet, which counts as not loaded. A null name is turned away
    // first, since a dictionary lookup does not accept a null key.
    return bundle != nullptr && BundleManager::loadedBundles.Get() != nullptr &&
           BundleManager::loadedBundles->ContainsKey(bundle);
}
bool IsSampleBundleDownloading(String* bundle)
{
    // No table means no download, so the wait in AssetSampleRoutine ends at once instead of
    // looping.
    return BundleManager::downloads.Get() != nullptr &&
           BundleManager::downloads->ContainsKey(bundle);
}

// The fetch operation is done before its download ends, so nothing of the
// bundle layer has said why the bundle is missing: its error, once.
void ReportFailedSampleBundle(String* bundle, OrvixEngine::Object* context)
{
    String* error = nullptr;
    // TryGetValue fills in error only when one is recorded for this bundle; otherwise nothing is
    // logged.
    if (BundleManager::downloadErrors.Get() == nullptr ||
        !BundleManager::downloadErrors->TryGetValue(bundle, error))
        return;
    Debug::LogError(error, context);
}
} // namespace

void AssetsLoaderSample::Ctor()
{
    bundleName = ScriptStringNew(SampleBundleName);
    assetName = ScriptStringNew(SampleAssetName);
}

// The engine runs the returned iterator as a coroutine; creating it loads nothing, as the first
// step happens in the first MoveNext.
System::Collections::IEnumerator* AssetsLoaderSample::Start()
{
    auto* routine = ScriptNew<AssetSampleRoutine>();
    routine->owner = this;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

// Each call goes on after the yield where the last one stopped. What has to outlast a yield is
// therefore kept in a field, such as owner, or made again, as the bundle name is.
bool AssetSampleRoutine::MoveNext_Impl()
{
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(owner->StartCoroutine(owner->Initialize()));
    ORVIX_YIELD(
        owner->StartCoroutine(owner->LoadBundle(ScriptStringNew(SampleLoadBundleName), false)));
    // The fetch only starts the download: the sample waits for its end, so
    // the bundle it gives back is the one it loaded.
    while (IsSampleBundleDownloading(ScriptStringNew(SampleLoadBundleName)))
        ORVIX_YIELD(nullptr);
    if (!IsSampleBundleLoaded(ScriptStringNew(SampleLoadBundleName)))
    {
        ReportFailedSampleBundle(ScriptStringNew(SampleLoadBundleName), owner);
        // Ends the iterator early by hand: the state is set to finished, the current value
        // dropped, and false tells the coroutine that no step follows. The unload at the end is
        // skipped, since there is no loaded bundle to give back.
        m_State = -1;
        ClearCurrent();
        return false;
    }
    {
        // Nothing here loads the asset: the fetch finds it only when another
        // behaviour did.
        auto* asset = BundleManager::GetAsset<OrvixEngine::Object>(
            ScriptStringNew(SampleLoadBundleName), ScriptStringNew(SampleLoadAssetName));
        Debug::Log(String::Concat(SampleAssetLog, asset), owner);
    }
    // Comes after the asset was fetched and logged, because the fetch needs the bundle still
    // loaded.
    BundleManager::UnloadBundle(owner->bundleName);
    ORVIX_ITERATOR_END
}

void SceneLoaderSample::Ctor()
{
    sceneBundleName = ScriptStringNew(SampleSceneBundleName);
    sceneName = ScriptStringNew(SampleSceneName);
    isAdditive = true;
}

System::Collections::IEnumerator* SceneLoaderSample::Start()
{
    return SceneSampleRoutine::Make(this, sceneBundleName, sceneName, isAdditive);
}

void VariantSceneLoaderSample::Ctor()
{
    sceneBundleName = ScriptStringNew(SampleVariantBundleName);
    sceneName = ScriptStringNew(SampleVariantSceneName);
}

System::Collections::IEnumerator* VariantSceneLoaderSample::Start()
{
    // This sample has no isAdditive field; here and in OnGUI the scene is always asked for as
    // additive.
    return SceneSampleRoutine::Make(this, sceneBundleName, sceneName, true);
}

void VariantSceneLoaderSample::OnGUI()
{
    // Both are drawn whatever the first returns.
    const bool first =
        OrvixEngine::GUILayout::Button(ScriptStringNew(SampleVariantButtonA), nullptr);
    const bool second =
        OrvixEngine::GUILayout::Button(ScriptStringNew(SampleVariantButtonB), nullptr);
    // A click on either button starts another sequence for the same bundle and scene, without
    // waiting for an earlier one. Several can overlap, which is why SceneSampleRoutine looks at
    // the bundle again before it unloads.
    if (first || second)
        StartCoroutine(SceneSampleRoutine::Make(this, sceneBundleName, sceneName, true));
}

// Copies the names and the flag into the routine, so changing the sample's fields later does not
// affect a sequence already made. The caller has to have the result run as a coroutine; Make does
// not start it.
System::Collections::IEnumerator* SceneSampleRoutine::Make(BundleLoaderBase* owner, String* bundle,
                                                           String* level, bool isAdditive)
{
    auto* routine = ScriptNew<SceneSampleRoutine>();
    routine->owner = owner;
    routine->bundle = bundle;
    routine->level = level;
    routine->isAdditive = isAdditive;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

bool SceneSampleRoutine::MoveNext_Impl()
{
    // Each yield on a started coroutine waits for that coroutine to end: the level is asked for
    // only after Initialize is through, and the bundle is looked at only after LoadLevel is.
    ORVIX_ITERATOR_BEGIN
    ORVIX_YIELD(owner->StartCoroutine(owner->Initialize()));
    ORVIX_YIELD(owner->StartCoroutine(owner->LoadLevel(level, bundle, isAdditive)));
    // Unloaded already when another sequence of the same bundle finished
    // first, or never loaded.
    if (IsSampleBundleLoaded(bundle))
        BundleManager::UnloadBundle(bundle);
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS_NAMED(AssetSampleRoutine, kGameImage, kGameNamespace,
                         "AssetsLoaderSample/StartRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner);
    // The coroutine calls MoveNext by way of the iterator base; this binding is what leads it to
    // MoveNext_Impl.
    builder.Override<&AssetSampleRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS_NAMED(SceneSampleRoutine, kGameImage, kGameNamespace,
                         "SceneLoaderSample/LevelRoutine")
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, bundle, level, isAdditive);
    ORVIX_METHODS(Make);
    builder.Override<&SceneSampleRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(AssetsLoaderSample, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoaderBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(bundleName, assetName);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start);
}

ORVIX_SCRIPT_CLASS(SceneLoaderSample, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoaderBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(sceneBundleName, sceneName, isAdditive);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start);
}

ORVIX_SCRIPT_CLASS(VariantSceneLoaderSample, kGameImage, kGameNamespace)
{
    builder.Parent<BundleLoaderBase>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(sceneBundleName, sceneName);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, OnGUI);
}
} // namespace
} // namespace Kelvandor
