// libFuzzer target over the GI kit's five data readers: the first byte picks
// the reader (modulo 5), the rest is the data. Built only with ORVIX_FUZZ.
#include "Platform/Enlighten/GeoData.h"
#include "tests/Platform/Enlighten/MemoryGeoStream.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    MemoryGeoStream stream(std::vector<std::uint8_t>(data + 1, data + size));
    switch (data[0] % 5)
    {
    case 0:
        Enlighten::ReleaseInputWorkspace(Enlighten::ReadInputWorkspace(stream));
        break;
    case 1:
        Enlighten::ReleaseClusteredVisibility(Enlighten::ReadClusteredVisibility(stream));
        break;
    case 2:
        Enlighten::ReleaseRadiosityCore(Enlighten::ReadRadiosityCore(stream));
        break;
    case 3:
        Enlighten::ReleaseTextureAlbedoWorkspace(Enlighten::ReadTextureAlbedoWorkspace(stream));
        break;
    default:
        Enlighten::ReleaseProbeSetCore(Enlighten::ReadProbeSetCore(stream));
        break;
    }
    return 0;
}
