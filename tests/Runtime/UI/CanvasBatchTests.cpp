// Canvas batch building on the real job scheduler, with no workers and with
// four: element validity, depths from the grid, the sort, batch breaks and
// the geometry written into memory-backed device buffers.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MemoryBufferGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
// Each fixture test queues draw requests, has UI::RebuildBatches turn them into batches, waits for
// the jobs and compares the list and the buffer bytes with expected values. SetUp creates the
// scheduler, the engine objects and the device in that order; TearDown undoes them in reverse,
// after the list and the requests have let go of their mesh references. Reference counts on the
// shared quad mesh show whether a rebuild kept or returned what it took. The two plain tests at
// the end check element comparison and handle registration without the fixture.
class CanvasJobsDevice : public MemoryBufferGfxDevice
{
public:
    // Runs ahead of the base class's destructor, so the skinning jobs are completed while the base
    // part of the device is still whole.
    ~CanvasJobsDevice() override { CompleteAllSkinningJobs(); }
};

// The parameter is the number of workers. A case has one expected result for both counts, so
// batches may not depend on which thread runs a job or when it ends.
class CanvasBatchTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // The override counts processors, one more than the workers wanted: 0 workers asks for 1
        // and 4 workers for 5. It is set ahead of JobSchedulerCreate, and TearDown puts -1 back so
        // that later tests do not inherit the count.
        SetJobSchedulerProcessorCountOverride(GetParam() + 1);
        JobSchedulerCreate();
        StartEngineObjectsForTest();
        SetGfxDevice(&m_Device);
        m_Quad = MakeCanvasQuadMesh();
        // Expected strings such as "A:7 B:9" need the IDs to rise from A to C, so the three are
        // sorted below instead of relying on the order in which the IDs were handed out.
        for (InstanceID& material : m_Materials)
            material = MakeMaterial();
        // A, B, C in the sort's order.
        std::sort(std::begin(m_Materials), std::end(m_Materials));
    }
    void TearDown() override
    {
        // The list and the requests are emptied first, while the mesh, the device and the
        // scheduler still exist: requests hold references to m_Quad, and the list gives its
        // buffers back to the device in Release.
        m_List.Release();
        m_Requests.clear();
        for (const auto& [name, texture] : m_Textures)
            DestroyObjectChecked(texture);
        m_Textures.clear();
        // Null when SetUp stopped before the mesh was made.
        if (m_Quad != nullptr)
            m_Quad->Release(kMemVertexData);
        SetGfxDevice(nullptr);
        StopEngineObjectsForTest();
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
    }
    // Callers keep just the ID, because that is what a request stores. The object can be found
    // again through FindObjectInInstanceIDMap, as the dead-material case does.
    static InstanceID MakeMaterial()
    {
        Orvix::Material* material = NewObjectOfClass<Orvix::Material>(kMemBaseObject, kCreateObjectDefault);
        material->AllocateInstanceID();
        return material->GetInstanceID();
    }
    // The cases name textures by small numbers: each number is a texture of
    // its own, made on first use.
    InstanceID Texture(int name)
    {
        // For a number not seen before, operator[] adds a null entry. The name is a reference into
        // the map, so the assignment below stores the new texture for later calls and for
        // TearDown.
        Texture2D*& texture = m_Textures[name];
        if (texture == nullptr)
        {
            texture = NewObjectOfClass<Texture2D>(kMemBaseObject, kCreateObjectDefault);
            texture->AllocateInstanceID();
        }
        return texture->GetInstanceID();
    }
    // The quad spans x to x + size and y to y + size. With the default size, quads at x 0 and 50
    // overlap on that axis, while 0 and 200 stay apart.
    void Add(InstanceID material, int texture, float x, float y, float size = 100.0f)
    {
        m_Requests.push_back(MakeCanvasQuad(m_Quad, material, Texture(texture), x, y, size, size));
    }
    // The totals are summed from the current requests, so the buffers fit the content. Because it
    // waits for the jobs, the list and its buffers can be read as soon as it returns. Tests that
    // need a different count or different totals call UI::RebuildBatches themselves.
    void Rebuild(float alpha = 1.0f)
    {
        int vertices = 0;
        int indices = 0;
        SumCanvasTotals(m_Requests, vertices, indices);
        UI::RebuildBatches(m_List, int(m_Requests.size()), m_Requests.data(), vertices, indices, alpha);
        m_List.WaitForJobs();
    }
    // "material:texture@baseVertex+vertexCount/firstIndexByte+indexCount" per
    // batch, groups separated by " | ".
    std::string Describe() const
    {
        std::string text;
        for (const UIBatchGroup& group : m_List.groups)
        {
            if (!text.empty())
                text += " | ";
            // A nested canvas prints as a bare word, without a batch range, since the group just
            // marks its place between the others.
            if (group.kind == kUIBatchGroupNestedCanvas)
            {
                text += "nested";
                continue;
            }
            // A group's batches are one unbroken run in m_List.batches. The material comes from
            // the group, the texture and the range from the batch.
            for (int b = group.firstBatch; b < group.firstBatch + group.batchCount; ++b)
            {
                const UIDrawBatch& batch = m_List.batches[std::size_t(b)];
                if (b != group.firstBatch)
                    text += " ";
                // Two quads of one state at the start of the buffers print as "A:7@0+8/0+12". The
                // index start is in bytes and the index count is not: a batch behind 6 indices of
                // 2 bytes starts at 12.
                text += MaterialName(group.material) + ":" + std::to_string(BatchTexture(batch)) + "@" +
                        std::to_string(batch.range.baseVertex) + "+" + std::to_string(batch.range.vertexCount) +
                        "/" + std::to_string(batch.range.firstIndexByte) + "+" +
                        std::to_string(batch.range.indexCount);
            }
        }
        return text;
    }
    // The letter is the ID's place among the three sorted materials. An ID outside them gives "?",
    // so an unexpected material shows up in the compared string.
    std::string MaterialName(InstanceID material) const
    {
        for (std::size_t i = 0; i < std::size(m_Materials); ++i)
        {
            if (m_Materials[i] == material)
                return std::string(1, char('A' + i));
        }
        return "?";
    }
    // The number of the texture whose device ID the batch binds (0: none
    // of them; -1: nothing bound).
    std::int32_t BatchTexture(const UIDrawBatch& batch) const
    {
        const std::int32_t id = GetPropertyNameID("_MainTex");
        const ShaderPropertyBlock& sheet = *batch.properties;
        for (int d = 0; d < sheet.GetDescCount(); ++d)
        {
            const ShaderPropertyBlockDesc& desc = sheet.GetDescs()[d];
            // Both the name and the dimension must match before the value at valueIndex is read as
            // a texture ID.
            if (desc.id != id || desc.textureDimension != 2)
                continue;
            // The block holds the device's texture ID and not the object's instance ID, so the
            // search goes through GetTextureID of the textures made so far.
            const auto bound = TextureID(sheet.GetValues()[desc.valueIndex]);
            for (const auto& [name, texture] : m_Textures)
            {
                if (texture->GetTextureID() == bound)
                    return name;
            }
            return 0;
        }
        return -1;
    }
    // The x position of the first vertex of every quad in the vertex buffer,
    // in drawing order.
    std::vector<float> QuadOrigins(int quads) const
    {
        const std::vector<std::uint8_t>& bytes = MemoryBufferGfxDevice::Bytes(m_List.vertexBuffer);
        std::vector<float> xs;
        // A quad has 4 vertices, so quad q starts at vertex 4 * q. The size test admits a quad
        // only if it lies wholly in the buffer; a short buffer thus gives a shorter list, which
        // fails the comparison, and not a read past the end.
        for (int q = 0; q < quads && std::size_t(q + 1) * 4 * sizeof(UIVertex) <= bytes.size(); ++q)
        {
            UIVertex vertex;
            // Copied out and not cast, since a byte vector promises neither the type nor the
            // alignment of UIVertex.
            std::memcpy(&vertex, bytes.data() + std::size_t(q) * 4 * sizeof(UIVertex), sizeof(vertex));
            xs.push_back(vertex.position.x);
        }
        return xs;
    }

    // Declared before m_List and therefore destroyed after it, because the list's buffers come
    // from this device.
    CanvasJobsDevice m_Device;
    // The fixture owns one reference until TearDown. A request made from the mesh adds its own, so
    // a count of 1 means that neither requests nor batch elements hold it.
    SharedMeshData* m_Quad = nullptr;
    InstanceID m_Materials[3] = {};
    std::map<int, Texture2D*> m_Textures;
    std::vector<CanvasDrawRequest> m_Requests;
    CanvasBatchList m_List;
};

// The second rebuild passes a count of 0 while the array still has a request and the totals still
// say 4 and 6, so the empty result has to follow from the count. The earlier batch and its mesh
// reference must go as well.
TEST_P(CanvasBatchTest, EmptyCanvasOrOneWithoutAlphaKeepsNoBatches)
{
    Add(m_Materials[0], 7, 0, 0);
    Rebuild();
    ASSERT_EQ(m_List.batchesInUse, 1);

    // A canvas with no inherited alpha is rebuilt with no instructions.
    UI::RebuildBatches(m_List, 0, m_Requests.data(), 4, 6, 0.0f);
    m_List.WaitForJobs();
    EXPECT_EQ(m_List.batchesInUse, 0);
    EXPECT_TRUE(m_List.groups.empty());
    EXPECT_TRUE(m_List.bounds.IsEmpty());
    EXPECT_EQ(m_Quad->GetRefCount(), 2) << "only the instruction still holds the mesh";

    m_Requests.clear();
    Rebuild();
    EXPECT_EQ(m_List.batchesInUse, 0);
    EXPECT_EQ(m_Quad->GetRefCount(), 1);
}

// The sort goes by material, then by texture: A:7 is the quad at 400, A:8 those at 200 and 600,
// B:9 the one at 0. Equal states keep the order in which they were queued, hence 200 before 600.
TEST_P(CanvasBatchTest, ElementsApartShareADepthAndSortByMaterialAndTexture)
{
    Add(m_Materials[1], 9, 0, 0);
    Add(m_Materials[0], 8, 200, 0);
    Add(m_Materials[0], 7, 400, 0);
    Add(m_Materials[0], 8, 600, 0);
    Rebuild();
    // The middle batch follows 4 vertices and 6 indices, so it starts at vertex 4 and byte 12. Its
    // own 12 indices take 24 bytes, which puts the last batch at byte 36.
    EXPECT_EQ(Describe(), "A:7@0+4/0+6 A:8@4+8/12+12 | B:9@12+4/36+6");
    EXPECT_EQ(QuadOrigins(4), (std::vector<float>{400, 200, 600, 0}));
    EXPECT_EQ(m_List.bounds.min.x, 0.0f);
    // The right edge of the quad at 600, which is 100 wide.
    EXPECT_EQ(m_List.bounds.max.x, 700.0f);
}

TEST_P(CanvasBatchTest, AnOverlappingElementJoinsTheBatchBelowOnlyWhenItCanBatchWithIt)
{
    // Same state over the first quad: same depth, one batch with the quad apart.
    Add(m_Materials[0], 7, 0, 0);
    // Covers the first quad from 50 to 100 on both axes; the quad at 300 touches neither.
    Add(m_Materials[0], 7, 50, 50);
    Add(m_Materials[0], 7, 300, 0);
    Rebuild();
    EXPECT_EQ(Describe(), "A:7@0+12/0+18");

    // Another texture over it goes one depth up, after the quad apart.
    m_Requests[1].texture = Texture(8);
    Rebuild();
    // The quads at 0 and 300 stay on the lower depth and merge, so the quad at 50 is drawn third
    // although it was queued second.
    EXPECT_EQ(Describe(), "A:7@0+8/0+12 A:8@8+4/24+6");
    EXPECT_EQ(QuadOrigins(3), (std::vector<float>{0, 300, 50}));
}

// By state alone the quads at 0 and 800 could merge into "A:7@0+8/0+12". The turned quad queued
// between them stops the sort from bringing them together, which leaves three batches in queue
// order.
TEST_P(CanvasBatchTest, ARotatedElementSplitsTheCanvas)
{
    Add(m_Materials[0], 7, 0, 0);
    Add(m_Materials[0], 8, 200, 0);
    // Turned about the y axis: out of the canvas plane.
    Matrix4x4f turned;
    turned.SetIdentity();
    // The first column sends local x to (70, 0, -70), so the corner (1, 0, 0) lands at (470, 0,
    // -70). The quad's z is no longer constant, which is what clears flat.
    turned.Get(0, 0) = 70.0f;
    turned.Get(2, 0) = -70.0f;
    turned.Get(1, 1) = 100.0f;
    turned.Get(0, 3) = 400.0f;
    m_Requests[1].SetMatrixAndBounds(turned, CanvasBounds{Vector3f(0, 0, 0), Vector3f(1, 1, 0)});
    ASSERT_EQ(m_Requests[1].flat, 0);
    // Apart from both, with the first one's state: still drawn last.
    Add(m_Materials[0], 7, 800, 0);
    Rebuild();
    EXPECT_EQ(Describe(), "A:7@0+4/0+6 A:8@4+4/12+6 A:7@8+4/24+6");
    EXPECT_EQ(QuadOrigins(3), (std::vector<float>{0, 400, 800}));
}

// A mesh of 7500 quads has 30000 vertices and 45000 indices. Two meshes make 60000 vertices,
// within reach of a 16-bit index; a third would make 90000, so it opens a batch at vertex 60000
// and byte 90000 * 2 = 180000.
TEST_P(CanvasBatchTest, ABatchClosesBeforeTheSixteenBitLimit)
{
    SharedMeshData* large = MakeCanvasQuadMesh(7500);
    for (int i = 0; i < 3; ++i)
        m_Requests.push_back(MakeCanvasQuad(large, m_Materials[0], Texture(7), 0, 0, 100, 100));
    // The requests hold references of their own, so the mesh outlives this release.
    large->Release(kMemVertexData);
    Rebuild();
    EXPECT_EQ(Describe(), "A:7@0+60000/0+90000 A:7@60000+30000/180000+45000");
    // Indices are relative to each batch's base vertex.
    const std::vector<std::uint8_t>& bytes = MemoryBufferGfxDevice::Bytes(m_List.indexBuffer);
    std::uint16_t indices[2];
    // Index 6 opens the batch's second quad and names vertex 4. Index 44999 is the last and names
    // vertex 29999, which would be 89999 if counted from the start of the buffer.
    std::memcpy(&indices[0], bytes.data() + 180000 + 2 * 6, 2);
    std::memcpy(&indices[1], bytes.data() + 180000 + 2 * 44999, 2);
    EXPECT_EQ(indices[0], 4);
    EXPECT_EQ(indices[1], 29999);
}

TEST_P(CanvasBatchTest, ClipRectanglesBatchWithinTheToleranceOrWithClippingOff)
{
    struct Case
    {
        const char* name;
        std::uint8_t clipping;
        float offset;
        const char* batches;
    };
    const Case cases[] = {
        {"clipping on, 5e-7 apart", 1, 5e-7f, "A:7@0+8/0+12"},
        {"clipping on, 1e-4 apart", 1, 1e-4f, "A:7@0+4/0+6 A:7@4+4/12+6"},
        {"clipping off, 10 apart", 0, 10.0f, "A:7@0+8/0+12"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Requests.clear();
        Add(m_Materials[0], 7, 0, 0);
        Add(m_Materials[0], 7, 200, 0);
        for (CanvasDrawRequest& request : m_Requests)
        {
            request.rectClipping = c.clipping;
            request.clipRect = CanvasClipRect{0.25f, 0.5f, 400.0f, 300.0f};
        }
        // Floats near 0.25 lie about 3e-8 apart, so even the 5e-7 offset survives the addition and
        // reaches the comparison.
        m_Requests[1].clipRect.x += c.offset;
        Rebuild();
        EXPECT_EQ(Describe(), c.batches);
    }
    // The list still holds the last case. The rectangle is stored as a corner and a size but bound
    // as two corners: 0.25 + 400 = 400.25 and 0.5 + 300 = 300.5. The values are those of the first
    // quad, not of the one shifted by 10, and they are bound with clipping off too.
    const float* clip = m_List.batches[0].properties->GetVector(GetPropertyNameID("_ClipRect"));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(std::vector<float>(clip, clip + 4), (std::vector<float>{0.25f, 0.5f, 400.25f, 300.5f}));
}

TEST_P(CanvasBatchTest, ASubMeshTooLargeForAnyBatchIsSkippedWhileTheRestDraws)
{
    // 17500 quads have 70000 vertices, more than a 16-bit index can address even in a batch of
    // their own.
    SharedMeshData* huge = MakeCanvasQuadMesh(17500);
    m_Requests.push_back(MakeCanvasQuad(huge, m_Materials[0], Texture(7), 0, 0, 100, 100));
    Add(m_Materials[0], 7, 300, 0);
    Rebuild();
    EXPECT_EQ(Describe(), "A:7@0+4/0+6");
    // The drawn quad is at the start of the buffer, so the skipped one leaves no gap.
    EXPECT_EQ(QuadOrigins(1), (std::vector<float>{300}));
    m_Requests.clear();
    EXPECT_EQ(huge->GetRefCount(), 1) << "the skipped element gave its reference back";
    huge->Release(kMemVertexData);
}

// The first of two requests is spoiled. The intact one uses material B, so the expected string
// tells which of them survived, and its start at vertex 0 shows that the dropped one took no room.
// In the last case 4 vertices starting at 2 would end at 6 in a mesh of 4.
TEST_P(CanvasBatchTest, ElementsThatCannotBeDrawnAreDroppedAndGiveTheirReferencesBack)
{
    struct Case
    {
        const char* name;
        // The lambdas convert to a plain function pointer because they capture nothing, so the
        // dead material has to come in as an argument.
        void (*spoil)(CanvasDrawRequest&, InstanceID deadMaterial);
    };
    const Case cases[] = {
        {"no mesh data", [](CanvasDrawRequest& r, InstanceID) { r.SetMeshData(nullptr); }},
        {"empty sub-mesh", [](CanvasDrawRequest& r, InstanceID) { r.subMeshes[0].indexCount = 0; }},
        {"no sub-mesh", [](CanvasDrawRequest& r, InstanceID) { r.subMeshCount = 0; }},
        {"culled", [](CanvasDrawRequest& r, InstanceID) { r.cull = 1; }},
        {"transparent", [](CanvasDrawRequest& r, InstanceID) { r.color.a = 0.0f; }},
        {"group alpha 0", [](CanvasDrawRequest& r, InstanceID) { r.groupAlpha = 0.0f; }},
        {"dead material", [](CanvasDrawRequest& r, InstanceID dead) { r.materials[0] = dead; }},
        {"zero-area footprint",
         [](CanvasDrawRequest& r, InstanceID) {
             // With local y scaled to 0 the quad becomes a line from x 0 to 100 that covers no
             // area.
             Matrix4x4f line = r.matrix;
             line.Get(1, 1) = 0.0f;
             r.SetMatrixAndBounds(line, r.localBounds);
         }},
        {"sub-mesh past the mesh's vertices", [](CanvasDrawRequest& r, InstanceID) { r.subMeshes[0].firstVertex = 2; }},
    };
    // Made and destroyed at once, which gives an ID that was really handed out but no longer leads
    // to an object.
    const InstanceID dead = MakeMaterial();
    DestroyObjectNow(FindObjectInInstanceIDMap(dead));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Requests.clear();
        Add(m_Materials[0], 7, 0, 0);
        c.spoil(m_Requests[0], dead);
        Add(m_Materials[1], 7, 300, 0);
        Rebuild();
        EXPECT_EQ(Describe(), "B:7@0+4/0+6");
        m_Requests.clear();
        EXPECT_EQ(m_Quad->GetRefCount(), 1);
    }
}

TEST_P(CanvasBatchTest, WithoutASchedulerTheRebuildReportsAndKeepsNothing)
{
    Add(m_Materials[0], 7, 0, 0);
    JobSchedulerDestroy();
    {
        LogTypeCapture log;
        Rebuild();
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], "RebuildBatches: the job scheduler does not exist");
    }
    EXPECT_TRUE(m_List.groups.empty());
    m_Requests.clear();
    EXPECT_EQ(m_Quad->GetRefCount(), 1) << "no element kept a reference";
    // TearDown destroys the scheduler, so the test must leave one in place.
    JobSchedulerCreate();
}

// The two quads share a state and do not overlap, so without the nested canvas they would be one
// batch. Its request carries no mesh or material and counts for its position alone. The last group
// goes on in the same buffers, at vertex 4 and byte 12.
TEST_P(CanvasBatchTest, ANestedCanvasMakesAGroupOfItsOwnAndKeepsItsPlace)
{
    Add(m_Materials[0], 7, 0, 0);
    CanvasDrawRequest nested;
    nested.nestedCanvas = 1;
    nested.flat = 1;
    m_Requests.push_back(nested);
    Add(m_Materials[0], 7, 300, 0);
    Rebuild();
    EXPECT_EQ(Describe(), "A:7@0+4/0+6 | nested | A:7@4+4/12+6");
}

TEST_P(CanvasBatchTest, InstanceColoursCarryTheCanvasAlphaAndTheGroupAlpha)
{
    SharedMeshData* tinted = MakeCanvasQuadMesh(1, ColorRGBA32(200, 100, 50, 255));
    m_Requests.push_back(MakeCanvasQuad(tinted, m_Materials[0], 7, 0, 0, 10, 10));
    tinted->Release(kMemVertexData);
    m_Requests[0].color = ColorRGBAf(0.5f, 1.0f, 1.0f, 1.0f);
    m_Requests[0].groupAlpha = 0.5f;
    Rebuild(0.5f);
    UIVertex vertex;
    std::memcpy(&vertex, MemoryBufferGfxDevice::Bytes(m_List.vertexBuffer).data(), sizeof(vertex));
    // Alpha byte 128 of the canvas, times the group's 0.5.
    EXPECT_EQ(vertex.color, ColorRGBA32(100, 100, 50, 64));
}

TEST_P(CanvasBatchTest, BuffersGrowAndAreNeverShrunk)
{
    Add(m_Materials[0], 7, 0, 0);
    Add(m_Materials[0], 7, 200, 0);
    Rebuild();
    VertexBuffer* vertices = m_List.vertexBuffer;
    EXPECT_EQ(vertices->GetSizeBytes(), 8 * sizeof(UIVertex));
    // Two quads have 12 indices of 2 bytes.
    EXPECT_EQ(m_List.indexBuffer->GetSizeBytes(), 24u);
    m_Requests.pop_back();
    Rebuild();
    EXPECT_EQ(m_List.vertexBuffer, vertices);
    EXPECT_EQ(vertices->GetSizeBytes(), 8 * sizeof(UIVertex));
    // The second rebuild needs 4 of the 8 vertices, so the first buffer serves both.
    EXPECT_EQ(m_Device.vertexBuffersCreated, 1);
    m_List.Release();
    EXPECT_EQ(m_List.vertexBuffer, nullptr);
    // The vertex buffer and the index buffer.
    EXPECT_EQ(m_Device.buffersDeleted, 2);
}

// With room for 4 vertices and 6 indices, the second quad would need vertices 4 to 7 and is left
// out. Its mesh reference must come back all the same.
TEST_P(CanvasBatchTest, TotalsSmallerThanTheContentWriteOnlyWhatFits)
{
    Add(m_Materials[0], 7, 0, 0);
    Add(m_Materials[0], 7, 200, 0);
    // The caller's totals size the buffers for one quad only.
    UI::RebuildBatches(m_List, int(m_Requests.size()), m_Requests.data(), 4, 6, 1.0f);
    m_List.WaitForJobs();
    EXPECT_EQ(MemoryBufferGfxDevice::Bytes(m_List.vertexBuffer).size(), 4 * sizeof(UIVertex));
    EXPECT_EQ(QuadOrigins(1), (std::vector<float>{0}));
    m_Requests.clear();
    EXPECT_EQ(m_Quad->GetRefCount(), 1);
}

// The names end in "0Workers" or "4Workers", since gtest accepts letters, digits and underscores
// there.
INSTANTIATE_TEST_SUITE_P(Workers, CanvasBatchTest, ::testing::Values(0, 4),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::to_string(param.param) + "Workers";
                         });

// Each case changes one field of a copy of a, so a false result comes from that field alone. The
// clip tolerance lets 1e-6 through and stops 1e-5.
TEST(CanvasBatchElementTest, CanBatchWithComparesStateAndToleratesTinyClipDifferences)
{
    UIBatchElement a;
    a.material = 5;
    a.texture = 7;
    a.rectClipping = 1;
    a.clipRect = CanvasClipRect{0, 0, 100, 100};
    struct Case
    {
        const char* name;
        void (*change)(UIBatchElement&);
        bool batches;
    };
    const Case cases[] = {
        {"equal", [](UIBatchElement&) {}, true},
        {"clip 1e-6 apart", [](UIBatchElement& b) { b.clipRect.x = 1e-6f; }, true},
        {"clip 1e-5 apart", [](UIBatchElement& b) { b.clipRect.x = 1e-5f; }, false},
        {"other material", [](UIBatchElement& b) { b.material = 6; }, false},
        {"other texture", [](UIBatchElement& b) { b.texture = 8; }, false},
        {"alpha texture", [](UIBatchElement& b) { b.alphaTexture = 1; }, false},
        {"not flat", [](UIBatchElement& b) { b.flat = 0; }, false},
        {"nested canvas", [](UIBatchElement& b) { b.nestedCanvas = 1; }, false},
        {"clipping off on one", [](UIBatchElement& b) { b.rectClipping = 0; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        UIBatchElement b = a;
        c.change(b);
        EXPECT_EQ(a.CanBatchWith(b), c.batches);
    }
    // The table shows that a flat and a non-flat element do not batch; the same object on both
    // sides is accepted in spite of flat being 0.
    UIBatchElement rotated = a;
    rotated.flat = 0;
    EXPECT_TRUE(rotated.CanBatchWith(rotated)) << "an element always batches with itself";
    // With clipping off on both sides the rectangles are not compared, so (0, 0, 100, 100) and
    // (50, 50, 1, 1) still batch.
    a.rectClipping = 0;
    UIBatchElement unclipped = a;
    unclipped.clipRect = CanvasClipRect{50, 50, 1, 1};
    EXPECT_TRUE(a.CanBatchWith(unclipped));
}

// A registered handle points at its data and stores its places there, so both sides have to be
// undone together. The handles are declared outside the inner scope so that they can be examined
// after the data's destructor has run.
TEST(CanvasRenderDataTest, RegisteringAddsAnInstructionAndClearingUnregistersEveryHandle)
{
    SharedMeshData* mesh = MakeCanvasQuadMesh();
    CanvasDrawRequestHandle main;
    CanvasDrawRequestHandle pop;
    {
        CanvasRenderData data;
        data.Register(main);
        data.Register(pop);
        EXPECT_EQ(data.dirty, kCanvasBatchesDirty | kCanvasOrderDirty);
        ASSERT_EQ(data.instructions.size(), 2u);
        EXPECT_EQ(pop.renderData, &data);
        EXPECT_EQ(pop.instructionIndex, 1);
        EXPECT_EQ(pop.handleIndex, 1);
        EXPECT_EQ(data.instructions[1].index, 1);
        EXPECT_EQ(data.instructions[0].color, ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(data.instructions[0].flat, 1);
        data.instructions[0].SetMeshData(mesh);
        // Set by hand to give Clear a total to reset.
        data.vertexTotal = 4;
        EXPECT_EQ(mesh->GetRefCount(), 2);

        data.Clear();
        EXPECT_FALSE(main.IsRegistered());
        EXPECT_EQ(main.instructionIndex, -1);
        EXPECT_EQ(pop.handleIndex, -1);
        EXPECT_EQ(pop.depth, -1);
        EXPECT_TRUE(data.instructions.empty());
        EXPECT_EQ(data.vertexTotal, 0);
        EXPECT_EQ(mesh->GetRefCount(), 1);

        // Leaves a registered handle and a mesh reference in the data when the scope ends, so the
        // destructor has both to undo.
        data.Register(main);
        data.instructions[0].SetMeshData(mesh);
    }
    EXPECT_FALSE(main.IsRegistered()) << "destroying the data unregisters too";
    EXPECT_EQ(mesh->GetRefCount(), 1);
    mesh->Release(kMemVertexData);
}
} // namespace
