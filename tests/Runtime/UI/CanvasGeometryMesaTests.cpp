// The geometry job on a headless Mesa context: the device maps the canvas's
// GL buffers, the job fills them, completing the fence unmaps them; the bytes
// are read back from the GL buffers, in gamma and in linear colour space.
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "tests/Runtime/UI/CanvasTestSupport.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Ten times the cosine of 45 degrees. The turned matrix scales by 10, so its x and z columns hold
// plus or minus this value and each have length 10.
constexpr float kCos45x10 = 7.0710678f;
constexpr float kCos45 = 0.70710678f;

// Copies the bytes out before unmapping, because the mapped pointer is valid only until then. A
// failed map gives an empty vector, so the callers' comparisons fail instead of reading through
// null.
std::vector<std::uint8_t> ReadCanvasBytes(DataBufferGLES* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(size);
    const void* mapped = data->Map(0, static_cast<int>(size), GL_MAP_READ_BIT);
    if (mapped == nullptr)
        return {};
    std::memcpy(bytes.data(), mapped, bytes.size());
    data->Unmap();
    return bytes;
}
// The downcast is unchecked and holds only for a buffer made by a GLES device, such as the one
// SetUp creates.
std::vector<std::uint8_t> ReadCanvasBuffer(VertexBuffer* buffer)
{
    return ReadCanvasBytes(static_cast<VertexBufferGLES*>(buffer)->GetDataBuffer(), buffer->GetSizeBytes());
}
std::vector<std::uint8_t> ReadCanvasBuffer(IndexBuffer* buffer)
{
    return ReadCanvasBytes(static_cast<IndexBufferGLES*>(buffer)->GetDataBuffer(), buffer->GetSizeBytes());
}

// The parameter is the colour space SetUp stores in the player settings: 0 runs the test in gamma,
// 1 in linear.
class CanvasGeometryMesaTest : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // Set before the scheduler is created and put back to -1 only after it is destroyed, so
        // the override covers the scheduler's whole life.
        SetJobSchedulerProcessorCountOverride(5);
        JobSchedulerCreate();
        StartEngineObjectsForTest();
        m_Gles = CreateMesaDeviceForTests(16);
        m_Settings = NewObjectOfClass<PlayerSettings>(kMemBaseObject, kCreateObjectDefault);
        m_Settings->AllocateInstanceID();
        m_Settings->m_ActiveColorSpace = GetParam();
        SetGlobalManager(kManagerPlayerSettings, m_Settings);
    }
    void TearDown() override
    {
        // The batch list goes first because it holds GL buffers, which must be released while
        // their device still exists.
        m_List.Release();
        m_Requests.clear();
        if (m_Gles != nullptr)
            DestroyMesaDeviceForTests();
        // Unregistered before the object model stops, so that the manager slot is not left
        // pointing at the settings object.
        SetGlobalManager(kManagerPlayerSettings, nullptr);
        StopEngineObjectsForTest();
        JobSchedulerDestroy();
        SetJobSchedulerProcessorCountOverride(-1);
    }

    GfxDeviceGLES* m_Gles = nullptr;
    PlayerSettings* m_Settings = nullptr;
    std::vector<CanvasDrawRequest> m_Requests;
    CanvasBatchList m_List;
};

// Both requests share one mesh and one material and differ in the third argument of MakeCanvasQuad
// and in their matrix. They must end up as two batches in one vertex and one index buffer.
TEST_P(CanvasGeometryMesaTest, TwoBatchesWithARotatedElementLandInTheGLBuffers)
{
    ASSERT_NE(m_Gles, nullptr);
    Orvix::Material* material = NewObjectOfClass<Orvix::Material>(kMemBaseObject, kCreateObjectDefault);
    material->AllocateInstanceID();
    // Red 255, blue 0 and alpha 255 are the same in both colour spaces, so only the green 128
    // tells the two runs apart.
    SharedMeshData* orange = MakeCanvasQuadMesh(1, ColorRGBA32(255, 128, 0, 255));
    m_Requests.push_back(MakeCanvasQuad(orange, material->GetInstanceID(), 7, 0, 0, 10, 10));
    m_Requests.push_back(MakeCanvasQuad(orange, material->GetInstanceID(), 8, 0, 0, 10, 10));
    orange->Release(kMemVertexData);
    // Turned 45 degrees about the y axis, at x = 50, scale 10.
    Matrix4x4f turned;
    turned.SetIdentity();
    // Get takes row, then column. Local x becomes (7.07, 0, -7.07), so the corner at x = 1, y = 0
    // lands at (57.07, 0, -7.07), which is expected vertex 5.
    turned.Get(0, 0) = kCos45x10;
    turned.Get(2, 0) = -kCos45x10;
    turned.Get(1, 1) = 10.0f;
    turned.Get(0, 2) = kCos45x10;
    turned.Get(2, 2) = kCos45x10;
    turned.Get(0, 3) = 50.0f;
    // Goes through the setter so that what depends on the matrix follows it: the turned quad
    // varies in z, and the next line checks that it no longer counts as flat.
    m_Requests[1].SetMatrixAndBounds(turned, m_Requests[1].localBounds);
    ASSERT_EQ(m_Requests[1].flat, 0);

    // Two quads of 4 vertices and 6 indices give the totals 8 and 12.
    UI::RebuildBatches(m_List, 2, m_Requests.data(), 8, 12, 1.0f);
    m_List.WaitForJobs();
    ASSERT_EQ(m_List.batchesInUse, 2);
    // The second batch starts after the first quad: 4 vertices in, and 6 indices of 2 bytes each,
    // 12 bytes in.
    EXPECT_EQ(m_List.batches[1].range.baseVertex, 4);
    EXPECT_EQ(m_List.batches[1].range.firstIndexByte, 12u);

    // Both quads' indices are relative to their own batch.
    const std::vector<std::uint8_t> indexBytes = ReadCanvasBuffer(m_List.indexBuffer);
    // Little-endian 16-bit indices 0 1 2, 0 2 3, twice. The second batch starts again at 0 because
    // its baseVertex of 4 is added when drawing.
    const std::vector<std::uint8_t> expectedIndices = {0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0,
                                                       0, 0, 1, 0, 2, 0, 0, 0, 2, 0, 3, 0};
    EXPECT_EQ(indexBytes, expectedIndices);

    const std::vector<std::uint8_t> vertexBytes = ReadCanvasBuffer(m_List.vertexBuffer);
    // Must be fatal: the copy below reads eight whole vertices, and a failed map would have
    // returned no bytes.
    ASSERT_EQ(vertexBytes.size(), 8 * sizeof(UIVertex));
    UIVertex vertices[8];
    std::memcpy(vertices, vertexBytes.data(), sizeof(vertices));

    struct Expected
    {
        // Index into the whole buffer: 0 to 3 are the flat quad and 4 to 7 the turned one, so 5
        // and 7 are that quad's corners 1 and 3.
        int vertex;
        Vector3f position;
        Vector3f normal;
        Vector4f tangent;
        float uv0[2];
    };
    // Normal and tangent are both divided by 10. The turned normal is (-7.07, 0, -7.07) / 10 =
    // (-0.707, 0, -0.707), of length 1, while the flat one is (0, 0, -1) / 10, of length 0.1.
    const Expected expected[] = {
        // Flat: scale 10 in x and y, 1 in z, so the normal is divided by 10.
        {0, {0, 0, 0}, {0, 0, -0.1f}, {1, 0, 0, -1}, {0, 0}},
        {2, {10, 10, 0}, {0, 0, -0.1f}, {1, 0, 0, -1}, {1, 1}},
        {5, {50 + kCos45x10, 0, -kCos45x10}, {-kCos45, 0, -kCos45}, {kCos45, 0, -kCos45, -1}, {1, 0}},
        {7, {50, 10, 0}, {-kCos45, 0, -kCos45}, {kCos45, 0, -kCos45, -1}, {0, 1}},
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(e.vertex);
        const UIVertex& v = vertices[e.vertex];
        EXPECT_NEAR(v.position.x, e.position.x, 1e-4f);
        EXPECT_NEAR(v.position.y, e.position.y, 1e-4f);
        EXPECT_NEAR(v.position.z, e.position.z, 1e-4f);
        EXPECT_NEAR(v.normal.x, e.normal.x, 1e-5f);
        EXPECT_NEAR(v.normal.y, e.normal.y, 1e-5f);
        EXPECT_NEAR(v.normal.z, e.normal.z, 1e-5f);
        EXPECT_NEAR(v.tangent.x, e.tangent.x, 1e-5f);
        EXPECT_NEAR(v.tangent.z, e.tangent.z, 1e-5f);
        EXPECT_EQ(v.tangent.w, e.tangent.w);
        EXPECT_EQ(v.uv0[0], e.uv0[0]);
        EXPECT_EQ(v.uv0[1], e.uv0[1]);
        EXPECT_EQ(v.uv1[0], 0.0f);
        EXPECT_EQ(v.uv1[1], 0.0f);
        // Green 128 is 0.2158 once linear: 55.
        EXPECT_EQ(v.color, GetParam() == 1 ? ColorRGBA32(255, 55, 0, 255) : ColorRGBA32(255, 128, 0, 255));
    }
}

// The generator turns the parameter into the suffix of the test name, so a failure shows its
// colour space. The names must differ from each other.
INSTANTIATE_TEST_SUITE_P(ColorSpace, CanvasGeometryMesaTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return param.param == 1 ? std::string("Linear") : std::string("Gamma");
                         });
} // namespace
