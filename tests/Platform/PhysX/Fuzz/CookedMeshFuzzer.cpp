// libFuzzer target over the physics layer's cooked-mesh reader: the bytes are
// read as a triangle mesh and as a convex mesh (cooked bytes come with data
// files); whatever is made is released. Built only with ORVIX_FUZZ (clang).
#include "tests/Support/PhysicsByteStreams.h"
#include "tests/Support/PhysicsScenes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
// Reports from the layer are expected for most inputs; nothing to keep.
class SilentErrors final : public physx::PxErrorCallback
{
public:
    void reportError(physx::PxErrorCode::Enum, const char*, const char*, int) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static SilentErrors s_Errors;
    static PhysicsScenes::PhysicsInstance s_Physics(&s_Errors);
    const std::vector<physx::PxU8> bytes(data, data + size);
    {
        PhysicsScenes::ByteSource source(bytes);
        if (physx::PxTriangleMesh* mesh = s_Physics.Physics().createTriangleMesh(source))
            mesh->release();
    }
    {
        PhysicsScenes::ByteSource source(bytes);
        if (physx::PxConvexMesh* mesh = s_Physics.Physics().createConvexMesh(source))
            mesh->release();
    }
    return 0;
}
