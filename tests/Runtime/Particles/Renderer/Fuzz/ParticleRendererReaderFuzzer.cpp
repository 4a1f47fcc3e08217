// libFuzzer target over the legacy particle renderer's reader: the first byte
// picks the byte order, the rest is read as the renderer's record and then
// checked as the loader checks it. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Particles/Renderer/ParticleRenderer.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {ParticleRenderer::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
