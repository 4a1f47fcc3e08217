// libFuzzer target over the settings managers' readers: the first byte picks
// the class (the ads settings) and the byte order, the rest is read as that
// manager's record and then checked as the loader checks it. Built only with
// ORVIX_FUZZ (clang).
#include "Runtime/Services/Settings/OrvixAdsSettings.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {OrvixAdsSettings::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
