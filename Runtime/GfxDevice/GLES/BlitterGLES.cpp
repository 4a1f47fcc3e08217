// The texture blitter: a fixed program, one triangle over the viewport.
#include "Runtime/GfxDevice/GLES/Internal/BlitterGLES.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GlslGpuProgramGLES.h"

#include <cstdio>

// Each vertex packs its clip position in xy and its texture coordinate in zw. The uniform holds
// the offset in xy and the scale in zw, the order in which BlitRect fills its array.
const char kBlitterVertexText[] = "precision mediump float;attribute vec4 vertex;\n"
                                  "uniform vec4 uvOffsetAndScale;\n"
                                  "varying vec2 texCoord;\n"
                                  "void main()\n"
                                  "{\n"
                                  "    gl_Position = vec4(vertex.xy, 0.0, 1.0);\n"
                                  "    texCoord = vertex.zw * uvOffsetAndScale.zw + uvOffsetAndScale.xy;\n"
                                  "}\n";

// A printf format whose single %s takes the output expression; any other percent sign added here
// would have to be doubled. GLSL ES gives fragment shaders no default float precision, hence the
// precision line.
const char kBlitterFragmentFormat[] = "precision mediump float;varying vec2 texCoord;\n"
                                      "uniform sampler2D tex;\n"
                                      "void main()\n"
                                      "{\n"
                                      "    vec4 c = texture2D(tex, texCoord);\n"
                                      "    gl_FragColor = %s;\n"
                                      "}\n";

// One oversized triangle with corners (-1,3), (-1,-1) and (3,-1) covers the whole clip square, and
// the viewport cuts off the rest. Texture coordinates run to 2 at the far corners, so they are
// exactly 0 to 1 across the visible part, with no diagonal seam.
const float kBlitterVertices[12] = {-1.0f, 3.0f, 0.0f, 2.0f, -1.0f, -1.0f, 0.0f, 0.0f, 3.0f, -1.0f, 2.0f, 0.0f};
const std::uint16_t kBlitterIndices[3] = {0, 1, 2};

namespace
{
// Variant 0 forces alpha to one, variant 1 copies the texel.
const char* const kOutputExpressions[2] = {"vec4(c.rgb, 1.0)", "c"};
} // namespace

std::string GetBlitterFragmentText(int variant)
{
    // Any nonzero variant counts as 1, so the table index stays in range.
    const char* expression = kOutputExpressions[variant == 0 ? 0 : 1];
    // The 32 spare bytes hold the longest expression, which has 16 characters; a longer one would
    // need more room or be cut off by snprintf.
    char text[sizeof(kBlitterFragmentFormat) + 32];
    std::snprintf(text, sizeof(text), kBlitterFragmentFormat, expression);
    return text;
}

// Builds the program, buffers and state objects once. Later calls return at once, whatever variant
// they pass, until Release.
bool BlitterGLES::Init(GfxDeviceGLES& device, int variant)
{
    if (program != 0)
        return true;
    // A failed build is remembered, so the compile and its error message are not repeated for
    // every blit.
    if (m_BuildFailed)
        return false;
    GLApiLayer& api = device.GetApi();
    const std::string fragmentText = GetBlitterFragmentText(variant);
    GLuint vertex = api.CompileShader(kGLStageVertex, kBlitterVertexText);
    GLuint fragment = api.CompileShader(kGLStageFragment, fragmentText.c_str());
    // A blitter without a working program would present black and say
    // nothing: both stages and the link are checked, with their logs.
    const bool vertexOK = api.CheckShader(vertex);
    // Both stages are checked before the test, so a broken vertex stage does not hide the fragment
    // stage's result.
    const bool fragmentOK = api.CheckShader(fragment);
    if (!vertexOK || !fragmentOK)
    {
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        ReportLogMessage("BlitterGLES: the blit program did not compile; blits are skipped", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        m_BuildFailed = true;
        return false;
    }
    GLuint linked = api.CreateProgram(vertex, 0, 0, 0, fragment);
    // Attribute locations take effect only at link time, so this must precede LinkProgram.
    // Location 0 is the one BlitWithUV feeds.
    api.Functions().BindAttribLocation(linked, 0, "vertex");
    api.LinkProgram(linked);
    // A linked program no longer needs its shader objects, so they go whether or not the link
    // succeeded.
    api.DeleteShader(vertex);
    api.DeleteShader(fragment);
    if (!api.CheckProgram(linked))
    {
        ReportLogMessage("BlitterGLES: the blit program did not link; blits are skipped", 0, __FILE__, __LINE__,
                         kLogModeError, 0);
        m_BuildFailed = true;
        return false;
    }
    program = linked;
    texLocation = api.Functions().GetUniformLocation(program, "tex");
    uvOffsetAndScaleLocation = api.Functions().GetUniformLocation(program, "uvOffsetAndScale");
    vertexBuffer = api.CreateBuffer(kGLBufferTargetArray, sizeof(kBlitterVertices), kBlitterVertices, GL_STATIC_DRAW);
    indexBuffer =
        api.CreateBuffer(kGLBufferTargetElementArray, sizeof(kBlitterIndices), kBlitterIndices, GL_STATIC_DRAW);

    // Depth testing, depth writes and culling are off, so the triangle is drawn whatever the depth
    // buffer holds and whichever way it winds.
    GfxDepthState depth;
    depth.depthWrite = 0;
    depth.depthFunc = kFuncDisabled;
    depthState = device.CreateDepthState(depth);
    stencilState = device.CreateStencilState(GfxStencilState());
    blendState = device.CreateBlendState(GfxBlendState());
    GfxRasterState raster;
    raster.cullMode = kCullOff;
    rasterState = device.CreateRasterState(raster);
    return true;
}

// Without a current API the GL names are dropped without GL calls. The reset at the end also
// clears m_BuildFailed, so a later Init may try again.
void BlitterGLES::Release()
{
    if (g_CurrentApi != nullptr)
    {
        if (program != 0)
            g_CurrentApi->DeleteProgram(program);
        if (vertexBuffer != 0)
            g_CurrentApi->DeleteBuffer(vertexBuffer);
        if (indexBuffer != 0)
            g_CurrentApi->DeleteBuffer(indexBuffer);
    }
    *this = BlitterGLES();
}

bool BlitterGLES::Blit(GfxDeviceGLES& device, std::int32_t textureID)
{
    // Offset 0 and scale 1 show the whole texture.
    const float uv[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    return BlitWithUV(device, textureID, uv);
}

// Draws into the current viewport. Init must have succeeded first. The blend, depth, stencil and
// raster states set here are not put back, so a caller that needs its own must set them again.
bool BlitterGLES::BlitWithUV(GfxDeviceGLES& device, std::int32_t textureID, const float uvOffsetAndScale[4])
{
    if (program == 0)
    {
        ReportLogMessage("BlitterGLES: no blit program; nothing drawn", 0, __FILE__, __LINE__, kLogModeError, 0);
        return false;
    }
    // An unknown texture, or one without a GL name, ends the blit before any state is touched.
    const GLTextureRecord* record = device.FindTextureRecord(textureID);
    if (record == nullptr || record->name == 0)
        return false;
    GLApiLayer& api = device.GetApi();
    DeviceStateGLES& state = device.GetState();
    // The blitter's program is not one of the device's programs: the device
    // forgets its active one so the next program is applied in full.
    BindProgram(program, false, 0);
    state.activeProgram = nullptr;
    state.activeProgramParams = nullptr;
    api.SetVertexAttribute(0, vertexBuffer, 0, 4, 0, 0, 0);
    api.BindElementArrayBuffer(indexBuffer);
    BindTextureUnit(state, 0, record->name, 2, kSamplerTextureOwn);
    // Uniform calls write to the program in use, so they must follow BindProgram. The sampler gets
    // 0, the unit the texture was just bound to.
    api.Functions().Uniform1i(texLocation, 0);
    api.Functions().Uniform4fv(uvOffsetAndScaleLocation, 1, uvOffsetAndScale);
    device.SetBlendState(blendState);
    device.SetDepthState(depthState);
    device.SetStencilState(stencilState, 0);
    device.SetRasterState(rasterState);
    api.DrawElements(kPrimitiveTriangles, 0, 3, 0, 1);
    // Unbinds the blitter's index buffer so that it does not stay bound after the blit.
    api.BindElementArrayBuffer(0);
    return true;
}

// Copies a texel rectangle to a destination rectangle by making the destination the viewport,
// which the triangle then fills.
bool BlitterGLES::BlitRect(GfxDeviceGLES& device, int textureWidth, int textureHeight, std::int32_t textureID,
                           int sourceX, int sourceY, int sourceWidth, int sourceHeight, int destinationX,
                           int destinationY, int destinationWidth, int destinationHeight)
{
    // The sizes are divisors below, so zero must be turned away.
    if (textureWidth <= 0 || textureHeight <= 0)
        return false;
    const float w = static_cast<float>(textureWidth);
    const float h = static_cast<float>(textureHeight);
    // In a 256 by 256 texture, a source at (64, 0) of 128 by 128 gives offset (0.25, 0) and scale
    // (0.5, 0.5), so u runs from 0.25 to 0.75. A negative source height flips the image: y 256
    // with height -256 gives offset 1 and scale -1.
    const float uv[4] = {static_cast<float>(sourceX) / w, static_cast<float>(sourceY) / h,
                         static_cast<float>(sourceWidth) / w, static_cast<float>(sourceHeight) / h};
    // Saved before the changes below. An active scissor could otherwise clip the destination.
    const bool scissor = device.IsScissorEnabled();
    const GfxRectInt scissorRect = device.GetScissorRect();
    const GfxRectInt viewport = device.GetViewport();
    device.SetViewport(GfxRectInt{destinationX, destinationY, destinationWidth, destinationHeight});
    device.DisableScissor();
    const bool drawn = BlitWithUV(device, textureID, uv);
    // Restored whether or not anything was drawn; the scissor rectangle is set again only if
    // scissoring was on before.
    device.SetViewport(viewport);
    if (scissor)
        device.SetScissorRect(scissorRect);
    return drawn;
}
