// libFuzzer target over the 2D physics readers: the first byte picks the
// class (the 2D settings, the box collider, the rigid body) and the byte
// order, the rest is read as that object's record and then checked as the
// loader checks it. Built only with ORVIX_FUZZ (clang).
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "tests/Support/ObjectReaderFuzzing.h"

namespace
{
constexpr int kClassIDs[] = {Physics2DSettings::kClassID, BoxCollider2D::kClassID, Rigidbody2D::kClassID};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    return fuzzing::ReadObjectOfListedClass(kClassIDs, data, size);
}
