// Reads a texture of the GLES device back texel for texel, for tests: a
// full-screen triangle fetches every texel into an RGBA8 target, which is
// read. The target sits on unit 1 so the sampled texture keeps unit 0. The
// program is made once; Release before the device goes.
#pragma once

#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Draws a texture into a temporary RGBA8 target of the same size and returns the bytes read from
// it. SampleBack goes partly through the device, to bind the texture, and partly through raw GL
// calls, so it invalidates the device's state before and after. The program is kept between calls,
// the target and framebuffer are not. Failed checks are reported to the running test without
// ending it.
class TextureFetchGLES
{
public:
    // RGBA8 texels, rows from the bottom.
    std::vector<std::uint8_t> SampleBack(GfxDeviceGLES& device, TextureID texture, int width, int height)
    {
        GLApiLayer& api = device.GetApi();
        const GLFunctions& gl = api.Functions();
        if (m_Program == 0)
        {
            // Vertices 0, 1 and 2 land on (-1, -1), (3, -1) and (-1, 3), a triangle that covers
            // the whole clip square without any vertex buffer.
            GLuint vertex = api.CompileShader(kGLStageVertex,
                                              "#version 300 es\n"
                                              "void main() {\n"
                                              "  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);\n"
                                              "  gl_Position = vec4(p, 0.0, 1.0);\n"
                                              "}\n");
            // The fragment centred on (2.5, 0.5) fetches texel (2, 0) of level 0, unfiltered.
            // Width and height must therefore stay within that level's size.
            GLuint fragment = api.CompileShader(kGLStageFragment,
                                                "#version 300 es\n"
                                                "precision highp float;\n"
                                                "uniform highp sampler2D tex;\n"
                                                "out vec4 color;\n"
                                                "void main() { color = texelFetch(tex, ivec2(gl_FragCoord.xy), 0); }\n");
            EXPECT_TRUE(api.CheckShader(vertex));
            EXPECT_TRUE(api.CheckShader(fragment));
            m_Program = api.CreateProgram(vertex, 0, 0, 0, fragment);
            api.LinkProgram(m_Program);
            EXPECT_TRUE(api.CheckProgram(m_Program));
            api.DeleteShader(vertex);
            api.DeleteShader(fragment);
        }
        GLuint target = 0;
        GLuint framebuffer = 0;
        gl.ActiveTexture(GL_TEXTURE1);
        gl.GenTextures(1, &target);
        gl.BindTexture(GL_TEXTURE_2D, target);
        gl.TexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, width, height);
        gl.GenFramebuffers(1, &framebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
        EXPECT_EQ(gl.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        // The raw calls above changed the active unit and the bindings without the device's
        // knowledge, so it must drop what it remembers before SetTextures.
        device.InvalidateState();

        GfxTextureBinding binding;
        binding.texture = texture;
        device.SetTextures(kShaderFragment, 1, &binding);
        // Bound again since the device has run in between; the draw and the read both depend on
        // it.
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        // Any of these states could drop or alter fragments, and the result would no longer be the
        // texels.
        gl.Disable(GL_BLEND);
        gl.Disable(GL_DEPTH_TEST);
        gl.Disable(GL_SCISSOR_TEST);
        gl.Disable(GL_CULL_FACE);
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.Viewport(0, 0, width, height);
        gl.UseProgram(m_Program);
        gl.Uniform1i(gl.GetUniformLocation(m_Program, "tex"), 0);
        gl.DrawArrays(GL_TRIANGLES, 0, 3);
        // Texel (x, y) starts at byte (y * width + x) * 4. The cast comes first so that the
        // product is not computed in int.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
        gl.ReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        EXPECT_EQ(gl.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        gl.DeleteFramebuffers(1, &framebuffer);
        gl.DeleteTextures(1, &target);
        device.InvalidateState();
        return pixels;
    }

    // Zeroing the name makes a second call do nothing and lets a later SampleBack build the
    // program anew.
    void Release(GfxDeviceGLES& device)
    {
        if (m_Program != 0)
            device.GetApi().Functions().DeleteProgram(m_Program);
        m_Program = 0;
    }

private:
    GLuint m_Program = 0;
};
