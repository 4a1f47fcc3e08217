/*
 * Derives the two static content addresses from the scene's server setting when the behaviour
 * wakes. The platform's folder name is joined to that base, and both addresses are built from the
 * result: the bundle address adds the release's version, the remote configuration address does
 * not. A later wake overwrites both.
 */
#include "Scripts/Game/Boot/ContentUrlSetup.h"

#include "Scripts/Game/Boot/BundleLoaderBase.h"
#include "Scripts/Game/Boot/BundleVersionHistory.h"
#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/Boot/TrackedBundleVersionInfo.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Application.h"

#include <cstdint>

namespace Kelvandor
{
using System::String;

void ContentUrlSetup::Awake()
{
    ApplyUrls();
}

String* ContentUrlSetup::JoinPath(String* a, String* b)
{
    ScriptNullCheck(a);
    if (a->get_Length() == 0)
        return b;
    if (b == nullptr || b->get_Length() == 0)
        return a;
    const auto isSeparator = [](char16_t c) { return c == u'/' || c == u'\\'; };
    // Trimming both sides leaves one separator at the seam: "a//" and "/b" give end 1 and start 1,
    // so the parts joined are "a" and "b".
    std::int32_t end = a->get_Length();
    while (end > 0 && isSeparator(a->GetChars()[end - 1]))
        --end;
    std::int32_t start = 0;
    while (start < b->get_Length() && isSeparator(b->GetChars()[start]))
        ++start;
    return String::Concat(a->Substring(0, end), PathJoinSeparator, b->Substring(start));
}

void ContentUrlSetup::ApplyUrls()
{
    String* folder =
        BundleLoaderBase::GetPlatformFolderName(OrvixEngine::Application::get_platform());
    String* platformBase =
        JoinPath(serverBaseUrl != nullptr ? serverBaseUrl : String::get_Empty(), folder);
    // A missing current version raises here, before either address has been assigned.
    String* version = ScriptNullCheck(BundleVersionHistory::Current())->version;
    ContentUrls::bundleBaseUrl =
        String::Concat(platformBase, VersionedPathPrefix, version, PathSeparator);
    ContentUrls::remoteConfigUrl = String::Concat(platformBase, RemoteConfigFileName);
}

namespace
{
ORVIX_SCRIPT_CLASS(ContentUrls, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_FIELDS(bundleBaseUrl, remoteConfigUrl);
}

ORVIX_SCRIPT_CLASS(ContentUrlSetup, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(serverBaseUrl);
    ORVIX_METHODS(Awake, JoinPath, ApplyUrls);
}
} // namespace
} // namespace Kelvandor
