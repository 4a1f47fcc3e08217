// libFuzzer target over the Animator component's reader: the first byte picks
// the byte order, the rest is read as an "Animator" record, then the component
// is deleted. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Animation/Animator/Animator.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {Animator::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
