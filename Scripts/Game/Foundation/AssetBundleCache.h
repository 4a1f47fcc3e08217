// A small static cache of downloaded asset bundles, each kept under its URL
// and version. `Download` hands back a coroutine for the engine's runner: it
// yields the engine's cached download request and, when that has finished,
// stores the bundle. Main thread; no other game code calls it.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"

#include <cstdint>

namespace OrvixEngine
{
struct AssetBundle;
struct WWW;
} // namespace OrvixEngine

namespace Kelvandor
{
struct CachedBundleEntry : System::Object
{
    OrvixEngine::AssetBundle* bundle;
    std::int32_t version;
    System::String* url;

    void Ctor(System::String* inUrl, std::int32_t inVersion)
    {
        url = inUrl;
        version = inVersion;
    }
};

struct AssetBundleCache : System::Object
{
    using EntryMap = System::Collections::Generic::Dictionary<System::String*, CachedBundleEntry*>;

    // The start of the error a failed download raises; the request's error
    // follows.
    static constexpr const char* kDownloadFailed = "Asset bundle download failed: ";

    static inline ScriptStatic<EntryMap*, AssetBundleCache> entries;
    static void StaticCtor() { entries = ScriptNew<EntryMap>(); }

    // The URL, a line feed (which no URL holds) and the version's digits, so
    // ("a1", 2) and ("a", 12) stay two entries.
    static System::String* KeyOf(System::String* url, std::int32_t version);
    // The cached bundle, or null when the key is not cached.
    static OrvixEngine::AssetBundle* Get(System::String* url, std::int32_t version);
    // Nothing happens until the coroutine is advanced.
    static System::Collections::IEnumerator* Download(System::String* url, std::int32_t version);
    // Unloads the entry's bundle (when it has one) and forgets the key;
    // nothing when the key is not cached.
    static void Unload(System::String* url, std::int32_t version, bool unloadAllLoadedObjects);
};

// The download coroutine. States: 0 not started, 1 yielded once because the
// key was cached, 2 waiting for the request, -1 finished or running.
struct BundleDownload : System::Object
{
    System::String* url;
    std::int32_t version;
    System::String* key;
    OrvixEngine::WWW* request;
    CachedBundleEntry* entry;
    std::int32_t state;
    System::Object* current;
    System::String* givenUrl;
    std::int32_t givenVersion;

    void Ctor(System::String* inUrl, std::int32_t inVersion);
    bool MoveNext();
    System::Object* get_Current() { return current; }
    // Not supported: raises NotSupportedException.
    void Reset();
    // Disposes a request the coroutine waits for.
    void Dispose();
};
} // namespace Kelvandor
