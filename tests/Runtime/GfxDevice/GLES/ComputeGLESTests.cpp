// Compute buffers, random-write targets, compute programs and the barriers
// they owe, as exact call sequences on the recording GL table.
#include "Runtime/GfxDevice/Core/RenderTextureFormatQuery.h"
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"
#include "tests/Runtime/GfxDevice/GLES/RecordingGLPrograms.h"
#include "tests/Runtime/GfxDevice/GLES/TextureTestSupport.h"

#include <cstring>
#include <map>
#include <memory>

namespace
{
// Formats the fake query reports, by texture id. The query is a plain function, so the map is
// shared by the tests and SetUp empties it.
std::map<TextureID, RenderTextureFormat>& RenderTextureFormats()
{
    static std::map<TextureID, RenderTextureFormat> formats;
    return formats;
}

// Stands in for the engine's lookup. A texture missing from the map counts as no render texture:
// the result is false and the format stays unset.
bool FindTestRenderTextureFormat(TextureID texture, RenderTextureFormat& format)
{
    auto found = RenderTextureFormats().find(texture);
    if (found == RenderTextureFormats().end())
        return false;
    format = found->second;
    return true;
}

const long long kStorageBarrier = E(GL_SHADER_STORAGE_BARRIER_BIT);

// The calls without the viewport the first draw of a pass sets.
std::vector<std::string> WithoutViewport(const std::vector<std::string>& calls)
{
    std::vector<std::string> kept;
    for (const std::string& call : calls)
    {
        // Searching backwards from position 0 can match only at the start of the string, so this
        // is a prefix test. The order of the kept calls does not change.
        if (call.rfind("glViewport", 0) != 0)
            kept.push_back(call);
    }
    return kept;
}

// Fixture over the recording GL table: tests make a device, clear the recording after their
// preparations, then compare the exact calls that one operation sends. Driver answers, compiler
// results and render texture formats are scripted.
class ComputeGLESTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // The fake program driver and compiler are shared by the tests, so both are replaced
        // whole. Otherwise uniforms or storage blocks scripted by one test would turn up in the
        // next one's reflection.
        FakeGLPrograms() = FakeGLProgramDriver();
        RecordedShaders() = FakeShaderCompiler();
        RenderTextureFormats().clear();
        SetRenderTextureFormatQuery(&FindTestRenderTextureFormat);
    }
    void TearDown() override
    {
        SetRenderTextureFormatQuery(nullptr);
        RecordingDeviceTest::TearDown();
    }

    // Makes a device whose driver reports ES 3.1. The version string and the minor number are
    // changed before the device is made, and the capability check stops a test from quietly
    // running without compute.
    GfxDeviceGLES& MakeES31Device()
    {
        m_GL.driver.version = "OpenGL ES 3.1 FakeDriver 1.0";
        m_GL.driver.integers[GL_MINOR_VERSION] = 1;
        GfxDeviceGLES& device = MakeDevice(kGLES31);
        EXPECT_TRUE(device.GetApi().Caps().hasComputeShaders);
        return device;
    }

    // The GL name behind a compute buffer id at this moment. The buffer must exist, and the name
    // should be asked for again after a data write, since writing to an in-flight buffer swaps its
    // storage.
    GLuint StorageOf(GfxDeviceGLES& device, ComputeBufferID buffer)
    {
        return device.FindComputeBuffer(buffer)->buffer->GetGLName();
    }

    // A compute program that links (the scripted compiler).
    ComputeProgramHandle MakeLinkedProgram(GfxDeviceGLES& device)
    {
        // This overwrites shader entries in the device's function table and they stay overwritten.
        // A test that later needs reflection from the fake program driver must put those entries
        // back.
        InstallScriptedShaderEntries(device.GetApi().MutableFunctions());
        const char code[] = "#version 310 es\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
        return device.CreateComputeProgram(reinterpret_cast<const std::uint8_t*>(code),
                                           sizeof(code));
    }

    // Must be declared before m_Console, which is a reference into it. Text gathers here until a
    // test clears it.
    ConsoleCapture m_Capture;
    std::string& m_Console = m_Capture.Text();
};
} // namespace

TEST_F(ComputeGLESTest, RandomWriteTargetIndicesPastSevenAreRefusedAndAnIndexHoldsOneTarget)
{
    GfxDeviceGLES& device = MakeES31Device();
    // The two values just outside the valid range 0 to 7.
    for (int index : {8, -1})
    {
        m_Console.clear();
        device.SetRandomWriteTargetTexture(index, 5);
        device.SetRandomWriteTargetBuffer(index, 6);
        EXPECT_NE(m_Console.find("Random write target index out of bounds"), std::string::npos)
            << index;
        EXPECT_FALSE(device.HasActiveRandomWriteTarget()) << index;
    }

    device.SetRandomWriteTargetTexture(7, 5);
    EXPECT_TRUE(device.HasActiveRandomWriteTarget());
    // The highest index in use is tracked.
    EXPECT_EQ(device.GetState().maxRandomWriteIndex, 7);
    // Setting a buffer where a texture was must drop the texture, so index 7 never holds both.
    device.SetRandomWriteTargetBuffer(7, 6);
    EXPECT_EQ(device.GetState().randomWriteTextures[7], 0);
    EXPECT_EQ(device.GetState().randomWriteBuffers[7], 6);

    device.ClearRandomWriteTargets();
    EXPECT_FALSE(device.HasActiveRandomWriteTarget());
    EXPECT_EQ(device.GetState().randomWriteBuffers[7], 0);
}

TEST_F(ComputeGLESTest, ADrawWrittenBufferReadAsStorageOwesOneBarrierIssuedOnce)
{
    GfxDeviceGLES& device = MakeES31Device();
    device.CreateComputeBuffer(1, 4, 4, 0);
    const GLuint storage = StorageOf(device, 1);
    DeviceStateGLES& state = device.GetState();
    device.SetRandomWriteTargetBuffer(0, 1);
    // Drops the calls made while creating the buffer, so the comparison below sees the draw alone.
    m_GL.Clear();

    // A null-geometry draw binds the target before it draws, and writes it.
    const std::uint64_t serial = state.serial;
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
    // No barrier appears before the draw, because nothing had written the new buffer yet.
    EXPECT_EQ(
        WithoutViewport(m_GL.Filter("gl")),
        (std::vector<std::string>{Call("glBindBufferBase", E(GL_SHADER_STORAGE_BUFFER), 0, storage),
                                  Call("glDrawArrays", E(GL_TRIANGLES), 0, 3)}));
    // The draw stamps the buffer with the serial after the one read beforehand. A later use
    // compares against this stamp to find out whether a barrier is owed.
    EXPECT_EQ(device.FindComputeBuffer(1)->lastWrite, serial + 1);
    // Were the buffer still a write target, the flushes below would treat it as written by each
    // draw too, and the count of barriers would no longer be one.
    device.ClearRandomWriteTargets();

    // A program reads it as a storage buffer: the next draw's flush issues
    // the storage barrier, the one after has nothing owed.
    m_GL.Clear();
    // Binds buffer 1 for reading, with -1 for both counter arguments, so no atomic counter is
    // involved.
    device.BindComputeBuffer(1, 2, -1, -1, false, false, false);
    // Two flushes in a row stand for two draws; the first must use up the owed bit.
    device.BeforeDrawCall();
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Filter("glMemoryBarrier"),
              std::vector<std::string>{Call("glMemoryBarrier", kStorageBarrier)});
    EXPECT_EQ(state.barrierFilter, kBarrierFilterDraw);
}

TEST_F(ComputeGLESTest, ADispatchThatOwedNothingLeavesItsFilterAndOnlyItsKindsAreIssued)
{
    GfxDeviceGLES& device = MakeES31Device();
    ComputeProgramHandle program = MakeLinkedProgram(device);
    ASSERT_NE(program, nullptr);
    DeviceStateGLES& state = device.GetState();
    m_GL.Clear();

    // With no barrier pending, the dispatch goes out alone, yet the filter still records that the
    // last flush was for a dispatch.
    device.DispatchComputeProgram(program, 4, 2, 1);
    EXPECT_EQ(state.barrierFilter, kBarrierFilterDispatch);
    EXPECT_EQ(m_GL.Filter("glDispatchCompute"),
              std::vector<std::string>{Call("glDispatchCompute", 4, 2, 1)});
    EXPECT_TRUE(m_GL.Filter("glMemoryBarrier").empty());

    // Owed element-array and storage barriers: the dispatch issues only the
    // storage one; the element-array one waits for the next draw.
    state.pendingBarriers = GL_ELEMENT_ARRAY_BARRIER_BIT | GL_SHADER_STORAGE_BARRIER_BIT;
    m_GL.Clear();
    // The dispatch takes the storage bit out of the pending set and leaves the element-array bit,
    // which the draw flush then issues. Two separate barriers are expected, in that order, and
    // neither bit is repeated.
    device.DispatchComputeProgram(program, 1, 1, 1);
    device.BeforeDrawCall();
    EXPECT_EQ(m_GL.Filter("glMemoryBarrier"),
              (std::vector<std::string>{Call("glMemoryBarrier", kStorageBarrier),
                                        Call("glMemoryBarrier", E(GL_ELEMENT_ARRAY_BARRIER_BIT))}));
    EXPECT_EQ(state.barrierFilter, kBarrierFilterDraw);
    device.DestroyComputeProgram(program);
    // Destroying takes the handle by reference and nulls it.
    EXPECT_EQ(program, nullptr);
}

TEST_F(ComputeGLESTest, AnIndirectDrawWaitsForTheDispatchThatWroteItsArguments)
{
    GfxDeviceGLES& device = MakeES31Device();
    ComputeProgramHandle program = MakeLinkedProgram(device);
    device.CreateComputeBuffer(3, 4, 4, kComputeBufferIndirectArguments);
    const GLuint arguments = StorageOf(device, 3);
    const ComputeBufferID buffers[] = {3};
    const TextureID noTextures[] = {0};
    const std::uint32_t indices[] = {0};
    ComputeWriteTargetList writes;
    writes.count = 1;
    writes.buffers = buffers;
    writes.textures = noTextures;
    writes.indexWords = indices;
    // Lists buffer 3 as a write target of the coming dispatch, which is what later makes the
    // indirect draw owe a barrier.
    device.UpdateComputeResources(ComputeTextureList(), ComputeReadBufferList(), writes);
    device.DispatchComputeProgram(program, 1, 1, 1);
    m_GL.Clear();

    device.DrawNullGeometryIndirect(kPrimitiveTriangles, 3, 16);
    // The barrier has to come first: GL reads the arguments from the buffer when the draw is
    // issued, and the command barrier makes shader writes visible to that read. The offset 16
    // arrives unchanged as the last argument.
    EXPECT_EQ(WithoutViewport(m_GL.Filter("gl")),
              (std::vector<std::string>{Call("glMemoryBarrier", E(GL_COMMAND_BARRIER_BIT)),
                                        Call("glBindBuffer", E(GL_DRAW_INDIRECT_BUFFER), arguments),
                                        Call("glDrawArraysIndirect", E(GL_TRIANGLES), 16)}));
    EXPECT_EQ(device.GetState().barrierFilter, kBarrierFilterDraw);

    // Unknown argument buffers draw nothing.
    m_GL.Clear();
    // Id 0 names no buffer and 99 was never created.
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, 0, 0);
    device.DrawNullGeometryIndirect(kPrimitiveTriangles, 99, 0);
    // The filter "glDraw" covers direct and indirect draws alike.
    EXPECT_TRUE(m_GL.Filter("glDraw").empty());
    device.DestroyComputeProgram(program);
}

TEST_F(ComputeGLESTest, UniformsTakeTheSetterOfTheirTypeAndShapeAndCheckTheDataSize)
{
    GfxDeviceGLES& device = MakeES31Device();
    ComputeProgramHandle program = MakeLinkedProgram(device);
    const GLuint name = static_cast<ComputeProgramGLES*>(program)->program;
    const float floats[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::int32_t ints[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // One uniform upload: the parameter's shape, the bytes handed in, and what must come out. The
    // data size counts in 4-byte elements and is compared with rows * columns * arraySize.
    struct Case
    {
        int type, rows, columns, arraySize, bytes;
        const char* setter; // null: nothing sent
        const char* console;
    };
    // For a four-row vector, 20 bytes are 5 elements, so 4 are sent and the excess is reported.
    // With 12 bytes there are 3 elements, too few, and nothing is sent. GL names matrices by
    // columns first, so 3 rows and 2 columns select Matrix2x3.
    const Case cases[] = {
        {0, 4, 1, 1, 16, "glProgramUniform4fv", nullptr},
        {0, 4, 1, 1, 20, "glProgramUniform4fv",
         "Trying to set uniform with 5 elements whereas only 4 were expected. The excess data is "
         "being discarded."},
        {0, 4, 1, 1, 12, nullptr,
         "Trying to set uniform with 3 elements whereas 4 were expected. Could not set uniform."},
        {0, 1, 1, 2, 8, "glProgramUniform1fv", nullptr},
        {0, 3, 3, 1, 36, "glProgramUniformMatrix3fv", nullptr},
        {0, 3, 2, 1, 24, "glProgramUniformMatrix2x3fv", nullptr},
        {0, 1, 4, 1, 16, nullptr, nullptr}, // several columns, one row: no setter
        {1, 2, 1, 1, 8, "glProgramUniform2iv", nullptr},
        {5, 3, 1, 1, 12, "glProgramUniform3uiv", nullptr},
    };
    for (const Case& c : cases)
    {
        ComputeParameter parameter;
        parameter.type = c.type;
        // An arbitrary location that must come back in the recorded call.
        parameter.location = 9;
        parameter.arraySize = c.arraySize;
        parameter.rowCount = c.rows;
        parameter.columnCount = c.columns;
        m_GL.Clear();
        m_Console.clear();
        // Types 1 and 5 share the integer array, as both are 4 bytes wide and the setter alone
        // tells signed from unsigned.
        const void* values =
            c.type == 0 ? static_cast<const void*>(floats) : static_cast<const void*>(ints);
        device.SetComputeUniform(program, parameter, static_cast<std::size_t>(c.bytes), values);
        const std::vector<std::string> sent = m_GL.Filter("glProgramUniform");
        if (c.setter == nullptr)
        {
            EXPECT_TRUE(sent.empty()) << c.rows << "x" << c.columns;
        }
        else
        {
            ASSERT_EQ(sent.size(), 1u) << c.setter;
            // Matrix setters take one more argument than vector ones, the transpose flag, expected
            // to be 0.
            const bool matrix = std::strstr(c.setter, "Matrix") != nullptr;
            EXPECT_EQ(sent[0], matrix ? Call(c.setter, name, 9, c.arraySize, 0, 1)
                                      : Call(c.setter, name, 9, c.arraySize, 1));
        }
        // Cases without a message must also stay silent, including the one-row, four-column shape
        // that sends nothing.
        if (c.console != nullptr)
            EXPECT_NE(m_Console.find(c.console), std::string::npos) << m_Console;
        else
            EXPECT_EQ(m_Console.find("ComputeShader"), std::string::npos) << m_Console;
    }
    device.DestroyComputeProgram(program);
}

TEST_F(ComputeGLESTest, DataIntoAnInFlightBufferGoesToFreshStorageThatKeepsTheRest)
{
    GfxDeviceGLES& device = MakeES31Device();
    device.CreateComputeBuffer(1, 8, 4, 0);
    // 32 bytes, exactly the size of the 8 by 4 buffer.
    const std::uint32_t words[8] = {};
    // Idle storage is written in place.
    DataBufferGLES* first = device.FindComputeBuffer(1)->buffer.get();
    device.SetComputeBufferData(1, words, sizeof(words));
    EXPECT_EQ(device.FindComputeBuffer(1)->buffer.get(), first);

    // A dispatch read it this frame: the write goes to another buffer, the
    // bytes past it are copied over, the old one waits in the pool.
    const ComputeBufferID ids[] = {1};
    const std::int32_t bindings[] = {0};
    ComputeReadBufferList reads;
    reads.count = 1;
    reads.buffers = ids;
    reads.bindings = bindings;
    // Listing the buffer as a dispatch input marks its storage as in flight, which the assertion
    // below makes sure of before the swap is tested.
    device.UpdateComputeResources(ComputeTextureList(), reads, ComputeWriteTargetList());
    ASSERT_TRUE(first->IsInFlight());
    const int pending = GetBufferPool().GetPendingCount();
    m_GL.Clear();
    // 16 of the 32 bytes are new. The other 16 still belong to the old contents, so the expected
    // copy reads at offset 16, writes at offset 16 and moves 16 bytes.
    device.SetComputeBufferData(1, words, 16);
    DataBufferGLES* second = device.FindComputeBuffer(1)->buffer.get();
    // From here on the old pointer is used for comparison only. The old storage is still held by
    // the pool, so its address cannot have been handed to the new buffer.
    EXPECT_NE(second, first);
    EXPECT_EQ(second->GetSize(), 32);
    EXPECT_EQ(GetBufferPool().GetPendingCount(), pending + 1);
    EXPECT_EQ(m_GL.Filter("glCopyBufferSubData"),
              std::vector<std::string>{Call("glCopyBufferSubData", E(GL_COPY_READ_BUFFER),
                                            E(GL_COPY_WRITE_BUFFER), 16, 16, 16)});

    // More bytes than the buffer holds are refused.
    m_GL.Clear();
    // The source array itself is just 32 bytes long, so the refusal has to come before any data is
    // read.
    device.SetComputeBufferData(1, words, 64);
    EXPECT_TRUE(m_GL.Filter("glBufferSubData").empty());
    EXPECT_NE(m_Console.find("SetComputeBufferData"), std::string::npos);
}

TEST_F(ComputeGLESTest, CountersLiveInPerBindingBuffersAndBindingsPastSevenAreIgnored)
{
    GfxDeviceGLES& device = MakeES31Device();
    device.CreateComputeBuffer(1, 4, 4, 0);
    device.CreateComputeBuffer(2, 4, 4, 0);
    m_GL.Clear();

    // Never bound with a counter: nothing to copy.
    device.CopyComputeBufferCount(1, 2, 0);
    EXPECT_TRUE(m_GL.Filter("glCopyBufferSubData").empty());

    // Counter binding 8 is one past the last valid one. The counter part of the call is dropped:
    // no counter buffer appears and the compute buffer remembers no counter binding.
    device.BindComputeBuffer(1, 0, 8, 0, true, false, true);
    EXPECT_EQ(device.GetCounterBuffer(7), nullptr);
    EXPECT_EQ(device.FindComputeBuffer(1)->counterBinding, -1);
    // Left without its remaining arguments, so that it matches a counter bind at whatever index
    // and of whatever buffer.
    const std::string counterBinds =
        "glBindBufferBase(" + std::to_string(E(GL_ATOMIC_COUNTER_BUFFER));
    EXPECT_TRUE(m_GL.Filter(counterBinds.c_str()).empty());

    // Binding 7 makes its zero-filled 1024-byte buffer, resets the counter
    // at its offset and binds it.
    m_GL.Clear();
    device.BindComputeBuffer(1, 0, 7, 12, true, false, true);
    DataBufferGLES* counter = device.GetCounterBuffer(7);
    ASSERT_NE(counter, nullptr);
    EXPECT_EQ(counter->GetSize(), 1024);
    const std::string map = "glMapBufferRange(" + std::to_string(E(GL_COPY_WRITE_BUFFER));
    // The first map covers all 1024 bytes to clear the new buffer; the second covers the 4 bytes
    // at offset 12, the counter being reset.
    EXPECT_EQ(m_GL.Filter(map.c_str()),
              (std::vector<std::string>{
                  Call("glMapBufferRange", E(GL_COPY_WRITE_BUFFER), 0, 1024, GL_MAP_WRITE_BIT),
                  Call("glMapBufferRange", E(GL_COPY_WRITE_BUFFER), 12, 4, GL_MAP_WRITE_BIT)}));
    EXPECT_EQ(
        m_GL.Count(Call("glBindBufferBase", E(GL_ATOMIC_COUNTER_BUFFER), 7, counter->GetGLName())),
        1);

    // The copy waits for the counter's writes, then takes its 4 bytes.
    m_GL.Clear();
    // Takes the counter of buffer 1, remembered as binding 7 and offset 12, and stores it in
    // buffer 2 at byte 8.
    device.CopyComputeBufferCount(1, 2, 8);
    // The buffer-update bit is the one GL defines for copies that follow shader writes. The order
    // of the two barriers is part of the expectation.
    EXPECT_EQ(
        m_GL.Filter("glMemoryBarrier"),
        (std::vector<std::string>{Call("glMemoryBarrier", E(GL_BUFFER_UPDATE_BARRIER_BIT)),
                                  Call("glMemoryBarrier", E(GL_ATOMIC_COUNTER_BARRIER_BIT))}));
    EXPECT_EQ(m_GL.Filter("glCopyBufferSubData"),
              std::vector<std::string>{Call("glCopyBufferSubData", E(GL_COPY_READ_BUFFER),
                                            E(GL_COPY_WRITE_BUFFER), 12, 8, 4)});
}

TEST_F(ComputeGLESTest, ImagesBindOnlyInRandomWriteFormats)
{
    GfxDeviceGLES& device = MakeES31Device();
    // Setting parameters gives textures 4 and 5 their records, whose GL name is read below.
    // Texture 6 gets none on purpose.
    device.SetTextureParams(4, 2, 0, 1, 0, 0.0f, false, 0);
    device.SetTextureParams(5, 2, 0, 1, 0, 0.0f, false, 0);
    const GLuint name = device.FindTextureRecord(4)->name;
    // The two recorded textures differ in format alone: RGBA8 is a GL image unit format and 565 is
    // not.
    RenderTextureFormats()[4] = kRTFormatColor8888;
    RenderTextureFormats()[5] = kRTFormatColor565;
    device.SetRandomWriteTargetTexture(0, 4);
    device.SetRandomWriteTargetTexture(1, 5);
    device.SetRandomWriteTargetTexture(2, 6); // no record, no render texture
    m_GL.Clear();

    device.BeforeDrawCall();
    // One bind for three targets: texture 4 at unit 0, level 0, layered, for reading and writing.
    // The other two are passed over without stopping the draw.
    EXPECT_EQ(m_GL.Filter("glBindImageTexture"),
              std::vector<std::string>{
                  Call("glBindImageTexture", 0, name, 0, 1, 0, E(GL_READ_WRITE), E(GL_RGBA8))});
    EXPECT_NE(
        m_Console.find(
            "Bad render texture format for random writes: Not supported as GL image unit format."),
        std::string::npos);
    // The second draw waits for the first one's image writes.
    m_GL.Clear();
    // Binding an image for reading and writing counts as a write by that draw, so the next flush
    // owes the image barrier.
    device.BeforeDrawCall();
    EXPECT_EQ(
        m_GL.Filter("glMemoryBarrier"),
        std::vector<std::string>{Call("glMemoryBarrier", E(GL_SHADER_IMAGE_ACCESS_BARRIER_BIT))});
}

TEST_F(ComputeGLESTest, AProgramWithAStorageBufferBindsItWithoutAReport)
{
    GfxDeviceGLES& device = MakeES31Device();
    // Scripted before the program is constructed, since its parameters are collected during
    // construction. The block sits at binding 2.
    FakeGLPrograms().storageBlocks = {{"_Particles", 2}};
    CreateGpuProgramOutput output;
    GlslGpuProgramGLES program(
        "#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n"
        "#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n",
        output);
    ASSERT_TRUE(program.IsSupported());
    const GpuProgramParameters& params = output.GetParameters();
    ASSERT_EQ(params.GetBufferParams().size(), 1u);
    device.CreateComputeBuffer(1, 4, 4, 0);
    // The value block handed to the program carries the compute buffer's id, here 1, in place of
    // the buffer parameter's value.
    const std::int32_t handles[1] = {1};
    m_GL.Clear();

    program.ApplyGpuProgramGLES(device, params, reinterpret_cast<const std::uint8_t*>(handles));
    // Binding point 2 comes from the reflected block and the storage from the id in the value
    // block.
    EXPECT_EQ(m_GL.Filter("glBindBufferBase"),
              std::vector<std::string>{
                  Call("glBindBufferBase", E(GL_SHADER_STORAGE_BUFFER), 2, StorageOf(device, 1))});
    EXPECT_EQ(m_Console.find("cannot be bound"), std::string::npos);
}

TEST_F(ComputeGLESTest, ComputeProgramsLinkOrReportAndResolveTheirResources)
{
    GfxDeviceGLES& device = MakeES31Device();
    // The default table links only programs with a vertex stage.
    const char code[] = "#version 310 es\nvoid main() {}\n";
    ComputeProgramHandle failed =
        device.CreateComputeProgram(reinterpret_cast<const std::uint8_t*>(code), sizeof(code));
    ASSERT_NE(failed, nullptr);
    // A failed link still gives a real object, marked by the deleted name, so the caller must
    // check the name and must destroy the handle.
    EXPECT_EQ(static_cast<ComputeProgramGLES*>(failed)->program, kGLDeletedName);
    EXPECT_NE(m_Console.find("ERROR: Unable to link compute shader!"), std::string::npos);
    device.DestroyComputeProgram(failed);
    EXPECT_EQ(failed, nullptr);

    ComputeProgramHandle program = MakeLinkedProgram(device);
    // Reflection reads the fake program driver again.
    GLFunctions& gl = device.GetApi().MutableFunctions();
    // MakeLinkedProgram replaced these entries with scripted ones. They are pointed back at the
    // recording table so that resolving sees the uniforms and blocks set below.
    gl.GetProgramiv =
        reinterpret_cast<PFNGLGETPROGRAMIVPROC>(RecordingGL::Resolve("glGetProgramiv", nullptr));
    gl.GetUniformLocation = reinterpret_cast<PFNGLGETUNIFORMLOCATIONPROC>(
        RecordingGL::Resolve("glGetUniformLocation", nullptr));
    // One uniform of each kind, to be sorted into different lists: the vector becomes a parameter,
    // the sampler a texture and the image an image target.
    FakeGLPrograms().uniforms = {{"_Scale", 1, GL_FLOAT_VEC4, 3},
                                 {"_Source", 1, GL_SAMPLER_2D, 4},
                                 {"_Result", 1, GL_IMAGE_2D, 1}};
    // Listed with binding 1 first, so that the resolved order by binding cannot come about by
    // chance.
    FakeGLPrograms().storageBlocks = {{"_In", 1}, {"_Out", 0}};
    const std::int32_t scale = GetPropertyNameID("_Scale");
    const std::int32_t in = GetPropertyNameID("_In");
    const std::int32_t out = GetPropertyNameID("_Out");
    const std::int32_t result = GetPropertyNameID("_Result");

    ComputeKernelResources kernel;
    std::vector<ComputeConstantBuffer> constantBuffers;
    std::vector<ComputeParameter> parameters;
    // The last argument false builds the lists from the program alone, with nothing merged.
    device.ResolveComputeProgramResources(program, kernel, constantBuffers, parameters, false);
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(parameters[0].nameID, scale);
    EXPECT_EQ(parameters[0].location, 3);
    // A vec4 is described as 4 rows and 1 column, the shape SetComputeUniform picks its setter
    // from.
    EXPECT_EQ(parameters[0].rowCount, 4);
    EXPECT_EQ(parameters[0].columnCount, 1);
    ASSERT_EQ(kernel.textures.size(), 1u);
    EXPECT_EQ(kernel.textures[0].nameID, GetPropertyNameID("_Source"));
    // The unit is the sampler's place among the samplers, 0 here, and not its uniform location 4.
    EXPECT_EQ(kernel.textures[0].unit, 0);
    ASSERT_EQ(kernel.buffers.size(), 2u);
    EXPECT_EQ(kernel.buffers[0].nameID, out); // in binding order
    EXPECT_EQ(kernel.buffers[1].binding, 1);
    EXPECT_EQ(kernel.bufferBindings.size(), 2u);
    ASSERT_EQ(kernel.images.size(), 1u);
    EXPECT_EQ(kernel.images[0].nameID, result);
    EXPECT_EQ(kernel.images[0].binding, 1);

    // Merging: kept buffers take the program's binding in their low 16 bits,
    // buffers the program lacks leave both lists, images take their unit.
    kernel.buffers = {{in, 0x30005}, {GetPropertyNameID("_Gone"), 7}};
    // One entry per buffer above; the two lists must keep the same length and order.
    kernel.bufferBindings = {{}, {}};
    // A wrong unit, set so that the merge can be seen to replace it with the program's 1.
    kernel.images[0].binding = 6;
    kernel.constantBufferBindings = {{1, 2}};
    device.ResolveComputeProgramResources(program, kernel, constantBuffers, parameters, true);
    ASSERT_EQ(kernel.buffers.size(), 1u);
    // The low half 5 gives way to binding 1 and the high half 3 is kept, so 0x30005 becomes
    // 0x30001. The binding list, checked next, holds the plain 1.
    EXPECT_EQ(kernel.buffers[0].binding, 0x30001);
    ASSERT_EQ(kernel.bufferBindings.size(), 1u);
    EXPECT_EQ(kernel.bufferBindings[0].binding, 1);
    EXPECT_EQ(kernel.images[0].binding, 1);
    EXPECT_TRUE(kernel.constantBufferBindings.empty());
    device.DestroyComputeProgram(program);
}

TEST_F(ComputeGLESTest, WithoutComputeNothingIsMade)
{
    // An ES 3.0 device, asserted to lack compute, since the checks that follow mean nothing
    // otherwise.
    GfxDeviceGLES& device = MakeDevice(kGLES30);
    ASSERT_FALSE(device.GetApi().Caps().hasComputeShaders);
    const char code[] = "void main() {}";
    EXPECT_EQ(
        device.CreateComputeProgram(reinterpret_cast<const std::uint8_t*>(code), sizeof(code)),
        nullptr);
    device.CreateComputeBuffer(1, 4, 4, 0);
    EXPECT_EQ(device.FindComputeBuffer(1), nullptr);
    const int sizes[1] = {16};
    // Starts as a non-null pointer that is never followed, so a null afterwards proves that the
    // call wrote the handle.
    ComputeConstantBufferHandle handles[1] = {
        reinterpret_cast<ComputeConstantBufferHandle>(&device)};
    device.CreateComputeConstantBuffers(1, sizes, handles);
    EXPECT_EQ(handles[0], nullptr);
    // The target is set although no such buffer exists; the flush before a draw must then bind
    // nothing.
    device.SetRandomWriteTargetBuffer(0, 1);
    m_GL.Clear();
    device.BeforeDrawCall();
    EXPECT_TRUE(m_GL.Filter("glBindBufferBase").empty());
}

TEST_F(ComputeGLESTest, ConstantBuffersUploadWhenDirtyAndBindAtTheirPoints)
{
    GfxDeviceGLES& device = MakeES31Device();
    // Sizes, offsets and points are parallel arrays. The three ranges are 0 to 16, 16 to 48 and 48
    // to 64, which fill the 64 bytes of data exactly.
    const int sizes[3] = {16, 32, 16};
    const int offsets[3] = {0, 16, 48};
    const int points[3] = {1, -1, 0};
    ComputeConstantBufferHandle handles[3] = {};
    device.CreateComputeConstantBuffers(3, sizes, handles);
    ASSERT_NE(handles[0], nullptr);
    auto* first = reinterpret_cast<DataBufferGLES*>(handles[0]);
    EXPECT_EQ(first->GetUsage(), kDataBufferUniform);
    const std::uint8_t data[64] = {};
    m_GL.Clear();

    // Buffer 1 has no bind point: neither uploaded nor bound.
    device.UpdateComputeConstantBuffers(3, handles, 0x7, sizeof(data), data, sizes, offsets,
                                        points);
    // The mask 0x7 marks all three as dirty, yet two uploads are expected, because the buffer with
    // point -1 is passed over.
    EXPECT_EQ(m_GL.Filter("glBufferData").size(), 2u);
    EXPECT_EQ(m_GL.Filter("glBindBufferBase"),
              (std::vector<std::string>{
                  Call("glBindBufferBase", E(GL_UNIFORM_BUFFER), 1, first->GetGLName()),
                  Call("glBindBufferBase", E(GL_UNIFORM_BUFFER), 0,
                       reinterpret_cast<DataBufferGLES*>(handles[2])->GetGLName())}));

    // Bound this frame, so in flight: a dirty upload takes another buffer;
    // a clean one only binds.
    m_GL.Clear();
    // The mask 0x1 marks buffer 0 alone, so buffer 2 is bound again without an upload.
    device.UpdateComputeConstantBuffers(3, handles, 0x1, sizeof(data), data, sizes, offsets,
                                        points);
    // The replacement is written back into the caller's array, so a pointer taken from a handle
    // earlier no longer names the buffer in use.
    EXPECT_NE(reinterpret_cast<DataBufferGLES*>(handles[0]), first);
    EXPECT_EQ(m_GL.Filter("glBufferData").size(), 1u);
    // A range past the data is refused.
    const int tooFar[3] = {0, 16, 60};
    m_GL.Clear();
    // The mask 0x4 marks buffer 2 alone, whose range now ends at 60 + 16 = 76, past the 64 bytes
    // given.
    device.UpdateComputeConstantBuffers(3, handles, 0x4, sizeof(data), data, sizes, tooFar, points);
    // The filter covers both glBufferData and glBufferSubData, so neither way of uploading may
    // appear.
    EXPECT_TRUE(m_GL.Filter("glBuffer").empty());

    device.DestroyComputeConstantBuffers(3, handles);
    EXPECT_EQ(handles[0], nullptr);
    EXPECT_EQ(handles[2], nullptr);
}
