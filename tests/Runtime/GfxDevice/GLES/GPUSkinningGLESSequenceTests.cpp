// The GL calls of a GPU skinning run on the recording table: programs built
// once per key with their captured varyings, requests run sorted by program
// with rasterisation off, and the bindings cleared afterwards.
#include "Runtime/GfxDevice/GLES/Internal/GPUSkinningGLES.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/GfxDevice/GLES/Internal/BufferGLES.h"
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace
{
// Writes the captured names into the log in their given order, followed by the buffer mode. The
// order matters because it decides the layout of the interleaved destination vertices.
void GL_APIENTRY RecordTransformFeedbackVaryings(GLuint program, GLsizei count, const GLchar* const* names,
                                                 GLenum mode)
{
    std::string call = "glTransformFeedbackVaryings(" + std::to_string(program);
    for (GLsizei i = 0; i < count; ++i)
        call += std::string(", ") + names[i];
    RecordGLCall(call + ", " + std::to_string(mode) + ")");
}

class GPUSkinningSequenceTest : public RecordingDeviceTest
{
protected:
    // The pose and the buffers are deleted through the device, so this must run before the base
    // class destroys it. The null check covers a test that ended before MakeDevice.
    void TearDown() override
    {
        if (m_Device != nullptr)
        {
            m_Device->DeleteGPUSkinPoseBuffer(m_Pose);
            for (VertexBuffer* buffer : m_Buffers)
                m_Device->DeleteVertexBuffer(buffer);
        }
        RecordingDeviceTest::TearDown();
    }
    VertexBuffer* MakeBuffer(int usage, std::size_t bytes)
    {
        // Zeroed contents are enough, since nothing is computed on the recording table. The buffer
        // is remembered for TearDown.
        VertexBuffer* buffer = m_Device->CreateVertexBuffer();
        const std::vector<std::uint8_t> zeros(bytes, 0);
        m_Device->UpdateVertexBuffer(buffer, usage, 1, bytes, zeros.data(), 0);
        m_Buffers.push_back(buffer);
        return buffer;
    }

    GPUSkinPoseBuffer* m_Pose = nullptr;
    std::vector<VertexBuffer*> m_Buffers;
};

TEST_F(GPUSkinningSequenceTest, QueuedRequestsRunByProgramWithRasterizationOffAndLeaveNothingBound)
{
    GfxDeviceGLES& device = MakeDevice();
    GLFunctions& functions = device.GetApi().MutableFunctions();
    // The table is patched before the first skinning request, because programs are built when
    // requests need them and the build has to go through these entries.
    InstallScriptedShaderEntries(functions);
    functions.TransformFeedbackVaryings = RecordTransformFeedbackVaryings;
    // With 1024 components, two bones fit into plain uniforms, so the uniform method is chosen.
    // The glUniform4fv count at the end depends on that.
    GetDeviceCaps().gles.maxVertexUniformComponents = 1024;
    m_Pose = device.CreateGPUSkinPoseBuffer();
    ASSERT_NE(m_Pose, nullptr);
    Matrix4x4f bones[2];
    bones[0].SetIdentity();
    bones[1].SetIdentity();
    device.UpdateSkinPoseBuffer(m_Pose, bones, 2);

    // Sizes are for 4 vertices: positions take 4 * 12 = 48 bytes, with normals 4 * 24 = 96.
    // One-bone influences are a 4-byte index each, 16 bytes, and two-bone influences are two
    // weights and two indices, 4 * 16 = 64.
    VertexBuffer* positions = MakeBuffer(kGfxBufferUsageStatic, 48);
    VertexBuffer* positionsAndNormals = MakeBuffer(kGfxBufferUsageStatic, 96);
    VertexBuffer* oneBone = MakeBuffer(kGfxBufferUsageStatic, 16);
    VertexBuffer* twoBones = MakeBuffer(kGfxBufferUsageStatic, 64);
    VertexBuffer* destinations[3] = {MakeBuffer(3, 48), MakeBuffer(3, 96), MakeBuffer(3, 48)};
    m_GL.Clear();
    // The program cache outlives a single device, so the test measures growth from here instead of
    // a total.
    const int programsBefore = GetCachedTFSkinningProgramCount();
    // A final argument of false only queues the request. The third call passes true, which runs
    // the two waiting requests together with its own.
    device.SkinOnGPU({positions, 12}, oneBone, m_Pose, destinations[0], 4, 1, 0x1, false);
    device.SkinOnGPU({positionsAndNormals, 24}, twoBones, m_Pose, destinations[1], 4, 2, 0x3, false);
    EXPECT_EQ(GetQueuedTFSkinningJobCount(), 2);
    EXPECT_TRUE(m_GL.Filter("glDrawArrays").empty());
    device.SkinOnGPU({positions, 12}, oneBone, m_Pose, destinations[2], 4, 1, 0x1, true);
    EXPECT_EQ(GetQueuedTFSkinningJobCount(), 0);
    // Three requests need two programs: the first and third share mask, bone count, method and
    // capacity.
    EXPECT_EQ(GetCachedTFSkinningProgramCount(), programsBefore + 2);

    const std::vector<std::string> varyings = m_GL.Filter("glTransformFeedbackVaryings");
    ASSERT_EQ(varyings.size(), 2u);
    const std::vector<std::string> uses = m_GL.Filter("glUseProgram");
    ASSERT_EQ(uses.size(), 2u);
    // Cuts the program name out of the recorded text. In "glUseProgram(12)" the brackets are at 12
    // and 15, so substr(13, 2) gives "12".
    const std::string first = uses[0].substr(uses[0].find('(') + 1, uses[0].find(')') - uses[0].find('(') - 1);
    const std::string second = uses[1].substr(uses[1].find('(') + 1, uses[1].find(')') - uses[1].find('(') - 1);
    EXPECT_EQ(varyings[0], "glTransformFeedbackVaryings(" + first + ", out_pos, " +
                               std::to_string(GL_INTERLEAVED_ATTRIBS) + ")");
    EXPECT_EQ(varyings[1], "glTransformFeedbackVaryings(" + second + ", out_pos, out_normal, " +
                               std::to_string(GL_INTERLEAVED_ATTRIBS) + ")");

    // The run: both one-bone requests under the first program, then the other.
    const std::set<std::string> kept = {"glEnable", "glDisable", "glBindBufferBase", "glUseProgram",
                                        "glBeginTransformFeedback", "glDrawArrays", "glEndTransformFeedback"};
    std::vector<std::string> run;
    bool started = false;
    for (const std::string& call : m_GL.calls)
    {
        // Latches at the first enable of rasteriser discard, which leaves out what was recorded
        // while programs were being built and bones prepared.
        started |= call == Call("glEnable", GL_RASTERIZER_DISCARD);
        if (started && kept.count(call.substr(0, call.find('('))) != 0)
            run.push_back(call);
    }
    auto destination = [&](int i) {
        return static_cast<VertexBufferGLES*>(destinations[i])->GetGLBuffer();
    };
    auto capture = [&](int i) {
        return std::vector<std::string>{Call("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, destination(i))};
    };
    std::vector<std::string> expected = {Call("glEnable", GL_RASTERIZER_DISCARD)};
    // The order is 0, 2, 1: request 2 moves ahead of request 1 to join request 0 under the same
    // program. Its program text is empty because no second glUseProgram is expected there.
    for (const auto& [index, program] : {std::pair<int, std::string>{0, first}, {2, ""}, {1, second}})
    {
        for (const std::string& call : capture(index))
            expected.push_back(call);
        if (!program.empty())
            expected.push_back("glUseProgram(" + program + ")");
        expected.push_back(Call("glBeginTransformFeedback", GL_POINTS));
        expected.push_back(Call("glDrawArrays", GL_POINTS, 0, 4));
        expected.push_back(Call("glEndTransformFeedback"));
    }
    // Discard must go off again or later draws would produce no pixels, and point 0 is unbound so
    // the last destination is not left as a capture target.
    expected.push_back(Call("glDisable", GL_RASTERIZER_DISCARD));
    expected.push_back(Call("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0));
    EXPECT_EQ(run, expected);
    // The uniform method uploads the bones for each draw.
    EXPECT_EQ(m_GL.Filter("glUniform4fv").size(), 3u);
}
} // namespace
