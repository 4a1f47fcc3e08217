// libFuzzer target over the animation clip reader: the first byte picks the
// byte order, the rest is read as an "AnimationClip" record and checked as the
// loader checks it. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {AnimationClip::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
