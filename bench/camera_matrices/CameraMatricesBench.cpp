// Screen/world conversions of the camera utilities beside glm's project and
// unProject of the same points with the same matrices, and the camera's
// matrix rebuild (perspective times view) beside glm's.
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cstdint>
#include <random>
#include <vector>

namespace
{
constexpr int kPoints = 100000;
// Ordered x, y, width, height; the random screen points in GetScene cover the same 1280 by 720
// area.
const std::int32_t kViewport[4] = {0, 0, 1280, 720};

struct Scene
{
    Matrix4x4f cameraToWorld;
    Matrix4x4f worldToClip;
    Matrix4x4f clipToWorld;
    std::vector<Vector3f> worldPoints;
    std::vector<Vector3f> screenPoints;
};

// glm indexes by column first while Get takes the row first, so the indices swap: the x
// translation at Get(0, 3) lands in out[3][0].
glm::mat4 ToGlm(const Matrix4x4f& m)
{
    glm::mat4 out;
    for (int column = 0; column < 4; ++column)
    {
        for (int row = 0; row < 4; ++row)
            out[column][row] = m.Get(row, column);
    }
    return out;
}

const Scene& GetScene()
{
    // The lambda runs once, on the first call, so the four conversion benchmarks share the same
    // matrices and points.
    static const Scene scene = []
    {
        Scene s;
        // The camera is only moved, not turned, so its inverse, the view, is a translation by (-1,
        // -2, -3).
        s.cameraToWorld.SetTranslate(Vector3f(1, 2, 3));
        Matrix4x4f view;
        InvertMatrix4x4Full(s.cameraToWorld, view);
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        // The view is the right-hand factor, so it applies to a point before the projection does.
        MulMatrix4x4(projection, view, s.worldToClip);
        InvertMatrix4x4Full(s.worldToClip, s.clipToWorld);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> xy(-20.0f, 20.0f);
        // With the camera at z = 3, these points lie 8 to 203 units away along negative z, inside
        // the 0.3 to 1000 clip range.
        std::uniform_real_distribution<float> z(-200.0f, -5.0f);
        std::uniform_real_distribution<float> px(0.0f, 1280.0f);
        std::uniform_real_distribution<float> py(0.0f, 720.0f);
        // This is the third component of the screen points. Its range does not fit glm's window
        // depth of 0 to 1, so BM_GlmUnProject takes only x and y from these points and passes a
        // constant depth of 0.95.
        std::uniform_real_distribution<float> depth(1.0f, 500.0f);
        for (int i = 0; i < kPoints; ++i)
        {
            s.worldPoints.emplace_back(xy(random), xy(random), z(random));
            s.screenPoints.emplace_back(px(random), py(random), depth(random));
        }
        return s;
    }();
    return scene;
}

void BM_CameraProject(benchmark::State& state)
{
    const Scene& s = GetScene();
    for (auto _ : state)
    {
        // Summing one component and passing the sum to DoNotOptimize keeps the compiler from
        // dropping the conversions.
        float sum = 0.0f;
        for (const Vector3f& p : s.worldPoints)
        {
            Vector3f out;
            CameraProject(p, s.cameraToWorld, s.worldToClip, kViewport, out);
            sum += out.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    // Counts points rather than passes, so the report shows points per second.
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_CameraProject);

void BM_GlmProject(benchmark::State& state)
{
    const Scene& s = GetScene();
    const glm::mat4 worldToClip = ToGlm(s.worldToClip);
    // worldToClip already contains the view, so glm's separate model matrix is the identity. glm
    // still multiplies by it for each point.
    const glm::mat4 identity(1.0f);
    const glm::vec4 viewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : s.worldPoints)
            sum += glm::project(glm::vec3(p.x, p.y, p.z), identity, worldToClip, viewport).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GlmProject);

void BM_CameraUnProject(benchmark::State& state)
{
    const Scene& s = GetScene();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : s.screenPoints)
        {
            Vector3f out;
            CameraUnProject(p, s.cameraToWorld, s.clipToWorld, kViewport, out);
            sum += out.x;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_CameraUnProject);

void BM_GlmUnProject(benchmark::State& state)
{
    const Scene& s = GetScene();
    // glm::unProject takes the forward matrix and inverts it on every call, whereas
    // CameraUnProject is given clipToWorld, inverted once in GetScene. The gap between the two
    // timings includes that inversion.
    const glm::mat4 worldToClip = ToGlm(s.worldToClip);
    const glm::mat4 identity(1.0f);
    const glm::vec4 viewport(kViewport[0], kViewport[1], kViewport[2], kViewport[3]);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (const Vector3f& p : s.screenPoints)
            sum += glm::unProject(glm::vec3(p.x, p.y, 0.95f), identity, worldToClip, viewport).x;
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_GlmUnProject);

void BM_CameraMatrixRebuild(benchmark::State& state)
{
    Matrix4x4f view;
    view.SetTranslate(Vector3f(-1, -2, -3));
    float fov = 60.0f;
    for (auto _ : state)
    {
        Matrix4x4f projection;
        projection.SetPerspective(fov, 16.0f / 9.0f, 0.3f, 1000.0f);
        Matrix4x4f worldToClip;
        MulMatrix4x4(projection, view, worldToClip);
        benchmark::DoNotOptimize(worldToClip);
        // The angle changes each iteration so the matrix cannot be computed once and reused. It
        // climbs from 60 to 90 degrees in about 30,000 steps and then starts again.
        fov = fov < 90.0f ? fov + 0.001f : 60.0f;
    }
}
BENCHMARK(BM_CameraMatrixRebuild);

void BM_GlmMatrixRebuild(benchmark::State& state)
{
    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(-1, -2, -3));
    float fov = 60.0f;
    for (auto _ : state)
    {
        // glm::perspective expects radians, so the conversion from degrees is timed as well. The
        // angle follows the same steps as in BM_CameraMatrixRebuild.
        const glm::mat4 worldToClip =
            glm::perspective(glm::radians(fov), 16.0f / 9.0f, 0.3f, 1000.0f) * view;
        benchmark::DoNotOptimize(worldToClip);
        fov = fov < 90.0f ? fov + 0.001f : 60.0f;
    }
}
BENCHMARK(BM_GlmMatrixRebuild);
} // namespace

BENCHMARK_MAIN();
