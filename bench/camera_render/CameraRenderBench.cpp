// Camera renders through the GLES device on Mesa's software rasterizer
// (headless, 1280 x 720), each beside its raw GL baseline in the same run:
// - one frame of four cameras (two into 256 x 256 render textures, two
//   on-screen, one of those through an image filter that copies its source
//   into its destination), culled and rendered by the camera registry,
//   beside the same clears and copies issued directly in GL;
// - a 1280 x 720 Blit between two render textures, and a BlitMultiTap of
//   four taps, each beside its raw GL twin: a full-screen textured quad drawn
//   with the same GL program (the material's pass) into the same target, the
//   quad's vertices in a prebuilt buffer;
// - the Blit beside glBlitFramebuffer, which needs no program at all.
// Each iteration ends with glFinish so every path pays for its GPU work; the
// engine's blits run one per frame, so its buffer pool recycles as in a game.
#include "Runtime/Base/Files/Async/AsyncReadManager.h"
#include "Runtime/Base/Files/FileSystem/FileSystem.h"
#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/ImageFilters/Blit.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/PersistentManager/PathNamePersistentManager.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Shaders/Tags/ShaderTags.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"
#include "bench/Support/FirstPassGLProgram.h"
#include "bench/Support/MesaSceneBench.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/SizedScreen.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace
{
constexpr int kScreenWidth = 1280;
constexpr int kScreenHeight = 720;
constexpr int kTextureSide = 256;

constexpr int kTaps = 4;
const float kTapOffsets[2 * kTaps] = {-1.5f, -1.5f, 1.5f, -1.5f, -1.5f, 1.5f, 1.5f, 1.5f};

// A four-tap blur: texture coordinate set j holds tap j's position.
std::string FourTapShaderText()
{
    const char* const program = R"(#ifdef VERTEX
#version 300 es
in highp vec4 in_POSITION0;
in highp vec4 in_TEXCOORD0;
in highp vec4 in_TEXCOORD1;
in highp vec4 in_TEXCOORD2;
in highp vec4 in_TEXCOORD3;
uniform highp mat4 glstate_matrix_mvp;
out highp vec2 xlv_TAP0;
out highp vec2 xlv_TAP1;
out highp vec2 xlv_TAP2;
out highp vec2 xlv_TAP3;
void main() {
  gl_Position = glstate_matrix_mvp * in_POSITION0;
  xlv_TAP0 = in_TEXCOORD0.xy; xlv_TAP1 = in_TEXCOORD1.xy; xlv_TAP2 = in_TEXCOORD2.xy; xlv_TAP3 = in_TEXCOORD3.xy;
}
#endif
#ifdef FRAGMENT
#version 300 es
precision mediump float;
uniform lowp sampler2D _MainTex;
in highp vec2 xlv_TAP0;
in highp vec2 xlv_TAP1;
in highp vec2 xlv_TAP2;
in highp vec2 xlv_TAP3;
out mediump vec4 fragColor;
void main() {
  fragColor = 0.25 * (texture(_MainTex, xlv_TAP0) + texture(_MainTex, xlv_TAP1) + texture(_MainTex, xlv_TAP2) +
                      texture(_MainTex, xlv_TAP3));
}
#endif
)";
    std::string text = "Shader \"Hidden/BenchFourTaps\" {\nProperties {\n  _MainTex (\"Texture\", 2D) = \"white\" {}\n}\n"
                       "SubShader {\n  Pass {\n    ZTest Always Cull Off ZWrite Off\n";
    for (const char* stage : {"vp", "fp"})
    {
        text += std::string("    Program \"") + stage + "\" {\n      SubProgram \"gles3 \" {\n        Bind \"vertex\" Vertex\n"
                "        \"!!GLES3\n";
        text += program;
        text += "\"\n      }\n    }\n";
    }
    return text + "  }\n}\nFallback Off\n}\n";
}

void CopyFilter(Orvix::Component*, RenderTexture* source, RenderTexture* destination)
{
    Blit(source, destination);
}

struct BenchWorld
{
    BenchWorld()
    {
        device = StartMesaSceneForBench(kScreenWidth, kScreenHeight);
        if (device == nullptr)
            return;
        InitScreenManager(std::make_unique<SizedScreen>(kScreenWidth, kScreenHeight));
        if (GetCameraRegistryPtr() == nullptr)
            CreateCameraRegistry();
        TempRenderTexturePool::Create();
        JobSchedulerCreate();

        targets[0] = MakeTexture(kTextureSide, kTextureSide);
        targets[1] = MakeTexture(kTextureSide, kTextureSide);
        AddCamera(0.0f, targets[0], kClearSolidColor);
        AddCamera(1.0f, targets[1], kClearSolidColor);
        Camera& filtered = AddCamera(2.0f, nullptr, kClearSolidColor);
        ImageFilters::Add(filtered.GetRenderLoop()->imageFilters, ImageFilter{nullptr, &CopyFilter, 0, 0});
        AddCamera(3.0f, nullptr, kClearDepthOnly);

        blitSource = MakeTexture(kScreenWidth, kScreenHeight);
        blitDestination = MakeTexture(kScreenWidth, kScreenHeight);

        auto* shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText(FourTapShaderText(), 0);
        fourTaps = Orvix::Material::CreateMaterial(shader, 0);
    }

    RenderTexture* MakeTexture(int width, int height)
    {
        RenderTexture* texture = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->Create();
        return texture;
    }

    Camera& AddCamera(float depth, RenderTexture* target, std::uint32_t clearFlags)
    {
        auto& gameObject = *static_cast<Orvix::GameObject*>(Object::CreateByClassID(
            Orvix::GameObject::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        gameObject.Reset();
        gameObject.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& transform = *static_cast<Orvix::Component*>(
            Object::CreateByClassID(Transform::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        transform.Reset();
        AttachComponent(gameObject, transform);
        transform.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        auto& camera = *static_cast<Camera*>(
            Object::CreateByClassID(Camera::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        camera.Reset();
        AttachComponent(gameObject, camera);
        camera.SetDepth(depth);
        camera.SetClearFlags(clearFlags);
        camera.SetTargetTexture(target);
        camera.OnAfterLoad(kAfterLoadCreatedAtRuntime);
        gameObject.Activate();
        return camera;
    }

    GLuint TextureName(const RenderTexture* texture) const
    {
        return device->FindTextureRecord(texture->GetColorSurface()->textureID)->name;
    }
    // 0 when the render texture has no depth texture.
    GLuint DepthTextureName(const RenderTexture* texture) const
    {
        const RenderSurfaceBase* depth = texture->GetDepthSurface();
        if (depth == nullptr)
            return 0;
        const auto* record = device->FindTextureRecord(depth->textureID);
        return record != nullptr ? record->name : 0;
    }

    GfxDeviceGLES* device = nullptr;
    RenderTexture* targets[2] = {};
    RenderTexture* blitSource = nullptr;
    RenderTexture* blitDestination = nullptr;
    Orvix::Material* fourTaps = nullptr;
};

// The shared world, or null after marking the run skipped.
BenchWorld* WorldOrSkip(benchmark::State& state)
{
    static BenchWorld s_World;
    if (s_World.device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return nullptr;
    }
    return &s_World;
}

GLuint MakeFramebuffer(const GLFunctions& gl, GLuint texture)
{
    GLuint framebuffer = 0;
    gl.GenFramebuffers(1, &framebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    return framebuffer;
}

void BM_CameraFrame(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    CameraRegistry& registry = GetCameraRegistry();
    for (auto _ : state)
    {
        device.BeginFrame();
        registry.RenderOffscreenCameras();
        registry.RenderOnscreenCameras();
        device.EndFrame();
        device.GetApi().Functions().Finish();
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_CameraFrame)->Unit(benchmark::kMicrosecond);

// The frame's work by hand: two texture clears, an on-screen clear into an
// intermediate texture copied to the back buffer, and a depth clear.
void BM_CameraFrameRawGL(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    const GLFunctions& gl = device.GetApi().Functions();
    device.BeforeDrawCall();
    const GLuint textureFramebuffers[2] = {MakeFramebuffer(gl, world->TextureName(world->targets[0])),
                                           MakeFramebuffer(gl, world->TextureName(world->targets[1]))};
    const GLuint intermediate = MakeFramebuffer(gl, world->TextureName(world->blitSource));
    for (auto _ : state)
    {
        for (GLuint framebuffer : textureFramebuffers)
        {
            gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
            gl.Viewport(0, 0, kTextureSide, kTextureSide);
            gl.ClearColor(0.19f, 0.3f, 0.47f, 0.0f);
            gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        }
        gl.BindFramebuffer(GL_FRAMEBUFFER, intermediate);
        gl.Viewport(0, 0, kScreenWidth, kScreenHeight);
        gl.Clear(GL_COLOR_BUFFER_BIT);
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, intermediate);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        gl.BlitFramebuffer(0, 0, kScreenWidth, kScreenHeight, 0, 0, kScreenWidth, kScreenHeight,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.Clear(GL_DEPTH_BUFFER_BIT);
        gl.Finish();
    }
    gl.DeleteFramebuffers(2, textureFramebuffers);
    gl.DeleteFramebuffers(1, &intermediate);
    device.InvalidateState();
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_CameraFrameRawGL)->Unit(benchmark::kMicrosecond);

// One blit a frame, waited for (the raw twins do the same frame's work).
template <class BlitFunction> void RunBlitPerFrame(benchmark::State& state, BlitFunction blit)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    for (auto _ : state)
    {
        device.BeginFrame();
        blit(*world);
        device.GetApi().Functions().Finish();
        device.EndFrame();
    }
    state.SetBytesProcessed(state.iterations() * kScreenWidth * kScreenHeight * 4);
}

void BM_Blit1280x720(benchmark::State& state)
{
    RunBlitPerFrame(state, [](BenchWorld& world) { Blit(world.blitSource, world.blitDestination); });
}
BENCHMARK(BM_Blit1280x720)->Unit(benchmark::kMicrosecond);

void BM_RawBlitFramebuffer1280x720(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    GfxDeviceGLES& device = *world->device;
    const GLFunctions& gl = device.GetApi().Functions();
    device.BeforeDrawCall();
    const GLuint source = MakeFramebuffer(gl, world->TextureName(world->blitSource));
    const GLuint destination = MakeFramebuffer(gl, world->TextureName(world->blitDestination));
    for (auto _ : state)
    {
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, source);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, destination);
        gl.BlitFramebuffer(0, 0, kScreenWidth, kScreenHeight, 0, 0, kScreenWidth, kScreenHeight,
                           GL_COLOR_BUFFER_BIT, GL_NEAREST);
        gl.Finish();
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &source);
    gl.DeleteFramebuffers(1, &destination);
    device.InvalidateState();
    state.SetBytesProcessed(state.iterations() * kScreenWidth * kScreenHeight * 4);
}
BENCHMARK(BM_RawBlitFramebuffer1280x720)->Unit(benchmark::kMicrosecond);
// A full-screen quad vertex with four texture coordinate sets.
struct QuadVertex
{
    float position[3];
    float texCoords[kTaps][2];
};

// What Graphics.Blit and BlitMultiTap draw, by hand: the quad (a strip of
// four vertices at depth 0.1, texture coordinate set j offset by tap j) in a
// prebuilt buffer, the pass's GL program, its matrix and texture, its state
// ("ZTest Always", "ZWrite Off", "Cull Off"), into the same target: the
// destination's colour and its depth-stencil texture.
void RunRawQuad(benchmark::State& state, BenchWorld& world, const Orvix::Material* material, int taps)
{
    GfxDeviceGLES& device = *world.device;
    const GLuint program = material != nullptr ? FirstPassGLProgram(material->GetShader()) : 0;
    if (program == 0)
    {
        state.SkipWithError("the material has no GL program");
        return;
    }
    const float texelWidth = 1.0f / kScreenWidth;
    const float texelHeight = 1.0f / kScreenHeight;
    const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
    QuadVertex vertices[4] = {};
    for (int v = 0; v < 4; ++v)
    {
        vertices[v].position[0] = corners[v][0];
        vertices[v].position[1] = corners[v][1];
        vertices[v].position[2] = 0.1f;
        for (int j = 0; j < kTaps; ++j)
        {
            const float dx = j < taps ? kTapOffsets[2 * j] * texelWidth : 0.0f;
            const float dy = j < taps ? kTapOffsets[2 * j + 1] * texelHeight : 0.0f;
            vertices[v].texCoords[j][0] = corners[v][0] + dx;
            vertices[v].texCoords[j][1] = corners[v][1] + dy;
        }
    }
    VertexBuffer* buffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(buffer, kGfxBufferUsageStatic, 1, sizeof(vertices), vertices, 0);
    VertexChannelLayout layout;
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    for (int j = 0; j < taps; ++j)
    {
        layout.channels[kShaderChannelTexCoord0 + j] = {0, static_cast<std::uint8_t>(12 + 8 * j), kVertexFormatFloat, 2};
        channels.Bind(kShaderChannelTexCoord0 + j, 4 + j);
    }
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    const VertexStreamSource stream{buffer, sizeof(QuadVertex)};
    DrawBuffersRange range;
    range.topology = kPrimitiveTriangleStrip;
    range.vertexCount = 4;
    // The vertex layout set up once through the device; from there on only
    // GL calls, into the blit's destination texture.
    device.InvalidateState();
    device.DrawBuffers(nullptr, &stream, 1, &range, 1, declaration, channels);
    const GLFunctions& gl = device.GetApi().Functions();
    const GLuint target = MakeFramebuffer(gl, world.TextureName(world.blitDestination));
    if (const GLuint depth = world.DepthTextureName(world.blitDestination); depth != 0)
    {
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, depth, 0);
    }
    const GLint mvp = gl.GetUniformLocation(program, "glstate_matrix_mvp");
    const GLint mainTex = gl.GetUniformLocation(program, "_MainTex");
    const GLuint source = world.TextureName(world.blitSource);
    // The full-screen orthographic projection: (0, 0)-(1, 1) over the
    // target, near -1, far 100.
    Matrix4x4f ortho;
    ortho.SetIdentity();
    ortho.Get(0, 0) = 2.0f;
    ortho.Get(1, 1) = 2.0f;
    ortho.Get(2, 2) = -2.0f / 101.0f;
    ortho.Get(0, 3) = -1.0f;
    ortho.Get(1, 3) = -1.0f;
    ortho.Get(2, 3) = -99.0f / 101.0f;
    const GLenum backBufferDepthStencil[2] = {GL_DEPTH, GL_STENCIL};
    for (auto _ : state)
    {
        // The frame each engine blit runs in, as raw GL does it: the back
        // buffer cleared when the frame starts, its depth and stencil
        // invalidated when it ends.
        gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl.DepthMask(GL_TRUE);
        gl.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 2, backBufferDepthStencil);
        gl.BindFramebuffer(GL_FRAMEBUFFER, target);
        gl.Viewport(0, 0, kScreenWidth, kScreenHeight);
        gl.UseProgram(program);
        gl.ActiveTexture(GL_TEXTURE0);
        gl.BindTexture(GL_TEXTURE_2D, source);
        gl.Uniform1i(mainTex, 0);
        gl.UniformMatrix4fv(mvp, 1, GL_FALSE, ortho.m_Data);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_ALWAYS);
        gl.DepthMask(GL_FALSE);
        gl.Disable(GL_CULL_FACE);
        gl.Disable(GL_BLEND);
        gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gl.Finish();
    }
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.DeleteFramebuffers(1, &target);
    device.InvalidateState();
    device.DeleteVertexBuffer(buffer);
    state.SetBytesProcessed(state.iterations() * kScreenWidth * kScreenHeight * 4);
}

void BM_RawQuadSameProgram1280x720(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    RunRawQuad(state, *world, GetBlitCopyMaterial(), 1);
}
BENCHMARK(BM_RawQuadSameProgram1280x720)->Unit(benchmark::kMicrosecond);

void BM_BlitMultiTap4Taps1280x720(benchmark::State& state)
{
    RunBlitPerFrame(state, [](BenchWorld& world) {
        BlitMultiTap(world.blitSource, world.blitDestination, world.fourTaps, kTaps, kTapOffsets, 0);
    });
}
BENCHMARK(BM_BlitMultiTap4Taps1280x720)->Unit(benchmark::kMicrosecond);

void BM_RawQuadFourTapsSameProgram1280x720(benchmark::State& state)
{
    BenchWorld* world = WorldOrSkip(state);
    if (world == nullptr)
        return;
    RunRawQuad(state, *world, world->fourTaps, kTaps);
}
BENCHMARK(BM_RawQuadFourTapsSameProgram1280x720)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
