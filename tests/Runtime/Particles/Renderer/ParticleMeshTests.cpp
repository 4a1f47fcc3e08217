// The mesh mode and the mesh cache: which meshes are cached and how, how
// many particles a chunk takes, what one particle's vertices and indices
// are, and meshes that cannot be drawn.
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "tests/Runtime/Particles/Renderer/ParticleRendererTestWorld.h"

#include <cmath>
#include <string>

namespace
{
class ParticleMeshTest : public ParticleRendererWorld
{
protected:
    static Mesh& NewMesh()
    {
        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        return mesh;
    }
    // The unit quad in XY as a 4-vertex, 6-index list or as a 4-index strip.
    static Mesh& MakeQuadMesh(int topology)
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[4] = {Vector3f(-0.5f, -0.5f, 0), Vector3f(0.5f, -0.5f, 0), Vector3f(-0.5f, 0.5f, 0),
                                       Vector3f(0.5f, 0.5f, 0)};
        mesh.SetVertices(positions, 4);
        mesh.SetSubMeshCount(1, false);
        const std::int32_t list[6] = {0, 2, 1, 1, 2, 3};
        // As a strip this is the same two triangles: 0, 2, 1, then 2, 1, 3 with the winding of an
        // odd triangle turned round to 1, 2, 3. Both forms must therefore end up as the same
        // cached list.
        const std::int32_t strip[4] = {0, 2, 1, 3};
        if (topology == kPrimitiveTriangles)
            mesh.SetTriangles(list, 6, 0, kPrimitiveTriangles);
        else
            mesh.SetTriangles(strip, 4, 0, kPrimitiveTriangleStrip);
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }
    // vertexCount vertices along X and one triangle.
    static Mesh& MakeWideMesh(std::uint32_t vertexCount)
    {
        // The index count stays at 3 whatever vertexCount is, so with large meshes the vertex
        // limit closes a chunk and not the index limit. vertexCount must be at least 3 for the
        // triangle to be valid.
        Mesh& mesh = NewMesh();
        std::vector<Vector3f> positions(vertexCount);
        for (std::uint32_t i = 0; i < vertexCount; ++i)
            positions[i] = Vector3f(float(i), 0, 0);
        mesh.SetVertices(positions.data(), vertexCount);
        mesh.SetSubMeshCount(1, false);
        const std::int32_t triangle[3] = {0, 1, 2};
        mesh.SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }
    // A mesh that is complete but has two submeshes, which is what makes the cache pass it over.
    static Mesh& MakeTwoSubMeshMesh()
    {
        Mesh& mesh = NewMesh();
        const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        mesh.SetVertices(positions, 3);
        mesh.SetSubMeshCount(2, false);
        const std::int32_t triangle[3] = {0, 1, 2};
        mesh.SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
        mesh.SetTriangles(triangle, 3, 1, kPrimitiveTriangles);
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        return mesh;
    }

    // Fills the slots in list order; a null entry becomes an empty slot, so gaps can be tested.
    // References are given as instance IDs, and RefreshMeshCache turns them into cached meshes, so
    // it has to come after the slots are set.
    DrawnSystem MakeMeshSystem(std::initializer_list<Mesh*> meshes)
    {
        DrawnSystem drawn = MakeDrawnSystem("Meshes");
        drawn.renderer->SetRenderMode(kParticleRenderMeshes);
        int slot = 0;
        for (Mesh* mesh : meshes)
            drawn.renderer->SetMeshReference(slot++, mesh != nullptr ? mesh->GetInstanceID() : kInstanceIDNone);
        drawn.renderer->RefreshMeshCache();
        return drawn;
    }
};

TEST_F(ParticleMeshTest, ListAndStripMeshesCacheTheSameTriangleList)
{
    for (const int topology : {kPrimitiveTriangles, kPrimitiveTriangleStrip})
    {
        SCOPED_TRACE(topology);
        Mesh& mesh = MakeQuadMesh(topology);
        DrawnSystem drawn = MakeMeshSystem({&mesh});
        EXPECT_EQ(drawn.renderer->GetCachedMesh(0), &mesh);
        const dynamic_array<std::uint16_t>& indices = drawn.renderer->GetCachedIndices(0);
        EXPECT_EQ(std::vector<std::uint16_t>(indices.begin(), indices.end()),
                  (std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3}));
        // Linked once into the mesh's user list, however often refreshed.
        drawn.renderer->RefreshMeshCache();
        EXPECT_EQ(mesh.GetUsers().GetLinkCount(), 1u);
    }
}

TEST_F(ParticleMeshTest, UsableMeshesMoveForwardOverUnusableOnes)
{
    Mesh& split = MakeTwoSubMeshMesh();
    Mesh& quad = MakeQuadMesh(kPrimitiveTriangles);
    // The two-submesh mesh in slot 0 and the empty slot 2 are passed over, so slots 1 and 3 become
    // cache entries 0 and 1. A mesh used in two slots is cached twice.
    DrawnSystem drawn = MakeMeshSystem({&split, &quad, nullptr, &quad});
    EXPECT_EQ(drawn.renderer->GetCachedMesh(0), &quad);
    EXPECT_EQ(drawn.renderer->GetCachedMesh(1), &quad);
    EXPECT_EQ(drawn.renderer->GetCachedMesh(2), nullptr);
    EXPECT_EQ(drawn.renderer->GetCachedMesh(3), nullptr);
    EXPECT_EQ(drawn.renderer->GetCachedIndices(0).size(), 6u);
}

// A quad chunk still takes particle 5334 because 31,998 indices are in it at that point; with
// 32,004 the next one opens a new chunk. Four meshes of 16,384 vertices make exactly 65,536, whose
// last index 65,535 still fits 16 bits. Four of 16,385 would make 65,540, so that chunk closes at
// three and the other two follow.
TEST_F(ParticleMeshTest, ChunksCloseBeforeSixteenBitIndicesRunOut)
{
    const struct
    {
        const char* name;
        std::uint32_t vertices;
        int particles;
        std::vector<std::uint32_t> chunkParticles;
    } cases[] = {
        // 5333 x 6 = 31,998 indices before the last one is added.
        {"quad", 4, 5335, {5334, 1}},
        {"16384 vertices", 16384, 5, {4, 1}},
        // A fourth would take the chunk past 65,536 vertices.
        {"16385 vertices", 16385, 5, {3, 2}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops the chunks of the case before, so that the counts below start from an empty
        // capture.
        ParticleDevice().ResetParticles();
        Mesh& mesh = c.vertices == 4 ? MakeQuadMesh(kPrimitiveTriangles) : MakeWideMesh(c.vertices);
        DrawnSystem drawn = MakeMeshSystem({&mesh});
        FillParticles(*drawn.system, c.particles);
        Draw(*drawn.renderer);
        ASSERT_EQ(Chunks().size(), c.chunkParticles.size());
        const std::uint32_t indicesPerMesh = std::uint32_t(drawn.renderer->GetCachedIndices(0).size());
        for (std::size_t i = 0; i < c.chunkParticles.size(); ++i)
        {
            const auto& chunk = Chunks()[i];
            EXPECT_EQ(chunk.topology, kPrimitiveTriangles);
            EXPECT_EQ(chunk.vertexCount, c.vertices * c.chunkParticles[i]);
            EXPECT_LE(chunk.vertexCount, 65536u);
            // Fatal on a mismatch, as back() below needs indices to be there. In the full quad
            // chunk the value it finds is 4 x 5333 + 3 = 21,335.
            ASSERT_EQ(chunk.indices.size(), indicesPerMesh * c.chunkParticles[i]);
            // The last particle's indices still reach its own vertices.
            EXPECT_EQ(chunk.indices.back(), std::uint16_t(c.vertices * (c.chunkParticles[i] - 1) +
                                                          drawn.renderer->GetCachedIndices(0).back()));
        }
        DestroyObjectNow(&mesh);
    }
}

TEST_F(ParticleMeshTest, OneParticlePlacesItsMeshByPositionAxisRotationAndSize)
{
    Mesh& mesh = MakeQuadMesh(kPrimitiveTriangles);
    const ColorRGBA32 meshColors[4] = {ColorRGBA32(255, 255, 255, 255), ColorRGBA32(127, 0, 255, 63),
                                       ColorRGBA32(0, 0, 0, 0), ColorRGBA32(255, 255, 255, 255)};
    mesh.SetColors32(meshColors, 4);
    const float uvs[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    mesh.SetUV(0, uvs, 2, 4);
    DrawnSystem drawn = MakeMeshSystem({&mesh});
    // The axis given to it below has length 5, and just its direction may count: the expected
    // corners show a plain quarter turn and the size of 2.
    ParticleRecord record = Particle(Vector3f(1, 2, 3), 2.0f);
    // A quarter turn about Z.
    record.axisOfRotation = Vector3f(0, 0, 5);
    record.rotation = 3.14159265f * 0.5f;
    record.color = ColorRGBA32(200, 100, 50, 255);
    SetParticles(*drawn.system, {record});

    // Bound by hand and passed straight to Render, so the vertex holds just these three channels
    // and the layout of MeshVertex is fixed. Normals are left out.
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    channels.Bind(kShaderChannelTexCoord0, 2);
    drawn.renderer->Render(0, channels);
    ASSERT_EQ(Chunks().size(), 1u);
    const auto& chunk = Chunks()[0];
    // Position, colour and texcoord 0: 12 + 4 + 8 bytes.
    ASSERT_EQ(chunk.stride, 24u);
    ASSERT_EQ(chunk.vertexCount, 4u);
    // Must match the channels bound above in order and size, with no padding, because the captured
    // bytes are copied straight into it.
    struct MeshVertex
    {
        Vector3f position;
        std::uint8_t color[4];
        float uv[2];
    };
    std::vector<MeshVertex> v(4);
    std::memcpy(v.data(), chunk.vertices.data(), 4 * sizeof(MeshVertex));
    // (-0.5, -0.5) turned a quarter and doubled: (1, -1), then moved.
    const Vector3f expected[4] = {Vector3f(2, 1, 3), Vector3f(2, 3, 3), Vector3f(0, 1, 3), Vector3f(0, 3, 3)};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i].position.x, expected[i].x, 1e-5f);
        EXPECT_NEAR(v[i].position.y, expected[i].y, 1e-5f);
        EXPECT_NEAR(v[i].position.z, expected[i].z, 1e-5f);
        EXPECT_EQ(v[i].uv[0], uvs[2 * i]);
        EXPECT_EQ(v[i].uv[1], uvs[2 * i + 1]);
    }
    // Colour: particle x (mesh + 1) >> 8 per channel.
    EXPECT_EQ(std::vector<int>(v[0].color, v[0].color + 4), (std::vector<int>{200, 100, 50, 255}));
    // Red is 200 x (127 + 1) >> 8 = 100 and alpha 255 x (63 + 1) >> 8 = 63. Adding 1 makes a mesh
    // value of 255 leave the particle's colour unchanged, as 200 x 256 >> 8 is 200.
    EXPECT_EQ(std::vector<int>(v[1].color, v[1].color + 4), (std::vector<int>{100, 0, 50, 63}));
    EXPECT_EQ(std::vector<int>(v[2].color, v[2].color + 4), (std::vector<int>{0, 0, 0, 0}));
    // The first particle of a chunk starts at vertex 0, so its indices are the cached list as it
    // stands.
    EXPECT_EQ(chunk.indices, (std::vector<std::uint16_t>{0, 2, 1, 1, 2, 3}));
    EXPECT_TRUE(drawn.system->GetParticles().usesAxisOfRotation);
}

TEST_F(ParticleMeshTest, MeshesThatCannotBeDrawnDrawNothing)
{
    // Cached mesh 0 deleted while the others stay cached: the gap ends the
    // collection.
    Mesh& first = MakeQuadMesh(kPrimitiveTriangles);
    Mesh& second = MakeQuadMesh(kPrimitiveTriangles);
    DrawnSystem drawn = MakeMeshSystem({&first, &second, &second, &second});
    FillParticles(*drawn.system, 3);
    DestroyObjectNow(&first);
    // Deletion alone empties the entry, with no refresh in between, and the others keep their
    // places.
    EXPECT_EQ(drawn.renderer->GetCachedMesh(0), nullptr);
    EXPECT_EQ(drawn.renderer->GetCachedMesh(1), &second);
    Draw(*drawn.renderer);
    EXPECT_TRUE(Chunks().empty());

    // Half-float positions: not drawn, reported once.
    Mesh& half = NewMesh();
    // Starts from the default formats and changes just that of the position, so this is the one
    // format the renderer can object to.
    VertexChannelFormats formats = GetDefaultVertexChannelFormats();
    formats.format[kShaderChannelVertex] = kVertexFormatFloat16;
    half.ResizeVertices(4, 1u << kShaderChannelVertex, 0, formats);
    half.SetSubMeshCount(1, false);
    const std::int32_t triangle[3] = {0, 1, 2};
    half.SetTriangles(triangle, 3, 0, kPrimitiveTriangles);
    DrawnSystem halfDrawn = MakeMeshSystem({&half});
    FillParticles(*halfDrawn.system, 3);
    // Clears what the setup may have logged, so the count below covers the two draws alone: the
    // second must not repeat the message.
    s_Messages.clear();
    Draw(*halfDrawn.renderer);
    Draw(*halfDrawn.renderer);
    EXPECT_TRUE(Chunks().empty());
    ASSERT_EQ(s_Messages.size(), 1u);
    EXPECT_NE(s_Messages[0].text.find("three 32-bit floats"), std::string::npos);
}

TEST_F(ParticleMeshTest, MeshModeNeverBatches)
{
    Mesh& mesh = MakeQuadMesh(kPrimitiveTriangles);
    DrawnSystem drawn = MakeMeshSystem({&mesh});
    EXPECT_FALSE(drawn.renderer->CanRenderMultiple());
    // The answer follows the current mode, so it changes on the same renderer even though its mesh
    // slot is still set.
    drawn.renderer->SetRenderMode(kParticleRenderStretched);
    EXPECT_TRUE(drawn.renderer->CanRenderMultiple());
}
} // namespace
