// libFuzzer target over the camera and mesh drawing component readers: the
// first byte picks the class (camera, mesh filter, mesh renderer) and the byte
// order, the rest is read as that object's record and then checked as the
// loader checks it. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {Camera::kClassID, MeshFilter::kClassID, MeshRenderer::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
