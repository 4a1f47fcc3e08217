// The base of every behaviour that loads content from asset bundles: the
// platform's content folder, the shipped bundles' address, the bundle
// manager's start and one coroutine per kind of load, each of which starts
// the manager's operation as a coroutine of this behaviour, waits for it and
// logs. It holds no state. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace System
{
struct Type;
}

namespace Kelvandor
{
struct BundleLoadOperation;
struct BundleLoaderBase;

// The loader's coroutines; `kind` picks the load.
struct BundleLoaderRoutine : ScriptIterator
{
    enum Kind : std::int32_t
    {
        kInitialize,
        kBundle,
        kAsset,
        kAllAssets,
        kLevel,
    };

    BundleLoaderBase* owner;
    std::int32_t kind;
    System::String* bundle;
    // The asset, or the level for a level load.
    System::String* asset;
    System::Type* type;
    // useLocalUrl, or isAdditive for a level load.
    bool flag;
    BundleLoadOperation* operation;

    bool MoveNext_Impl();
};

struct BundleLoaderBase : OrvixEngine::MonoBehaviour
{
    static inline bool reportedNoFolder;

    // The content folder of an engine platform code; null for a platform the
    // content layout does not serve.
    static System::String* GetPlatformFolderName(std::int32_t platform);
    // The streaming-assets folder as a file address; on the web player the
    // folder beside the application's page.
    static System::String* GetStreamingAssetsUrl();

    // The local base address and, with a verified connection, the manifest.
    System::Collections::IEnumerator* Initialize();
    System::Collections::IEnumerator* LoadBundle(System::String* bundle, bool useLocalUrl);
    System::Collections::IEnumerator* LoadAsset(System::String* bundle, System::String* asset,
                                                System::Type* type, bool useLocalUrl);
    System::Collections::IEnumerator* LoadAllAssets(System::String* bundle, bool useLocalUrl);
    System::Collections::IEnumerator* LoadLevel(System::String* level, System::String* bundle,
                                                bool isAdditive);

private:
    System::Collections::IEnumerator* Routine(std::int32_t kind, System::String* bundle,
                                              System::String* asset, System::Type* type, bool flag);
};
} // namespace Kelvandor
