// libFuzzer target over the canvas readers: the first byte picks the class
// (the canvas, the canvas renderer) and the byte order, the rest is read as
// that object's record and then checked as the loader checks it. Built only
// with ORVIX_FUZZ (clang).
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {UI::Canvas::kClassID, UI::CanvasRenderer::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
