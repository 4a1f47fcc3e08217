// The base of every behaviour that loads content from asset bundles: the
// platform's content folder and the shipped bundles' address. It holds no
// state. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace Kelvandor
{
struct BundleLoaderBase : OrvixEngine::MonoBehaviour
{
    // The content folder of an engine platform code; null for a platform the
    // content layout does not serve.
    static System::String* GetPlatformFolderName(std::int32_t platform);
    // The streaming-assets folder as a file address; on the web player the
    // folder beside the application's page.
    static System::String* GetStreamingAssetsUrl();
};
} // namespace Kelvandor
