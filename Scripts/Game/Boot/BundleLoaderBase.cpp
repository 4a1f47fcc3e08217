#include "Scripts/Game/Boot/BundleLoaderBase.h"

#include "Scripts/Game/Boot/ContentConstants.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/Application.h"

namespace Kelvandor
{
using System::String;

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
    if (Application::get_isEditor() || !Application::get_isWebPlayer())
        return String::Concat(LocalFileUrlPrefix, Application::get_streamingAssetsPath());
    String* page = ScriptNullCheck(Application::get_absoluteURL());
    String* folder = page->Substring(0, page->LastIndexOf(u'/') + 1);
    return String::Concat(
        folder->Replace(ScriptStringNew(AbsoluteUrlSeparator), ScriptStringNew(PathSeparator)),
        WebPlayerBundleFolder);
}

namespace
{
ORVIX_SCRIPT_CLASS(BundleLoaderBase, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_METHODS(GetPlatformFolderName, GetStreamingAssetsUrl);
}
} // namespace
} // namespace Kelvandor
