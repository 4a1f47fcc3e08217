// Three small behaviours that show the bundle layer in a scene, each one
// coroutine from Start whose steps wait for each other: AssetsLoaderSample
// loads a bundle and fetches an asset from the loaded ones,
// SceneLoaderSample and VariantSceneLoaderSample load a level from a
// streamed-scene bundle and unload the bundle, the variant again whenever
// one of its two GUI buttons is clicked. No other code refers to them. A
// load that fails has logged the bundle layer's error; the sample then ends
// without unloading. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Boot/BundleLoaderBase.h"

namespace Kelvandor
{
struct AssetsLoaderSample : BundleLoaderBase
{
    System::String* bundleName;
    System::String* assetName;

    void Ctor();
    System::Collections::IEnumerator* Start();
};

struct SceneLoaderSample : BundleLoaderBase
{
    System::String* sceneBundleName;
    System::String* sceneName;
    bool isAdditive;

    void Ctor();
    System::Collections::IEnumerator* Start();
};

struct VariantSceneLoaderSample : BundleLoaderBase
{
    System::String* sceneBundleName;
    System::String* sceneName;

    void Ctor();
    System::Collections::IEnumerator* Start();
    // Two layout buttons every frame; a click on either starts the same
    // sequence again, beside any still running.
    void OnGUI();
};

// AssetsLoaderSample's sequence.
struct AssetSampleRoutine : ScriptIterator
{
    AssetsLoaderSample* owner;

    bool MoveNext_Impl();
};

// A level sequence: the bundle layer's start, the level, the bundle's unload.
struct SceneSampleRoutine : ScriptIterator
{
    BundleLoaderBase* owner;
    System::String* bundle;
    System::String* level;
    bool isAdditive;

    static System::Collections::IEnumerator* Make(BundleLoaderBase* owner, System::String* bundle,
                                                  System::String* level, bool isAdditive);
    bool MoveNext_Impl();
};
} // namespace Kelvandor
