// A small GLSL program for tests and benchmarks of the GLES device: a
// position and a colour input, the model-view-projection matrix as the one
// built-in it reads, the colour as output. Shared so both draw the same way.
#pragma once

#include "Runtime/GfxDevice/Core/GpuProgramParameters.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

class SimpleProgramGLES : public GpuProgramGLES
{
public:
    explicit SimpleProgramGLES(GLApiLayer& api)
        : SimpleProgramGLES(api,
                            "#version 300 es\n"
                            "layout(location = 0) in vec3 a_position;\n"
                            "layout(location = 1) in vec4 a_color;\n"
                            "uniform mat4 glstate_matrix_mvp;\n"
                            "out vec4 v_color;\n"
                            "void main() { v_color = a_color;\n"
                            "  gl_Position = glstate_matrix_mvp * vec4(a_position, 1.0); }\n",
                            "#version 300 es\n"
                            "precision mediump float;\n"
                            "in vec4 v_color;\n"
                            "out vec4 o_color;\n"
                            "void main() { o_color = v_color; }\n")
    {
    }
    // The same binding with other stage texts (the MVP matrix is optional).
    SimpleProgramGLES(GLApiLayer& api, const char* vertexSource, const char* fragmentSource) : m_Api(api)
    {
        GLuint vertex = api.CompileShader(kGLStageVertex, vertexSource);
        GLuint fragment = api.CompileShader(kGLStageFragment, fragmentSource);
        m_Compiled = api.CheckShader(vertex) && api.CheckShader(fragment);
        m_Program = api.CreateProgram(vertex, 0, 0, 0, fragment);
        api.LinkProgram(m_Program);
        m_Linked = api.CheckProgram(m_Program);
        api.DeleteShader(vertex);
        api.DeleteShader(fragment);
        if (m_Linked)
        {
            m_MvpLocation = api.Functions().GetUniformLocation(m_Program, "glstate_matrix_mvp");
            SetBuiltinPerObjectMatrixParam(m_Params.GetBuiltinMatrixParams(), "glstate_matrix_mvp", m_MvpLocation,
                                           4, 4, 0);
        }
    }
    ~SimpleProgramGLES() override { m_Api.DeleteProgram(m_Program); }

    void ApplyGpuProgram(GfxDeviceGLES& device, const GpuProgramParameters&,
                         const std::uint8_t*) override
    {
        device.GetApi().UseProgram(m_Program);
    }
    bool HasStage(ShaderType stage) const override { return stage == kShaderVertex || stage == kShaderFragment; }

    bool IsReady() const { return m_Compiled && m_Linked; }
    const GpuProgramParameters& Params() const { return m_Params; }
    GLuint GetGLProgram() const override { return m_Program; }
    GLint GetMvpLocation() const { return m_MvpLocation; }

    // Makes it the device's active program.
    void Bind(GfxDeviceGLES& device) const
    {
        GpuProgram* programs[kShaderTypeCount] = {nullptr, const_cast<SimpleProgramGLES*>(this)};
        const GpuProgramParameters* params[kShaderTypeCount] = {nullptr, &m_Params};
        device.SetShadersThreadable(programs, params, nullptr);
    }

private:
    GLApiLayer& m_Api;
    GLuint m_Program = 0;
    GLint m_MvpLocation = -1;
    bool m_Compiled = false;
    bool m_Linked = false;
    GpuProgramParameters m_Params;
};

// One vertex of the program's input: position, then an RGBA8 colour.
struct SimpleVertexGLES
{
    float position[3];
    std::uint8_t color[4];
};

// Draws the vertices by the 16-bit indices from buffers made for the call,
// with whatever program, matrices and states are set.
inline void DrawSimpleIndexed(GfxDevice& device, const SimpleVertexGLES* vertices,
                              std::uint32_t vertexCount, const std::uint16_t* indices,
                              std::uint32_t indexCount)
{
    VertexBuffer* vertexBuffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, vertexCount * sizeof(SimpleVertexGLES),
                              vertices, 0);
    IndexBuffer* indexBuffer = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, indexCount * sizeof(std::uint16_t), indices, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelColor] = {0, 12, kVertexFormatColor, 4};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelColor, 1);
    VertexStreamSource stream{vertexBuffer, sizeof(SimpleVertexGLES)};
    DrawBuffersRange range;
    range.indexCount = indexCount;
    range.vertexCount = vertexCount;
    device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, device.GetVertexDeclaration(layout), channels);
    device.DeleteVertexBuffer(vertexBuffer);
    device.DeleteIndexBuffer(indexBuffer);
}

// Drawing straight in clip space: identity projection, view and world
// matrices, no culling.
inline void SetClipSpaceDrawing(GfxDevice& device)
{
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
    GfxRasterState noCull;
    noCull.cullMode = kCullOff;
    device.SetRasterState(device.CreateRasterState(noCull));
}

// Draws one triangle with the program under identity matrices, without
// culling and with depth testing off.
inline void DrawSimpleTriangle(GfxDeviceGLES& device, const SimpleProgramGLES& program,
                               const SimpleVertexGLES (&vertices)[3])
{
    program.Bind(device);
    SetClipSpaceDrawing(device);
    GfxDepthState noDepth;
    noDepth.depthFunc = kFuncAlways;
    device.SetDepthState(device.CreateDepthState(noDepth));
    const std::uint16_t indices[3] = {0, 1, 2};
    DrawSimpleIndexed(device, vertices, 3, indices, 3);
}
