// libFuzzer target over opening a downloaded bundle: the input is the bytes
// of the bundle's first serialized file (after one byte that picks whether
// the compatibility checks run), delivered as a stored web stream beside a
// resource file, then opened and unloaded with its objects. Every input must
// end with nothing open and no bundle alive. Built only with ORVIX_FUZZ
// (clang).
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/PersistentManager/PersistentManager.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleLoading.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "tests/Runtime/Services/AssetBundles/BundleTestSupport.h"
#include "tests/Support/EngineClasses.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
void IgnoreBundleFuzzLog(const char*, std::string&, std::string&, int, std::string&, int&, int,
                         std::int32_t)
{
}

bool StartBundleOpeningFuzzing()
{
    RunStartupCallbacks();
    CreateObjectRegistry();
    InitializeEngineClassesForTests();
    SetLogMessageHook(IgnoreBundleFuzzLog);
    CreateFileSystem();
    AsyncReadManagerCreate();
    return CreatePersistentManager() != nullptr;
}

int LiveBundleCount()
{
    dynamic_array<Object*> bundles(kMemTempAlloc);
    ListObjectsOfClass(AssetBundle::kClassID, bundles, false);
    return static_cast<int>(bundles.size());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool s_Started = StartBundleOpeningFuzzing();
    if (!s_Started || size == 0)
        return 0;
    const bool checkCompatibility = (data[0] & 1) != 0;
    const std::vector<std::uint8_t> first(data + 1, data + size);
    FedWebStream stream(StoredBundleStream({{"CAB-fuzz", first}, {"CAB-fuzz.resS", {1, 2, 3}}}));
    if (AssetBundle* bundle = LoadAssetBundleFromWebStream(stream.Get(), "fuzz", checkCompatibility))
    {
        for (const AssetBundleEntry& entry : bundle->GetAllEntries())
        {
            std::size_t begin = 0;
            std::size_t end = 0;
            bundle->GetPreloadRange(entry.second, begin, end);
            bundle->GetPathRange(entry.first);
        }
        AssetBundle::Unload(*bundle, true);
    }
    if (GetPersistentManager().IsStreamOpen("archive:/CAB-fuzz/CAB-fuzz") || LiveBundleCount() != 0)
        std::abort();
    return 0;
}
