// libFuzzer target over the legacy Animation component's reader: the first
// byte picks the byte order, the rest is read as the component's record and
// then checked as the loader checks it. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Animation/Legacy/Animation.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {Animation::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
