// A renderer's kept draw record: after each kind of change of the mesh, its
// buffers, the channels asked for or the device's default streams, the record
// is the one GetMeshBuffers makes fresh, and edits are still uploaded.
#include "Runtime/Meshes/Mesh/MeshBuffersCache.h"

#include "tests/Runtime/Meshes/Mesh/MeshTestFixture.h"

#include <functional>

namespace
{
void ExpectFreshRecord(const MeshBuffers* kept, Mesh& mesh, std::uint32_t wanted)
{
    MeshBuffers fresh;
    const bool hasBuffers = mesh.GetMeshBuffers(fresh, wanted, nullptr, false);
    ASSERT_EQ(kept != nullptr, hasBuffers);
    if (kept == nullptr)
        return;
    EXPECT_EQ(kept->indexBuffer, fresh.indexBuffer);
    EXPECT_EQ(kept->vertexDecl, fresh.vertexDecl);
    ASSERT_EQ(kept->vertexStreamCount, fresh.vertexStreamCount);
    for (int s = 0; s < fresh.vertexStreamCount; ++s)
    {
        EXPECT_EQ(kept->vertexStreams[s].buffer, fresh.vertexStreams[s].buffer) << "stream " << s;
        EXPECT_EQ(kept->vertexStreams[s].stride, fresh.vertexStreams[s].stride) << "stream " << s;
    }
}
} // namespace

TEST_F(MeshTest, AKeptDrawRecordIsMadeAgainAfterEachChangeThatMovesTheBuffers)
{
    Mesh& mesh = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    Mesh& other = MeshWith(6, {0, 1, 2, 3, 4, 5}, kPrimitiveTriangles);
    MeshBuffersCache cache;
    // Positions and normals in two streams, for the layout change below.
    const VertexStreamMasks twoStreams = {{kVertex, kNormal, 0, 0}};
    struct Step
    {
        const char* what;
        std::function<void()> change;
        Mesh* drawn;
        std::uint32_t wanted;
    };
    const Step steps[] = {
        {"first draw uploads", [] {}, &mesh, kVertex},
        {"other channels", [] {}, &mesh, kVertex | kNormal},
        {"a default colour stream", [] {}, &mesh, kVertex | kColor},
        {"the device's default streams replaced", [] { Device().DropDefaultVertexBuffers(); }, &mesh,
         kVertex | kColor},
        {"a new stream layout, not yet uploaded",
         [&] { mesh.ResizeVertices(3, kVertex | kNormal, 0, GetDefaultVertexChannelFormats(), twoStreams); }, &mesh,
         kVertex | kNormal},
        // Someone else's draw uploaded the edit: the mesh is clean again.
        {"an edit uploaded by another draw",
         [&] {
             mesh.ResizeVertices(3, kVertex, 0, GetDefaultVertexChannelFormats(), kDefaultStreamMasks);
             mesh.UploadMeshData();
         },
         &mesh, kVertex | kNormal},
        {"buffers released", [&] { mesh.ReleaseDeviceBuffers(); }, &mesh, kVertex},
        {"another mesh", [] {}, &other, kVertex},
        {"no vertices left",
         [&] {
             other.ResizeVertices(0, kVertex);
             other.UploadMeshData();
         },
         &other, kVertex},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        step.change();
        ExpectFreshRecord(cache.Get(*step.drawn, step.wanted), *step.drawn, step.wanted);
    }

    // An edit made since the record was kept is uploaded by the next draw.
    Mesh& edited = MeshWith(3, {0, 1, 2}, kPrimitiveTriangles);
    ASSERT_NE(cache.Get(edited, kVertex), nullptr);
    const std::size_t uploads = Device().vertexUploads.size();
    edited.SetChannelsDirty(kVertex, false);
    ASSERT_NE(cache.Get(edited, kVertex), nullptr);
    EXPECT_EQ(Device().vertexUploads.size(), uploads + 1);
}
