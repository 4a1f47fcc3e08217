/*
 * Gives scene behaviours coroutines that load bundles, assets and levels through BundleManager.
 * Each public loader only packs its arguments into a new BundleLoaderRoutine; nothing is requested
 * until that routine is first advanced. The routine then picks the manager call by kind, waits for
 * the returned operation as a nested coroutine on its owner, and logs the outcome. Initialize has
 * to run before the other loaders, since it sets the base URL and asks for the manifest.
 */
#include "Scripts/Game/Boot/BundleLoaderBase.h"

#include "Scripts/Game/Boot/BundleManager.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using System::String;

// Several platform numbers share a folder: 2, 7 and 11 all give PlatformFolderC. A number not
// listed, such as 4, gives null, which the kInitialize step must handle.
String* BundleLoaderBase::GetPlatformFolderName(std::int32_t platform)
{
    switch (platform)
    {
    case 0:
    case 8:
        return ScriptStringNew(PlatformFolderA);
    case 1:
        return ScriptStringNew(PlatformFolderB);
    case 2:
    case 7:
    case 11:
        return ScriptStringNew(PlatformFolderC);
    case 3:
    case 5:
        return ScriptStringNew(PlatformFolderD);
    default:
        return nullptr;
    }
}

String* BundleLoaderBase::GetStreamingAssetsUrl()
{
    using OrvixEngine::Application;
    // The editor takes the local path even when it reports a web player, so only a real web player
    // derives the address from its page.
    if (Application::get_isEditor() || !Application::get_isWebPlayer())
        return String::Concat(LocalFileUrlPrefix, Application::get_streamingAssetsPath());
    String* page = ScriptNullCheck(Application::get_absoluteURL());
    // Keeps the page address up to and including its last slash: for "x/y/page" the slash is at
    // index 3, so Substring(0, 4) gives "x/y/". Without a slash, -1 + 1 = 0 gives an empty folder.
    String* folder = page->Substring(0, page->LastIndexOf(u'/') + 1);
    return String::Concat(
        folder->Replace(ScriptStringNew(AbsoluteUrlSeparator), ScriptStringNew(PathSeparator)),
        WebPlayerBundleFolder);
}

// The meaning of two arguments depends on kind: flag is useLocalUrl for bundles and assets but
// isAdditive for levels, and asset holds the level name for a level.
System::Collections::IEnumerator* BundleLoaderBase::Routine(std::int32_t kind, String* bundle,
                                                            String* asset, System::Type* type,
                                                            bool flag)
{
    auto* routine = ScriptNew<BundleLoaderRoutine>();
    routine->owner = this;
    routine->kind = kind;
    routine->bundle = bundle;
    routine->asset = asset;
    routine->type = type;
    routine->flag = flag;
    return ScriptAs<System::Collections::IEnumerator>(routine);
}

System::Collections::IEnumerator* BundleLoaderBase::Initialize()
{
    return Routine(BundleLoaderRoutine::kInitialize, nullptr, nullptr, nullptr, false);
}

System::Collections::IEnumerator* BundleLoaderBase::LoadBundle(String* bundle, bool useLocalUrl)
{
    return Routine(BundleLoaderRoutine::kBundle, bundle, nullptr, nullptr, useLocalUrl);
}

System::Collections::IEnumerator* BundleLoaderBase::LoadAsset(String* bundle, String* asset,
                                                              System::Type* type, bool useLocalUrl)
{
    return Routine(BundleLoaderRoutine::kAsset, bundle, asset, type, useLocalUrl);
}

System::Collections::IEnumerator* BundleLoaderBase::LoadAllAssets(String* bundle, bool useLocalUrl)
{
    return Routine(BundleLoaderRoutine::kAllAssets, bundle, nullptr, nullptr, useLocalUrl);
}

System::Collections::IEnumerator* BundleLoaderBase::LoadLevel(String* level, String* bundle,
                                                              bool isAdditive)
{
    return Routine(BundleLoaderRoutine::kLevel, bundle, level, nullptr, isAdditive);
}

bool BundleLoaderRoutine::MoveNext_Impl()
{
    using OrvixEngine::Debug;
    using OrvixEngine::Time;
    ORVIX_ITERATOR_BEGIN
    switch (kind)
    {
    case kInitialize:
    {
        String* folder =
            BundleLoaderBase::GetPlatformFolderName(OrvixEngine::Application::get_platform());
        // Set before the folder check so that bundle loads have a base URL even when the routine
        // ends early below.
        BundleManager::baseDownloadUrl = String::Concat(BundleLoaderBase::GetStreamingAssetsUrl(),
                                                        BundleFolderName, folder, PathSeparator);
        if (folder == nullptr)
        {
            // The content layout has no folder for this platform: shipped
            // bundles are looked for under the bare bundle folder and no
            // manifest is asked for.
            if (!BundleLoaderBase::reportedNoFolder)
            {
                // The flag is static, so the error is logged once for all loaders together, not
                // once per loader.
                BundleLoaderBase::reportedNoFolder = true;
                Debug::LogError(String::Concat(NoPlatformFolderMessage,
                                               OrvixEngine::Application::get_platform()));
            }
            break;
        }
        operation = BundleManager::LoadManifest(folder);
        break;
    }
    case kBundle:
        operation = BundleManager::LoadBundleOperation(bundle, flag);
        break;
    case kAsset:
        operation = BundleManager::LoadAssetAsync(bundle, asset, type, flag);
        break;
    case kAllAssets:
        // The frame number here and in the closing log line give the length of the wait: 120 and
        // then 150 means 30 frames.
        Debug::Log(String::Concat(LoadAllStartLog, Time::get_frameCount()));
        operation = BundleManager::LoadAllAssetsAsync(bundle, flag);
        break;
    default:
        Debug::Log(
            String::Concat(LoadLevelStartLog, asset, LoadLevelLogMid, Time::get_frameCount()));
        operation = BundleManager::LoadLevelAsync(bundle, asset, flag);
        break;
    }
    // Without an operation there is nothing to wait for, as after kInitialize found no folder. The
    // routine ends at once, and the state of -1 keeps it from being resumed.
    if (operation == nullptr)
    {
        m_State = -1;
        ClearCurrent();
        return false;
    }
    // The operation is itself an enumerator, so this routine resumes when its MoveNext returns
    // false. It is kept in a field because locals do not survive the yield and the lines below
    // still read it.
    ORVIX_YIELD(ScriptNullCheck(owner)->StartCoroutine(
        ScriptAs<System::Collections::IEnumerator>(operation)));
    // Only the asset kind looks at downloadError here. The closing lines for all-assets and level
    // loads say that the wait is over, not that the load succeeded.
    if (kind == kAsset && operation->downloadError != nullptr)
        Debug::Log(String::Concat(bundle, LoadAssetErrorSeparator, asset, LoadErrorLogSuffix));
    else if (kind == kAllAssets)
        Debug::Log(
            String::Concat(LoadAllDoneLogA, bundle, LoadAllDoneLogB, Time::get_frameCount()));
    else if (kind == kLevel)
        Debug::Log(
            String::Concat(LoadLevelDoneLog, asset, LoadLevelLogMid, Time::get_frameCount()));
    ORVIX_ITERATOR_END
}

namespace
{
ORVIX_SCRIPT_CLASS(BundleLoaderRoutine, kGameImage, kGameNamespace)
{
    builder.Parent<ScriptIterator>();
    ORVIX_FIELDS(owner, kind, bundle, asset, type, flag, operation);
    // Bound under the name MoveNext so that whoever drives the base iterator reaches this body.
    builder.Override<&BundleLoaderRoutine::MoveNext_Impl>("MoveNext");
}

ORVIX_SCRIPT_CLASS(BundleLoaderBase, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_STATIC_FIELDS(reportedNoFolder);
    ORVIX_METHODS(GetPlatformFolderName, GetStreamingAssetsUrl, Initialize, LoadBundle, LoadAsset,
                  LoadAllAssets, LoadLevel);
}
} // namespace
} // namespace Kelvandor
