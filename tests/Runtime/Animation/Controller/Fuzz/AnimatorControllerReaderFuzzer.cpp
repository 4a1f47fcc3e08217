// libFuzzer target over the animator controller reader: the first byte picks
// the byte order, the rest is read as an "AnimatorController" record (its
// constant validated as after every read), then the controller is deleted.
// Built only with ORVIX_FUZZ (clang).
#include "Runtime/Animation/Controller/AnimatorController.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {AnimatorController::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
