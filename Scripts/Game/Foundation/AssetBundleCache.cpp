/*
 * Keeps downloaded bundles in one static dictionary and fills it through a hand-written coroutine.
 * Download only creates the coroutine. Its first MoveNext either finds the key cached and yields
 * null once, or starts the engine's request and yields that; the next one checks the request's
 * error and stores the entry. The coroutine hands back no bundle itself: callers fetch it with Get
 * under the same URL and version, and give it up with Unload.
 */
#include "Scripts/Game/Foundation/AssetBundleCache.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/WWW.h"

namespace Kelvandor
{
using System::String;

String* AssetBundleCache::KeyOf(String* url, std::int32_t version)
{
    return String::Concat(url, "\n", version);
}

OrvixEngine::AssetBundle* AssetBundleCache::Get(String* url, std::int32_t version)
{
    CachedBundleEntry* entry = nullptr;
    // Null also comes back for a cached entry whose request brought no bundle.
    return entries->TryGetValue(KeyOf(url, version), entry) ? entry->bundle : nullptr;
}

System::Collections::IEnumerator* AssetBundleCache::Download(String* url, std::int32_t version)
{
    // IEnumerator is not a C++ base of BundleDownload, so the cast has to go through Object; the
    // class gets the interface at its registration below.
    return static_cast<System::Collections::IEnumerator*>(
        static_cast<System::Object*>(ScriptNew<BundleDownload>(url, version)));
}

void AssetBundleCache::Unload(String* url, std::int32_t version, bool unloadAllLoadedObjects)
{
    String* key = KeyOf(url, version);
    CachedBundleEntry* entry = nullptr;
    if (!entries->TryGetValue(key, entry))
        return;
    // An entry whose request brought no bundle is only forgotten.
    if (entry->bundle != nullptr)
        entry->bundle->Unload(unloadAllLoadedObjects);
    // A finished BundleDownload may still hold this entry, so the unloaded bundle is cleared there
    // too.
    entry->bundle = nullptr;
    entries->Remove(key);
}

void BundleDownload::Ctor(String* inUrl, std::int32_t inVersion)
{
    givenUrl = inUrl;
    givenVersion = inVersion;
    // MoveNext works on this pair. The start state 0 is not set here, so it relies on ScriptNew
    // handing out a zeroed object.
    url = inUrl;
    version = inVersion;
}

bool BundleDownload::MoveNext()
{
    const std::int32_t was = state;
    // Marked finished before any work, so a step that raises is not repeated: the next call takes
    // the default branch and returns false.
    state = -1;
    switch (was)
    {
    case 0:
        key = AssetBundleCache::KeyOf(url, version);
        if (AssetBundleCache::entries->ContainsKey(key))
        {
            current = nullptr;
            // State 1 has no case of its own; the next call reaches default and ends the
            // coroutine.
            state = 1;
            return true;
        }
        request = OrvixEngine::WWW::LoadFromCacheOrDownload(url, version);
        current = request;
        state = 2;
        return true;
    case 2:
    {
        // The request goes however this step ends.
        struct DisposeRequest
        {
            OrvixEngine::WWW* request;
            ~DisposeRequest()
            {
                // Dispose would not release the request at this point, because state is already
                // -1. The null test matters when ScriptNullCheck below raises and this destructor
                // runs with a null request.
                if (request != nullptr)
                    request->Dispose();
            }
        } disposeRequest{request};
        if (String* error = ScriptNullCheck(request)->get_error(); error != nullptr)
            ScriptRaise(ScriptExceptionNew(
                ScriptClassOf<System::Exception>(),
                ScriptStringToUTF8(String::Concat(AssetBundleCache::kDownloadFailed, error))
                    .c_str()));
        entry = ScriptNew<CachedBundleEntry>(url, version);
        // Has to be read before the request is disposed at the end of this block. Even with a null
        // bundle the key then counts as cached, and later downloads skip the request until Unload.
        entry->bundle = request->get_assetBundle();
        // A key cached meanwhile raises ArgumentException; the first entry stays.
        AssetBundleCache::entries->Add(key, entry);
        return false;
    }
    default:
        return false;
    }
}

void BundleDownload::Reset()
{
    ScriptRaise<System::NotSupportedException>("Specified method is not supported.");
}

void BundleDownload::Dispose()
{
    const std::int32_t was = state;
    state = -1;
    // Only state 2 has a request still waiting. A second Dispose finds -1 and does nothing, and
    // MoveNext returns false from then on.
    if (was == 2 && request != nullptr)
        request->Dispose();
}

namespace
{
ORVIX_SCRIPT_CLASS(CachedBundleEntry, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(bundle, version, url);
    ORVIX_CONSTRUCTOR(String*, std::int32_t);
}
ORVIX_SCRIPT_CLASS(AssetBundleCache, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(entries);
}
ORVIX_SCRIPT_CLASS_NAMED(BundleDownload, kGameImage, kGameNamespace,
                         "AssetBundleCache/BundleDownload")
{
    builder.Interface<System::Collections::IEnumerator>();
    builder.Interface<System::IDisposable>();
    ORVIX_PRIVATE_FIELDS(url, version, key, request, entry, state, current, givenUrl, givenVersion);
    ORVIX_CONSTRUCTOR(String*, std::int32_t);
    ORVIX_METHODS(MoveNext, get_Current, Reset, Dispose);
}
} // namespace
} // namespace Kelvandor
