// The buffer pool, pool buffers, the device's index and vertex buffers and
// the vertex attribute set-up, checked against the recorded GL calls.
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

namespace
{
std::string* s_BufferConsole = nullptr;

bool CaptureBufferConsole(int, const char* format, va_list args)
{
    if (s_BufferConsole != nullptr)
    {
        char line[512];
        std::vsnprintf(line, sizeof(line), format, args);
        *s_BufferConsole += line;
    }
    return true;
}

class BufferGLESTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        s_BufferConsole = &m_Console;
        SetConsolePrintHook(CaptureBufferConsole);
    }
    void TearDown() override
    {
        SetConsolePrintHook(nullptr);
        s_BufferConsole = nullptr;
        RecordingDeviceTest::TearDown();
    }

    // A free buffer of the size in the pool's bucket, never drawn.
    static DataBufferGLES* AddFree(BufferPoolGLES& pool, int size, int usage = kDataBufferDynamicVertex)
    {
        DataBufferGLES* buffer = pool.AcquireBuffer(size, usage);
        buffer->Release();
        return buffer;
    }

    std::string m_Console;
};
} // namespace

TEST_F(BufferGLESTest, AcquireTakesTheSmallestFreeBufferBelowTwiceTheSize)
{
    MakeDevice();
    BufferPoolGLES& pool = GetBufferPool();
    AddFree(pool, 900);
    DataBufferGLES* fits = AddFree(pool, 1500);
    AddFree(pool, 2500);
    AddFree(pool, 1200, kDataBufferDynamicIndex); // another usage's bucket
    DataBufferGLES* taken = pool.AcquireBuffer(1000, kDataBufferDynamicVertex);
    EXPECT_EQ(taken, fits);
    EXPECT_EQ(pool.GetFreeCount(kDataBufferDynamicVertex), 2);
    taken->Release();

    DestroyBufferPool();
    BufferPoolGLES& fresh = GetBufferPool();
    DataBufferGLES* tooBig = AddFree(fresh, 2000);
    DataBufferGLES* made = fresh.AcquireBuffer(1000, kDataBufferDynamicVertex);
    EXPECT_NE(made, tooBig);
    EXPECT_EQ(made->GetSize(), 1000);
    EXPECT_FALSE(made->HasStorage());
    made->Release();
}

TEST_F(BufferGLESTest, ABufferDrawnAndReleasedInOneFrameWaitsFourFrames)
{
    MakeDevice();
    BufferPoolGLES& pool = GetBufferPool();
    DataBufferGLES* buffer = pool.AcquireBuffer(256, kDataBufferDynamicVertex);
    std::vector<DataBufferGLES*> others;
    buffer->MarkUsed();
    EXPECT_TRUE(buffer->IsInFlight());
    buffer->Release();
    for (int frame = 1; frame <= 3; ++frame)
    {
        pool.OnFrameEnd();
        EXPECT_EQ(pool.GetPendingCount(), 1) << frame;
        DataBufferGLES* other = pool.AcquireBuffer(256, kDataBufferDynamicVertex);
        EXPECT_NE(other, buffer);
        others.push_back(other);
    }
    pool.OnFrameEnd();
    EXPECT_EQ(pool.GetPendingCount(), 0);
    DataBufferGLES* again = pool.AcquireBuffer(256, kDataBufferDynamicVertex);
    EXPECT_EQ(again, buffer);
    again->Release();
    for (DataBufferGLES* other : others)
        other->Release();
}

TEST_F(BufferGLESTest, GarbageCollectionKeepsLargeBuffersForFewerFrames)
{
    MakeDevice();
    BufferPoolGLES& pool = GetBufferPool();
    auto usedNowAndReleased = [&](int size) {
        DataBufferGLES* buffer = pool.AcquireBuffer(size, kDataBufferStaticVertex);
        buffer->EnsureStorage(size);
        buffer->MarkUsed();
        buffer->Release();
        return buffer->GetGLName();
    };
    while (pool.GetFrame() < 13)
        pool.OnFrameEnd();
    const GLuint small = usedNowAndReleased(6000);
    while (pool.GetFrame() < 61)
        pool.OnFrameEnd();
    const GLuint large = usedNowAndReleased(600000);
    m_GL.Clear();
    while (pool.GetFrame() < 70)
        pool.OnFrameEnd();
    // Frame 70: the large one idle 9 frames goes, the small one idle 57 stays.
    EXPECT_EQ(m_GL.Filter("glDeleteBuffers"), std::vector<std::string>{Call("glDeleteBuffers", large)});
    EXPECT_EQ(pool.GetFreeCount(kDataBufferStaticVertex), 1);
    while (pool.GetFrame() < 80)
        pool.OnFrameEnd();
    EXPECT_EQ(m_GL.Filter("glDeleteBuffers").back(), Call("glDeleteBuffers", small));
    EXPECT_EQ(pool.GetFreeCount(kDataBufferStaticVertex), 0);
}

TEST_F(BufferGLESTest, UsagesGiveHintsAndTargets)
{
    MakeDevice();
    const GLenum hints[9] = {GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_STATIC_COPY, GL_STATIC_DRAW, GL_DYNAMIC_DRAW,
                             GL_STATIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW, GL_DYNAMIC_DRAW};
    for (int usage = 0; usage < 9; ++usage)
        EXPECT_EQ(GLUsageForBufferUsage(usage), hints[usage]) << usage;
    EXPECT_EQ(m_Console.find("ERROR"), std::string::npos);
    m_Console.clear();
    EXPECT_EQ(GLUsageForBufferUsage(9), static_cast<GLenum>(GL_DYNAMIC_DRAW));
    EXPECT_EQ(m_Console, "ERROR: Invalid DataBufferGLES usage: 9");

    // {usage, mali, copy buffer, target}
    const int cases[][4] = {{0, 0, 1, 2}, {1, 1, 1, 1}, {0, 0, 0, 1}, {3, 0, 1, 2}, {4, 1, 1, 0},
                            {3, 0, 0, 0}, {2, 1, 1, 2}, {6, 0, 0, 1}, {8, 0, 1, 2}};
    DeviceCaps caps;
    for (const auto& c : cases)
    {
        caps.gles.maliBufferUsage = c[1] != 0;
        caps.gles.hasCopyBuffer = c[2] != 0;
        EXPECT_EQ(TargetForUsage(c[0], caps), c[3]) << c[0] << " " << c[1] << " " << c[2];
    }
}

TEST_F(BufferGLESTest, PartialWritesKeepTheRestOfAnInFlightBuffer)
{
    GfxDeviceGLES& device = MakeDevice();
    ASSERT_TRUE(device.GetApi().Caps().gles.hasMapBufferRange);
    VertexBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertices, kGfxBufferUsageDynamic, 1, 64, nullptr, 0);
    auto* gles = static_cast<VertexBufferGLES*>(vertices);
    const GLuint first = gles->GetGLBuffer();

    // Idle: written in place, only the range invalidated.
    m_GL.Clear();
    ASSERT_NE(device.BeginVertexBufferWrite(vertices, 0, 32), nullptr);
    device.EndVertexBufferWrite(vertices, 32);
    EXPECT_EQ(gles->GetGLBuffer(), first);
    const GLbitfield rangeAccess = GL_MAP_WRITE_BIT | GL_MAP_FLUSH_EXPLICIT_BIT | GL_MAP_INVALIDATE_RANGE_BIT;
    EXPECT_EQ(m_GL.Filter("glMapBufferRange"),
              std::vector<std::string>{Call("glMapBufferRange", GL_COPY_WRITE_BUFFER, 0, 32, rangeAccess)});
    EXPECT_EQ(m_GL.Filter("glFlushMappedBufferRange"),
              std::vector<std::string>{Call("glFlushMappedBufferRange", GL_COPY_WRITE_BUFFER, 0, 32)});

    // In flight: a whole-size replacement that carries the first half.
    gles->GetDataBuffer()->MarkUsed();
    m_GL.Clear();
    ASSERT_NE(device.BeginVertexBufferWrite(vertices, 32, 32), nullptr);
    device.EndVertexBufferWrite(vertices, 32);
    EXPECT_NE(gles->GetGLBuffer(), first);
    EXPECT_EQ(gles->GetDataBuffer()->GetSize(), 64);
    EXPECT_EQ(m_GL.Filter("glBufferData"),
              std::vector<std::string>{Call("glBufferData", GL_COPY_WRITE_BUFFER, 64, GL_DYNAMIC_DRAW)});
    EXPECT_EQ(m_GL.Filter("glCopyBufferSubData"),
              std::vector<std::string>{Call("glCopyBufferSubData", GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 32)});
    EXPECT_EQ(m_GL.Filter("glMapBufferRange"),
              std::vector<std::string>{Call("glMapBufferRange", GL_COPY_WRITE_BUFFER, 32, 32, rangeAccess)});

    // Past the end: refused, nothing mapped.
    m_GL.Clear();
    EXPECT_EQ(device.BeginVertexBufferWrite(vertices, 48, 32), nullptr);
    EXPECT_TRUE(m_GL.Filter("glMap").empty());
    device.DeleteVertexBuffer(vertices);
}

TEST_F(BufferGLESTest, StagingWritesUploadTheirRangeAndFreeAStaticCopy)
{
    GfxDeviceGLES& device = MakeDevice();
    GetDeviceCaps().gles.hasMapBufferRange = false;
    for (int mode : {kGfxBufferUsageStatic, kGfxBufferUsageDynamic})
    {
        IndexBuffer* indices = device.CreateIndexBuffer();
        device.UpdateIndexBuffer(indices, mode, 1, 100, nullptr, 0);
        auto* gles = static_cast<IndexBufferGLES*>(indices);
        gles->GetDataBuffer()->MarkUsed();
        m_GL.Clear();
        auto* bytes = static_cast<std::uint8_t*>(device.BeginIndexBufferWrite(indices, 40, 20));
        ASSERT_NE(bytes, nullptr);
        bytes[0] = 7;
        device.EndIndexBufferWrite(indices, 20);
        EXPECT_EQ(m_GL.Filter("glBufferSubData"),
                  std::vector<std::string>{Call("glBufferSubData", GL_COPY_WRITE_BUFFER, 40, 20)})
            << mode;
        // The replacement got the bytes before and after the written range.
        EXPECT_EQ(m_GL.Filter("glCopyBufferSubData"),
                  (std::vector<std::string>{
                      Call("glCopyBufferSubData", GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 0, 0, 40),
                      Call("glCopyBufferSubData", GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, 60, 60, 40)}));
        EXPECT_EQ(gles->HasStagingCopy(), mode != kGfxBufferUsageStatic) << mode;
        device.DeleteIndexBuffer(indices);
    }
}

TEST_F(BufferGLESTest, AttributeSetupFollowsTheInputSlotTable)
{
    m_GL.driver.integers[GL_MAX_VERTEX_ATTRIBS] = 8;
    GfxDeviceGLES& device = MakeDevice();
    VertexBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertices, kGfxBufferUsageStatic, 1, 1024, nullptr, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {1, 0, kVertexFormatColor, 4}; // stream 1: missing
    layout.channels[kShaderChannelTexCoord0] = {0, 12, kVertexFormatFloat, 2};
    layout.channels[kShaderChannelTangent] = {0, 20, kVertexFormatUInt32, 1}; // a bone index
    ChannelAssigns bindings;
    bindings.Bind(kShaderChannelVertex, 0);
    bindings.Bind(kShaderChannelColor, 1);
    bindings.Bind(kShaderChannelTangent, 2);    // integer: location 2
    bindings.Bind(kShaderChannelTexCoord0, 4);  // texture coordinate 0: location 3
    bindings.Bind(kShaderChannelTexCoord0, 11); // texture coordinate 7: location 10
    VertexStreamSource stream{vertices, 24};

    m_Console.clear();
    m_GL.Clear();
    SetupVertexAttributes(device, bindings, layout, &stream, 2, 1, 4);
    EXPECT_EQ(m_Console, "Warning: Exceeds maximum vertex attributes.\n");
    // The colour the mesh lacks reads the default buffer (stride 8).
    const auto* defaults = static_cast<VertexBufferGLES*>(device.GetDefaultVertexBuffer(0, 4));
    EXPECT_EQ(m_GL.Filter("glVertexAttrib"),
              (std::vector<std::string>{Call("glVertexAttribPointer", 0, 3, GL_FLOAT, 0, 24, 48),
                                        Call("glVertexAttribPointer", 1, 4, GL_UNSIGNED_BYTE, 1, 8, 16),
                                        Call("glVertexAttribIPointer", 2, 1, GL_UNSIGNED_INT, 24, 68),
                                        Call("glVertexAttribPointer", 3, 2, GL_FLOAT, 0, 24, 60)}));
    EXPECT_EQ(m_GL.Count(Call("glBindBuffer", GL_ARRAY_BUFFER, defaults->GetGLBuffer())), 1);
    EXPECT_TRUE(defaults->GetDataBuffer()->IsInFlight());

    // Without a default-data count the colour location is disabled.
    m_GL.Clear();
    SetupVertexAttributes(device, bindings, layout, &stream, 2, 1, 0);
    EXPECT_TRUE(m_GL.Filter("glVertexAttrib").empty());
    EXPECT_EQ(m_GL.Filter("glDisable"), std::vector<std::string>{Call("glDisableVertexAttribArray", 1)});

    // Location 0 is never disabled, the others are when unused.
    m_GL.Clear();
    SetupVertexAttributes(device, ChannelAssigns(), layout, &stream, 0, 1, 0);
    EXPECT_EQ(m_GL.Filter("glDisable"),
              (std::vector<std::string>{Call("glDisableVertexAttribArray", 2), Call("glDisableVertexAttribArray", 3)}));

    // Input 3 names no texture coordinate.
    ChannelAssigns unspecified;
    unspecified.Bind(kShaderChannelTexCoord0, 3);
    m_Console.clear();
    SetupVertexAttributes(device, unspecified, layout, &stream, 0, 1, 0);
    EXPECT_EQ(m_Console, "Warning: unspecified texcoord bound\n");
    device.DeleteVertexBuffer(vertices);
}

TEST_F(BufferGLESTest, ALostContextForgetsBufferNamesWithoutDeletingThem)
{
    GfxDeviceGLES& device = MakeDevice();
    VertexBuffer* vertices = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertices, kGfxBufferUsageStatic, 1, 64, nullptr, 0);
    AddFree(GetBufferPool(), 128)->EnsureStorage(128);
    m_GL.Clear();
    device.ReleaseDeviceResources();
    EXPECT_EQ(GetBufferPool().GetFreeCount(kDataBufferDynamicVertex), 0);
    // The names died with the context; the new context may hand them out again.
    device.DeleteVertexBuffer(vertices);
    DestroyBufferPool();
    EXPECT_TRUE(m_GL.Filter("glDeleteBuffers").empty());
}
