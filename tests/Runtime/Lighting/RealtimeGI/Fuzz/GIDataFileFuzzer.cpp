// libFuzzer target over the GI data files as the store reads them: the first
// byte picks the kind (modulo 7: radiosity normal texture, "ecm" grid, then
// the kit's five), the rest is the file, read from an in-memory file through
// the engine's GI stream. Built only with ORVIX_FUZZ.
#include "Runtime/Base/Files/Accessor/FileAccessor.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Files/Memory/MemoryFileSystem.h"
#include "Runtime/Base/Files/Paths/PathUtilities.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Lighting/RealtimeGI/GIDataStore.h"

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
constexpr const char kFolder[] = "gi:/fuzz";
const char* const kExtensions[] = {"rnt", "ecm", "iws.neo", "vis", "rsc.neo", "taw", "rpc.neo"};

template <class T> void ReadKind(void (*release)(T*))
{
    T* object = nullptr;
    if (ReadGIDataFile(object, kFolder, Hash128()))
        release(object);
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CreateFileSystem();
    static MemoryFileSystem files("gi:/");
    RegisterFileSystemHandler(&files);
    CreateDirectoryRecursive(std::string(kFolder) + "/00");
    // Every refusal is reported; the console need not print them.
    SetConsolePrintHook([](int, const char*, va_list) { return false; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const unsigned kind = data[0] % 7u;
    const std::string path =
        std::string(kFolder) + "/" + MakeGIDataFileName(Hash128(), kExtensions[kind]);
    if (!WriteWholeFile(data + 1, size - 1, path.c_str()))
        return 0;
    switch (kind)
    {
    case 0:
        ReadKind<RadiosityNormalTexture>(&ReleaseRadiosityNormalTexture);
        break;
    case 1:
        ReadKind<GIDataGrid>(&DestroyGIDataGrid);
        break;
    case 2:
        ReadKind<Enlighten::InputWorkspace>(&Enlighten::ReleaseInputWorkspace);
        break;
    case 3:
        ReadKind<Enlighten::ClusteredVisibility>(&Enlighten::ReleaseClusteredVisibility);
        break;
    case 4:
        ReadKind<Enlighten::RadiosityCore>(&Enlighten::ReleaseRadiosityCore);
        break;
    case 5:
        ReadKind<Enlighten::TextureAlbedoWorkspace>(&Enlighten::ReleaseTextureAlbedoWorkspace);
        break;
    default:
        ReadKind<Enlighten::ProbeSetCore>(&Enlighten::ReleaseProbeSetCore);
        break;
    }
    return 0;
}
