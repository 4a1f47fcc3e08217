// The raw GL state cache and the reset sequence, checked call by call.
#include "tests/Runtime/GfxDevice/GLES/GLESTestDevice.h"

using GLApiLayerTest = RecordingDeviceTest;

// The test clears or counts the recorded log around each step, so a cached call shows up as an
// absence. Two Enable calls give one glEnable. After ResetState the cache holds blending as off,
// so the next Enable reaches GL again.
TEST_F(GLApiLayerTest, CachedSwitchesIssueOnlyChangesAndTheResetForgetsThem)
{
    GfxDeviceGLES& device = MakeDevice();
    GLApiLayer& api = device.GetApi();
    api.Enable(kGLCapBlend);
    api.Enable(kGLCapBlend);
    EXPECT_EQ(m_GL.Count(Call("glEnable", GL_BLEND)), 1);
    api.ResetState(0);
    // The reset issues glDisable(GL_BLEND) itself, so the cached value and the GL state agree
    // here. If the cache still said enabled, the next Enable would be swallowed and blending would
    // stay off.
    EXPECT_FALSE(api.IsEnabled(kGLCapBlend));
    m_GL.Clear();
    api.Enable(kGLCapBlend);
    EXPECT_EQ(m_GL.calls, std::vector<std::string>{Call("glEnable", GL_BLEND)});

    m_GL.Clear();
    // The arguments are unit 2, texture name 7 and dimension 2, which comes out as GL_TEXTURE2
    // followed by GL_TEXTURE_2D with name 7.
    api.BindTextureOnUnit(2, 7, 2);
    api.BindTexture(7, 4); // same name, other dimension: nothing
    api.UseProgram(5);
    api.UseProgram(5);
    // Four API calls leave three GL calls: the second bind of name 7 and the second use of program
    // 5 are dropped.
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{Call("glActiveTexture", GL_TEXTURE2),
                                                     Call("glBindTexture", GL_TEXTURE_2D, 7),
                                                     Call("glUseProgram", 5)}));
}

TEST_F(GLApiLayerTest, ResetPutsGLIntoTheKnownStateInOrder)
{
    GfxDeviceGLES& device = MakeDevice();
    // MakeDevice empties the log after initialisation, so what is compared below comes from this
    // reset alone.
    device.GetApi().ResetState(0);
    const std::vector<std::string> expectedStart = {
        Call("glDisable", GL_DEPTH_TEST),
        Call("glDisable", GL_BLEND),
        Call("glDisable", GL_STENCIL_TEST),
        Call("glDisable", GL_POLYGON_OFFSET_FILL),
        Call("glDisable", GL_SCISSOR_TEST),
        Call("glEnable", GL_DITHER),
        Call("glDepthFunc", GL_NEVER),
        Call("glDepthMask", 0),
        Call("glColorMask", 1, 1, 1, 1),
        Call("glBlendFuncSeparate", GL_ONE, GL_ZERO, GL_ONE, GL_ZERO),
        Call("glBlendEquationSeparate", GL_FUNC_ADD, GL_FUNC_ADD),
        Call("glStencilFuncSeparate", GL_FRONT, GL_ALWAYS, 0, 255),
        Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
        Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 0, 255),
        Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
        Call("glStencilMask", 255),
        Call("glCullFace", GL_BACK),
        Call("glEnable", GL_CULL_FACE),
        Call("glFrontFace", GL_CW),
    };
    // The size is asserted first because begin() + expectedStart.size() would run past the end of
    // a shorter log. Only the leading 19 calls are compared exactly; the rest of the sequence is
    // sampled below.
    ASSERT_GE(m_GL.calls.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(m_GL.calls.begin(), m_GL.calls.begin() + expectedStart.size()),
              expectedStart);
    // Units bound from the highest down: unit 0 ends active.
    const std::vector<std::string> units = m_GL.Filter("glActiveTexture");
    // An assertion, since front() and back() need a non-empty vector. The device on the fake
    // driver resets four units, GL_TEXTURE3 down to GL_TEXTURE0.
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units.front(), Call("glActiveTexture", GL_TEXTURE3));
    EXPECT_EQ(units.back(), Call("glActiveTexture", GL_TEXTURE0));
    EXPECT_EQ(m_GL.Count(Call("glUseProgram", 0)), 1);
    EXPECT_EQ(m_GL.Count(Call("glBindBufferBase", GL_UNIFORM_BUFFER, 0, 0)), 1);
    EXPECT_EQ(m_GL.Count(Call("glBindBufferBase", GL_UNIFORM_BUFFER, 1, 0)), 1);
    // Four attribute arrays are switched off, and the one with index 3 is the last call of the
    // whole reset. A step appended to the sequence would break the check on calls.back().
    EXPECT_EQ(m_GL.Filter("glDisableVertexAttribArray").size(), 4u);
    EXPECT_EQ(m_GL.calls.back(), Call("glDisableVertexAttribArray", 3));
    EXPECT_TRUE(device.GetApi().IsCacheValid());
}

TEST_F(GLApiLayerTest, BuffersBindThroughTheCopyTargetAndDeletingUnbindsFirst)
{
    GfxDeviceGLES& device = MakeDevice();
    GLApiLayer& api = device.GetApi();
    // Not a Mali GPU with the copy-buffer mode: uploads go through the copy-write target.
    EXPECT_EQ(api.BindBuffer(9, kGLBufferTargetElementArray), static_cast<GLenum>(GL_COPY_WRITE_BUFFER));

    // Buffer 9 is now bound twice, to the copy-write target by BindBuffer and to the element array
    // target here, so the deletion has two bindings to undo.
    api.BindElementArrayBuffer(9);
    // Zeroed so that the value 7 found after the deletion can only have been set by DeleteBuffer.
    device.GetState().dirtyMatrices = 0;
    m_GL.Clear();
    GLuint buffer = 9;
    // The name is passed by reference and comes back as the all-ones value, so the caller's
    // variable no longer holds the deleted name. Both unbinds must precede glDeleteBuffers, which
    // keeps the cached bindings from naming a buffer that is gone.
    api.DeleteBuffer(buffer);
    EXPECT_EQ(buffer, static_cast<GLuint>(-1));
    EXPECT_EQ(device.GetState().dirtyMatrices, 7u);
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{Call("glBindBuffer", GL_ELEMENT_ARRAY_BUFFER, 0),
                                                     Call("glBindBuffer", GL_COPY_WRITE_BUFFER, 0),
                                                     Call("glDeleteBuffers", 9)}));
}

TEST_F(GLApiLayerTest, DrawCallsPickInstancedAndBaseVertexForms)
{
    // Set before MakeDevice, because the device learns the driver's extensions while it
    // initialises. Without this one the base-vertex entry would not be expected below.
    m_GL.driver.extensions = {"GL_OES_draw_elements_base_vertex"};
    GfxDeviceGLES& device = MakeDevice();
    GLApiLayer& api = device.GetApi();
    // The last argument is the instance count: 1 gives the plain glDrawArrays, 2 the instanced
    // form.
    api.DrawArrays(kPrimitiveTriangles, 0, 3, 1);
    api.DrawArrays(kPrimitiveLines, 2, 4, 2);
    // The arguments are byte offset 6, 3 indices, base vertex 0 and 3 instances, which selects
    // glDrawElementsInstanced. The next call has offset 0, base vertex 5 and one instance, which
    // selects glDrawElementsBaseVertex.
    api.DrawElements(kPrimitiveTriangles, 6, 3, 0, 3);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 5, 1);
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{
                              Call("glDrawArrays", GL_TRIANGLES, 0, 3),
                              Call("glDrawArraysInstanced", GL_LINES, 2, 4, 2),
                              Call("glDrawElementsInstanced", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 6, 3),
                              Call("glDrawElementsBaseVertex", GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, 0, 5)}));
}

TEST_F(GLApiLayerTest, TransformFeedbackBindingsAreCachedAndDrawsCapturePoints)
{
    GfxDeviceGLES& device = MakeDevice();
    GLApiLayer& api = device.GetApi();
    m_GL.Clear();
    // The repeated bind of buffer 9 to point 0 adds nothing to the log, while binding 0 at the end
    // is a change and is issued.
    api.BindTransformFeedbackBase(0, 9);
    api.BindTransformFeedbackBase(0, 9);
    api.BindTransformFeedbackBase(4, 9); // past the cached points: refused
    // One call expands to begin, a draw of 5 points from vertex 0, and end.
    api.DrawTransformFeedback(5);
    api.BindTransformFeedbackBase(0, 0);
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{
                              Call("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, 9),
                              Call("glBeginTransformFeedback", GL_POINTS), Call("glDrawArrays", GL_POINTS, 0, 5),
                              Call("glEndTransformFeedback"),
                              Call("glBindBufferBase", GL_TRANSFORM_FEEDBACK_BUFFER, 0, 0)}));
}

TEST_F(GLApiLayerTest, StencilWithAnotherReferenceIsIssuedAgain)
{
    GfxDeviceGLES& device = MakeDevice();
    GfxStencilState descriptor;
    descriptor.stencilEnable = 1;
    // Value 3 is expected as GL_EQUAL on the front face. The back face keeps the descriptor's
    // default, which shows up as GL_ALWAYS.
    descriptor.stencilFuncFront = 3;
    const DeviceStencilState* state = device.CreateStencilState(descriptor);
    GLApiLayer& api = device.GetApi();
    // Fills the cache with this state and reference 1, so the identical call after the clear has
    // nothing to issue.
    api.ApplyStencil(state, 1);
    m_GL.Clear();
    api.ApplyStencil(state, 1);
    EXPECT_TRUE(m_GL.calls.empty());
    // The state object is the same and only the reference differs. The cache must compare both,
    // since the reference is an argument of glStencilFuncSeparate. A mismatch issues the full set
    // again, operations and mask included.
    api.ApplyStencil(state, 2);
    EXPECT_EQ(m_GL.calls, (std::vector<std::string>{
                              Call("glStencilFuncSeparate", GL_FRONT, GL_EQUAL, 2, 255),
                              Call("glStencilOpSeparate", GL_FRONT, GL_KEEP, GL_KEEP, GL_KEEP),
                              Call("glStencilFuncSeparate", GL_BACK, GL_ALWAYS, 2, 255),
                              Call("glStencilOpSeparate", GL_BACK, GL_KEEP, GL_KEEP, GL_KEEP),
                              Call("glStencilMask", 255)}));
}

TEST_F(GLApiLayerTest, ExtensionTestMatchesWholeNamesAndHonoursNoExtensions)
{
    // The longer name stands first, so a search for GL_EXT_foo meets a partial match before the
    // whole one and has to go on past it.
    m_GL.driver.extensions = {"GL_EXT_foo_bar", "GL_EXT_foo"};
    GfxDeviceGLES& device = MakeDevice(kGLES20);
    GLApiLayer& api = device.GetApi();
    EXPECT_TRUE(api.HasGLExtension("GL_EXT_foo"));
    EXPECT_TRUE(api.HasGLExtension("GL_EXT_foo_bar"));
    // A bare prefix of a listed name must not count as that extension.
    EXPECT_FALSE(api.HasGLExtension("GL_EXT_fo"));
    EXPECT_FALSE(api.HasGLExtension("GL_EXT_bar"));

    GfxDevicePlatform platform;
    // The option is installed after the device exists, so the next query shows that HasGLExtension
    // consults it at call time even for a name found a moment ago.
    platform.hasCommandLineOption = [](const char* name) { return std::string(name) == "no-extensions"; };
    SetGfxDevicePlatform(platform);
    EXPECT_FALSE(api.HasGLExtension("GL_EXT_foo"));
    // Puts a default platform back, as the setting lives outside the device and would reach later
    // tests.
    SetGfxDevicePlatform(GfxDevicePlatform());
}
