// libFuzzer target over the scene lighting readers: the first byte picks the
// class (light, render settings) and the byte order, the rest is read as that
// object's record and then checked as the loader checks it. Built only with
// ORVIX_FUZZ (clang).
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/RenderSettings/RenderSettings.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {Light::kClassID, RenderSettings::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
