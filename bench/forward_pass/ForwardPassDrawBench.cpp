// The forward pass drawing 1,000 lit cubes (one material of the built-in
// forward shader, one directional light) on Mesa's software rasterizer,
// beside its raw GL twin: the same GL program (the shader's forward base
// pass), the same uniforms (the light, ambient and colour once a frame, the
// two per-object matrices per cube, computed on the CPU as the pass does),
// the same render state and the same 1,000 glDrawElements calls of a cube
// with positions and normals. Both wait for the GPU every iteration.
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/Camera/MeshRenderer/MeshRenderer.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/VertexDeclaration.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/Light/LightManager.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/Rendering/ForwardPass.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Shaders/Shader/ForwardDiffuseShader.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "bench/Support/FirstPassGLProgram.h"
#include "tests/Support/EngineClasses.h"
#include "tests/Support/EngineStartup.h"
#include "tests/Support/MesaTestDevice.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
constexpr int kCubeCount = 1000;

// Face n of a unit cube: four corners, the normal.
void CubeFace(int face, Vector3f corners[4], Vector3f& normal)
{
    const Vector3f normals[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    normal = normals[face];
    // Any axis perpendicular to the normal will do: y for the two x faces, x for the other four.
    const Vector3f u = normal.x != 0.0f ? Vector3f(0, 1, 0) : Vector3f(1, 0, 0);
    // With v as normal x u, the cross product u x v points back along the normal, so the corners
    // run counter-clockwise seen from outside on all six faces. For face 0, u is (0, 1, 0) and v
    // is (0, 0, 1), and its first corner is (0.5, -0.5, -0.5).
    const Vector3f v = Cross(normal, u);
    const float square[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    for (int i = 0; i < 4; ++i)
        corners[i] = normal * 0.5f + u * square[i][0] + v * square[i][1];
}

// Two triangles sharing the diagonal from corner 0 to corner 2, both in the winding of the
// corners. Users add face * 4, so face 2 becomes 8, 9, 10, 8, 10, 11.
const std::uint16_t kFaceIndices[6] = {0, 1, 2, 0, 2, 3};

constexpr float kCubeScale = 0.03f;

// Forty columns by 25 rows hold exactly the 1,000 cubes. The steps are 0.0475 across and 0.076 up,
// both wider than a cube's 0.03, so no two overlap. Cube 41 is at column 1, row 1: (-0.9025,
// -0.874, 0.5). With identity view and projection, all of them lie inside the clip volume.
Vector3f CubePosition(int i)
{
    return Vector3f(-0.95f + 1.9f * static_cast<float>(i % 40) / 40.0f,
                    -0.95f + 1.9f * static_cast<float>(i / 40) / 25.0f, 0.5f);
}

// Gives the raw GL twin the position and scale that CubeScene sets on the transforms; the two must
// stay in step for both benchmarks to draw the same picture.
Matrix4x4f CubeMatrix(int i)
{
    Matrix4x4f matrix;
    matrix.SetTRS(CubePosition(i), Quaternionf(), Vector3f(kCubeScale, kCubeScale, kCubeScale));
    return matrix;
}

struct CubeScene
{
    CubeScene()
    {
        StartEngineBaseForTests();
        RunStartupCallbacks();
        InitializeEngineClassesForTests();
        device = CreateMesaDeviceForTests(64);
        // Without a device the scene stays half built, with its shader and material null. Both
        // benchmarks test the device before they use anything else.
        if (device == nullptr)
            return;
        // This graphics part of the class setup comes only once a device exists, unlike the
        // startup above.
        InitializeAllClassesGraphics();
        CreateLightManager();

        shader = static_cast<Shader*>(
            Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
        shader->SetScriptText(GetForwardDiffuseShaderText(), 0);
        material = Orvix::Material::CreateMaterial(shader, 0);
        // The twin uploads the same four numbers as its colour uniform, so a change here belongs
        // there too.
        material->SetColor(GetPropertyNameID("_Color"), ColorRGBAf(0.9f, 0.5f, 0.2f, 1.0f));

        Mesh& mesh = *static_cast<Mesh*>(
            Object::CreateByClassID(Mesh::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
        mesh.Reset();
        std::vector<Vector3f> positions, normals;
        std::vector<std::int32_t> triangles;
        for (int face = 0; face < 6; ++face)
        {
            Vector3f corners[4], normal;
            CubeFace(face, corners, normal);
            for (int i = 0; i < 4; ++i)
            {
                positions.push_back(corners[i]);
                normals.push_back(normal);
            }
            // Each face brings its own four vertices, because corners shared between faces would
            // need three different normals. That makes 24 vertices and 36 indices, the counts
            // passed to the mesh below and to the twin's draw range.
            for (std::uint16_t index : kFaceIndices)
                triangles.push_back(face * 4 + index);
        }
        mesh.SetVertices(positions.data(), 24);
        mesh.SetNormals(normals.data(), 24);
        mesh.SetTriangles(triangles.data(), 36, 0, kPrimitiveTriangles);
        mesh.RecalculateBounds();
        mesh.OnAfterLoad(kAfterLoadCreatedAtRuntime);

        // Sized before the loop because every queued object stores the address of its entry;
        // growing the vector along the way would move the entries and leave those pointers
        // dangling.
        entries.resize(kCubeCount);
        for (int i = 0; i < kCubeCount; ++i)
        {
            Orvix::GameObject& gameObject =
                *CreateGameObjectWithComponents("Cube", {"Transform", "MeshFilter", "MeshRenderer"});
            gameObject.GetTransform()->SetPosition(CubePosition(i));
            gameObject.GetTransform()->SetLocalScale(Vector3f(kCubeScale, kCubeScale, kCubeScale));
            static_cast<MeshFilter*>(gameObject.QueryComponentExactClassID(MeshFilter::kClassID))
                ->SetSharedMesh(mesh.GetInstanceID());
            auto* renderer =
                static_cast<MeshRenderer*>(gameObject.QueryComponentExactClassID(MeshRenderer::kClassID));
            renderer->SetMaterialCount(1);
            renderer->SetMaterialAt(material->GetInstanceID(), 0);
            AABB bounds;
            renderer->GetWorldAABB(bounds);
            entries[static_cast<std::size_t>(i)].transformInfo = renderer->GetTransformInfo();
            entries[static_cast<std::size_t>(i)].renderer = renderer;
            // Value-initialised, so fields not named below are zero. The cubes differ only in
            // their node and sort distance, which runs from 0 down to -999; material, shader,
            // queue and sorting value are the same for all.
            QueuedRenderObject object{};
            object.material = material;
            object.shader = shader;
            // Must lie within the view's queue range, set to 0 through 2501 at the end of this
            // constructor.
            object.queue = 2000;
            object.subShader = kQueuedNoSubShader;
            object.lightmapIndex = 0xFFFFFFFFu;
            object.node = &entries[static_cast<std::size_t>(i)];
            object.sortingValue = 0x80008000u;
            object.sortDistance = -static_cast<float>(i);
            objects.push_back(object);
        }
        FlushRendererUpdateList(true);

        Orvix::GameObject& sun = *CreateGameObjectWithComponents("Sun", {"Transform", "Light"});
        sun.GetTransform()->SetLocalEulerAngles(Vector3f(30.0f, -40.0f, 0.0f));
        Light& light = *static_cast<Light*>(sun.QueryComponentExactClassID(Light::kClassID));
        light.SetType(kLightDirectional);
        light.Precalc();
        // A directional light reaches everything, so no position, range or bounds are filled in
        // here.
        VisibleLight visible;
        visible.light = &light;
        visible.type = kLightDirectional;
        visible.cullingMask = 0xFFFFFFFFu;
        visible.onScreen = 1;
        lights.lights.push_back(visible);
        // The flag and the count describe the single entry just pushed and have to be kept in
        // agreement with the list.
        lights.hasMainLight = true;
        lights.directionalCount = 1;

        // Together with the identity projection set by the benchmark, this makes world coordinates
        // serve directly as clip coordinates, which is what CubePosition relies on.
        view.worldToCamera.SetIdentity();
        view.renderRect = Rectf(0.0f, 0.0f, 64.0f, 64.0f);
        view.firstQueue = 0;
        view.lastQueue = 2501;
    }

    GfxDeviceGLES* device = nullptr;
    Shader* shader = nullptr;
    Orvix::Material* material = nullptr;
    std::vector<VisibleRendererEntry> entries;
    dynamic_array<QueuedRenderObject> objects{kMemRenderer};
    VisibleLightList lights;
    ForwardPassView view;
};

CubeScene& Scene()
{
    // Built on first use and shared by both benchmarks, so startup and the creation of 1,000
    // objects happen once and outside the timed loops. It is never deleted, so no destructor runs
    // at process exit.
    static CubeScene* s_Scene = new CubeScene();
    return *s_Scene;
}

void BM_ForwardPass_1000LitCubes(benchmark::State& state)
{
    CubeScene& scene = Scene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    Matrix4x4f identity;
    identity.SetIdentity();
    // The raw twin issues GL calls the device does not see, so whatever state the device remembers
    // is discarded before the pass relies on it.
    scene.device->InvalidateState();
    scene.device->SetProjectionMatrix(identity);
    for (auto _ : state)
    {
        RenderForwardPass(scene.view, scene.objects, true, false, &scene.lights, false);
        // Without this wait inside the loop, the time would cover little more than handing over
        // the commands, and work could spill into the next iteration.
        scene.device->FinishRendering();
    }
    state.SetItemsProcessed(state.iterations() * kCubeCount);
}
BENCHMARK(BM_ForwardPass_1000LitCubes)->Unit(benchmark::kMillisecond);

// A cube vertex as the forward shader reads it.
struct LitCubeVertex
{
    float position[3];
    float normal[3];
};

void BM_RawGL_1000LitCubesSameProgram(benchmark::State& state)
{
    CubeScene& scene = Scene();
    if (scene.device == nullptr)
    {
        state.SkipWithError("no headless GLES device");
        return;
    }
    GfxDeviceGLES& device = *scene.device;
    // The forward base pass's program: what the pass draws the cubes with.
    const GLuint program = FirstPassGLProgram(scene.shader);
    // Zero is never a valid GL program name, so it can stand for a shader without one.
    if (program == 0)
    {
        state.SkipWithError("the forward shader has no GL program");
        return;
    }
    std::vector<LitCubeVertex> vertices;
    std::vector<std::uint16_t> indices;
    // The same faces, corners and index rule as the mesh in CubeScene, here interleaved into one
    // vertex stream.
    for (int face = 0; face < 6; ++face)
    {
        Vector3f corners[4], normal;
        CubeFace(face, corners, normal);
        for (const Vector3f& corner : corners)
            vertices.push_back({{corner.x, corner.y, corner.z}, {normal.x, normal.y, normal.z}});
        for (std::uint16_t index : kFaceIndices)
            indices.push_back(static_cast<std::uint16_t>(face * 4 + index));
    }
    VertexBuffer* vertexBuffer = device.CreateVertexBuffer();
    device.UpdateVertexBuffer(vertexBuffer, kGfxBufferUsageStatic, 1, vertices.size() * sizeof(LitCubeVertex),
                              vertices.data(), 0);
    IndexBuffer* indexBuffer = device.CreateIndexBuffer();
    device.UpdateIndexBuffer(indexBuffer, kGfxBufferUsageStatic, 1, indices.size() * sizeof(std::uint16_t),
                             indices.data(), 0);
    VertexChannelLayout layout;
    // The offsets follow LitCubeVertex: position at byte 0 and normal at byte 12, three floats
    // each, both from stream 0.
    layout.channels[kShaderChannelVertex] = {0, 0, kVertexFormatFloat, 3};
    layout.channels[kShaderChannelNormal] = {0, 12, kVertexFormatFloat, 3};
    VertexDeclaration* declaration = device.GetVertexDeclaration(layout);
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, 0);
    channels.Bind(kShaderChannelNormal, 2);
    VertexStreamSource stream = {vertexBuffer, sizeof(LitCubeVertex)};
    DrawBuffersRange range;
    range.indexCount = 36;
    range.vertexCount = 24;
    // The world matrices are prepared outside the timing. Only the two products made from each of
    // them are part of the measured work.
    std::vector<Matrix4x4f> worlds;
    for (int i = 0; i < kCubeCount; ++i)
        worlds.push_back(CubeMatrix(i));

    const GLFunctions& gl = device.GetApi().Functions();
    // Locations are looked up once, as they stay fixed while the program is linked. A name that is
    // not an active uniform yields -1, and GL silently ignores uploads to that location.
    const auto location = [&gl, program](const char* name) { return gl.GetUniformLocation(program, name); };
    const GLint mvp = location("glstate_matrix_mvp");
    const GLint objectToWorld = location("_Object2World");
    const GLint lightPosition = location("_WorldSpaceLightPos0");
    const GLint lightMatrix = location("_LightMatrix0");
    const GLint lightColor = location("_LightColor0");
    const GLint color = location("_Color");
    const GLint ambient[7] = {location("orvix_SHAr"), location("orvix_SHAg"), location("orvix_SHAb"),
                              location("orvix_SHBr"), location("orvix_SHBg"), location("orvix_SHBb"),
                              location("orvix_SHC")};
    const float sunDirection[4] = {0.3f, 0.5f, -0.8f, 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float orange[4] = {0.9f, 0.5f, 0.2f, 1.0f};
    const float ambientTerm[4] = {0.0f, 0.0f, 0.0f, 0.2f};
    Matrix4x4f identity;
    identity.SetIdentity();

    // The vertex layout set up once through the device, as the pass's first
    // draw does; from there on only GL calls.
    device.InvalidateState();
    // This draw leaves the vertex attributes and the index buffer bound. Nothing in the timed loop
    // changes those bindings, so glDrawElements can go on using them.
    device.DrawBuffers(indexBuffer, &stream, 1, &range, 1, declaration, channels);
    for (auto _ : state)
    {
        // Has to come before the uniform calls, which act on whichever program is current.
        gl.UseProgram(program);
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(GL_LEQUAL);
        gl.DepthMask(GL_TRUE);
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(GL_BACK);
        gl.Disable(GL_BLEND);
        gl.Uniform4fv(lightPosition, 1, sunDirection);
        gl.UniformMatrix4fv(lightMatrix, 1, GL_FALSE, identity.m_Data);
        gl.Uniform4fv(lightColor, 1, white);
        gl.Uniform4fv(color, 1, orange);
        for (GLint term : ambient)
            gl.Uniform4fv(term, 1, ambientTerm);
        for (const Matrix4x4f& world : worlds)
        {
            // Projection x (view x world), as the device derives it; both
            // are identity here, as in the pass's view.
            Matrix4x4f worldView;
            // Rebuilt for every cube although both left-hand matrices are identity; skipping the
            // products would spare the twin CPU work that the pass has to do.
            Matrix4x4f modelViewProjection;
            MulMatrix4x4(identity, world, worldView);
            MulMatrix4x4(identity, worldView, modelViewProjection);
            gl.UniformMatrix4fv(mvp, 1, GL_FALSE, modelViewProjection.m_Data);
            gl.UniformMatrix4fv(objectToWorld, 1, GL_FALSE, world.m_Data);
            // With an index buffer bound, the null pointer is a byte offset: the draw starts at
            // its first index.
            gl.DrawElements(GL_TRIANGLES, 36, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.Finish();
    }
    state.SetItemsProcessed(state.iterations() * kCubeCount);
    // The loop changed GL state behind the device's back. Dropping the remembered state here lets
    // the deletions below, and any later use of the shared device, start from what GL really
    // holds.
    device.InvalidateState();
    // The device outlives this function, and the library may call the function several times, so
    // the buffers made for one call are released at its end.
    device.DeleteVertexBuffer(vertexBuffer);
    device.DeleteIndexBuffer(indexBuffer);
}
BENCHMARK(BM_RawGL_1000LitCubesSameProgram)->Unit(benchmark::kMillisecond);
} // namespace
