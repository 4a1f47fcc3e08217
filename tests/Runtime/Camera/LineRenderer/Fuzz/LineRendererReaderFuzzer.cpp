// libFuzzer target over the line and trail renderer readers: the first byte
// picks the class and the byte order, the rest is read as that object's
// record and then checked as the loader checks it. Built only with ORVIX_FUZZ
// (clang).
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Camera/LineRenderer/TrailRenderer.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {LineRenderer::kClassID, TrailRenderer::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
