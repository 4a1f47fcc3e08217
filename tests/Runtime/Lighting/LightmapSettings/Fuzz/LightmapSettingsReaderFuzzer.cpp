// libFuzzer target over the lightmap settings' reader (scene data may be
// downloaded): the first byte picks the byte order, the rest is read as a
// LightmapSettings record and then checked as the loader checks it. Built
// only with ORVIX_FUZZ (clang).
#include "Runtime/Lighting/LightmapSettings/LightmapSettings.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {LightmapSettings::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
