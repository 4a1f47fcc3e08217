// The quad path read back byte for byte from the memory-backed device: the
// four quad kinds, normals, the size limit, texture-sheet frames, sorting,
// the chunking of one renderer and of batches of renderers, and render modes
// the writers do not know.
#include "Runtime/Particles/Modules/UVModule.h"
#include "tests/Runtime/Particles/Renderer/ParticleRendererTestWorld.h"

#include <cmath>

namespace
{
class ParticleQuadTest : public ParticleRendererWorld
{
protected:
    static void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what, float tolerance = 1e-5f)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
        EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
        EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
    }
    // The average of the corners does not depend on their order or on a turn, so for quads centred
    // on their particle it gives the particle's position. It does not for stretched quads, whose
    // head is at the particle.
    static Vector3f Centre(const ParticleQuadVertex* quad)
    {
        return (quad[0].position + quad[1].position + quad[2].position + quad[3].position) * 0.25f;
    }
};

TEST_F(ParticleQuadTest, CameraFacingQuadHasItsCornersInOrderWithTheFullSheet)
{
    DrawnSystem drawn = MakeDrawnSystem("Facing");
    SetParticles(*drawn.system, {Particle(Vector3f(1, 2, -5), 1.0f)});
    Draw(*drawn.renderer);

    ASSERT_EQ(Chunks().size(), 1u);
    // Position 12, normal 12, colour 4, the two pairs of texture coordinates 16, blend and the
    // zero field 8 bytes.
    EXPECT_EQ(Chunks()[0].stride, 52u);
    EXPECT_EQ(Chunks()[0].topology, kPrimitiveQuads);
    const std::vector<ParticleQuadVertex> q = Quads();
    ASSERT_EQ(q.size(), 4u);
    // The order is top left, top right, bottom right, bottom left, and v is 1 at the top. Size 1
    // puts the corners 0.5 from (1, 2) on both axes.
    const struct
    {
        Vector3f position;
        float u, v;
    } expected[4] = {{Vector3f(0.5f, 2.5f, -5), 0, 1},
                     {Vector3f(1.5f, 2.5f, -5), 1, 1},
                     {Vector3f(1.5f, 1.5f, -5), 1, 0},
                     {Vector3f(0.5f, 1.5f, -5), 0, 0}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        ExpectNear(expected[i].position, q[i].position, "position");
        // Default normal direction 1: facing the camera.
        ExpectNear(Vector3f(0, 0, 1), q[i].normal, "normal");
        EXPECT_EQ(q[i].color, ColorRGBA32(10, 20, 30, 40));
        EXPECT_EQ(q[i].u, expected[i].u);
        EXPECT_EQ(q[i].v, expected[i].v);
        // Without a sheet the next frame is the same and nothing blends.
        EXPECT_EQ(q[i].nextU, expected[i].u);
        EXPECT_EQ(q[i].nextV, expected[i].v);
        EXPECT_EQ(q[i].blend, 0.0f);
        EXPECT_EQ(q[i].zero, 0.0f);
    }
    EXPECT_EQ(ParticleDevice().draws.size(), 1u);
}

TEST_F(ParticleQuadTest, RotationTurnsTheCornersAboutTheCentre)
{
    DrawnSystem drawn = MakeDrawnSystem("Turned");
    ParticleRecord record = Particle(Vector3f(0, 0, -5), 2.0f);
    // A positive rotation turns the quad clockwise as the camera sees it, so V0 goes from top left
    // to top right. Mesh particles turned by the same angle about +Z go the other way. Size 2 puts
    // the corners 1 from the centre.
    record.rotation = 3.14159265f * 0.5f;
    SetParticles(*drawn.system, {record});
    Draw(*drawn.renderer);
    const std::vector<ParticleQuadVertex> q = Quads();
    ASSERT_EQ(q.size(), 4u);
    // A quarter turn: V0 (top-left unturned) lies at the top-right.
    ExpectNear(Vector3f(1, 1, -5), q[0].position, "V0");
    ExpectNear(Vector3f(1, -1, -5), q[1].position, "V1");
    ExpectNear(Vector3f(-1, -1, -5), q[2].position, "V2");
}

TEST_F(ParticleQuadTest, NormalDirectionBlendsFromCornersToFacing)
{
    // The direction acts as an angle of direction x 90 degrees: its cosine scales the corner share
    // and its sine is the facing share. At 0.5 that is 45 degrees, so x is 0.35355 x 0.70711 =
    // 0.25 and z is 0.70711. The normal need not have unit length: at direction 0 it is 0.5 long.
    const struct
    {
        float direction;
        Vector3f normal0;
    } cases[] = {
        {1.0f, Vector3f(0, 0, 1)},
        // Through the corner: the offset (-0.5, 0.5, 0) times cos 0 / sqrt 2.
        {0.0f, Vector3f(-0.35355339f, 0.35355339f, 0)},
        {0.5f, Vector3f(-0.25f, 0.25f, 0.70710678f)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.direction);
        ParticleDevice().ResetParticles();
        DrawnSystem drawn = MakeDrawnSystem("Normals");
        drawn.renderer->SetNormalDirection(c.direction);
        SetParticles(*drawn.system, {Particle(Vector3f(0, 0, -5), 1.0f)});
        Draw(*drawn.renderer);
        const std::vector<ParticleQuadVertex> q = Quads();
        ASSERT_EQ(q.size(), 4u);
        ExpectNear(c.normal0, q[0].normal, "normal of V0");
        // The opposite corner mirrors the corner share.
        ExpectNear(Vector3f(-c.normal0.x, -c.normal0.y, c.normal0.z), q[2].normal, "normal of V2");
    }
}

TEST_F(ParticleQuadTest, AxisQuadsHaveSideHalfSizeTimesRootTwoInTheirPlanes)
{
    for (const int mode : {kParticleRenderHorizontal, kParticleRenderVertical})
    {
        SCOPED_TRACE(mode);
        ParticleDevice().ResetParticles();
        DrawnSystem drawn = MakeDrawnSystem("Axis");
        drawn.renderer->SetRenderMode(mode);
        SetParticles(*drawn.system, {Particle(Vector3f(0, 0, -5), 2.0f)});
        Draw(*drawn.renderer);
        const std::vector<ParticleQuadVertex> q = Quads();
        ASSERT_EQ(q.size(), 4u);
        // Size 2 gives a half size of 1 and so sides of 1 x sqrt 2 = 1.414, shorter than the 2 of
        // a camera-facing quad.
        EXPECT_NEAR(Magnitude(q[1].position - q[0].position), std::sqrt(2.0f), 1e-5f);
        EXPECT_NEAR(Magnitude(q[2].position - q[1].position), std::sqrt(2.0f), 1e-5f);
        for (int i = 0; i < 4; ++i)
        {
            if (mode == kParticleRenderHorizontal)
                EXPECT_NEAR(q[i].position.y, 0.0f, 1e-6f) << "flat in XZ";
            else
                EXPECT_NEAR(q[i].position.z, -5.0f, 1e-6f) << "upright, facing the camera";
        }
        if (mode == kParticleRenderHorizontal)
        {
            // u grows along +X and v along +Z at rotation 0.
            EXPECT_GT(q[1].position.x, q[0].position.x);
            EXPECT_GT(q[0].position.z, q[3].position.z);
        }
    }
}

TEST_F(ParticleQuadTest, StretchedQuadsAreLengthScaleSizesLongAtAnySpeed)
{
    for (const float speed : {0.5f, 3.0f, 40.0f})
    {
        SCOPED_TRACE(speed);
        ParticleDevice().ResetParticles();
        DrawnSystem drawn = MakeDrawnSystem("Stretched");
        drawn.renderer->SetRenderMode(kParticleRenderStretched);
        // With velocity scale 0 the speed has no part in the length, which is length scale x size
        // = 2 for all three speeds; the velocity gives just the direction.
        drawn.renderer->SetVelocityScale(0.0f);
        drawn.renderer->SetLengthScale(2.0f);
        ParticleRecord record = Particle(Vector3f(0, 0, -5), 1.0f);
        record.velocity = Vector3f(speed, 0, 0);
        SetParticles(*drawn.system, {record});
        Draw(*drawn.renderer);
        const std::vector<ParticleQuadVertex> q = Quads();
        ASSERT_EQ(q.size(), 4u);
        // Head at the particle, tail behind it along the motion, one size wide.
        ExpectNear(Vector3f(-2, 0, 0), q[1].position - q[0].position, "head to tail");
        EXPECT_NEAR(Magnitude(q[3].position - q[0].position), 1.0f, 1e-5f);
        EXPECT_EQ(q[0].u, 0.0f);
        EXPECT_EQ(q[1].u, 1.0f);
    }
}

TEST_F(ParticleQuadTest, StretchedQuadMovingWithTheCameraHasNoArea)
{
    // Calls the writer directly instead of drawing, so that the camera's velocity can be set to
    // match the particle's.
    ParticleSystemParticles particles;
    particles.Resize(1);
    particles.position[0] = Vector3f(0, 0, -5);
    particles.velocity[0] = Vector3f(2, 1, 0);
    particles.animatedVelocity[0] = Vector3f(1, 0, 0);
    particles.rotation[0] = 0.0f;
    ColorRGBA32 color(255, 255, 255, 255);
    float size = 1.0f;
    ParticleRenderTempData renderCopy;
    renderCopy.color = &color;
    renderCopy.size = &size;
    renderCopy.count = 1;
    ParticleRendererSettings settings;
    settings.renderMode = kParticleRenderStretched;
    settings.cameraVelocityScale = 1.0f;
    Matrix4x4f identity;
    identity.SetIdentity();
    ParticleDrawContext context;
    PrepareParticleDrawContext(context, identity, identity, settings);
    // The particle's own and its animated velocity add up to (3, 1, 0). Taking off the camera's
    // (3, 1, 0) leaves zero, so there is no direction to stretch along and head and tail coincide.
    // It is set after PrepareParticleDrawContext so that preparing cannot overwrite it.
    context.cameraVelocity = Vector3f(3, 1, 0);
    ParticleQuadVertex q[4];
    WriteParticleQuads(context, particles, renderCopy, q, 0, 1, kParticleRenderStretched);
    EXPECT_EQ(q[0].position, q[1].position);
    EXPECT_EQ(q[2].position, q[3].position);

    // Half the camera's velocity taken off: the tail shows again.
    settings.cameraVelocityScale = 0.5f;
    // The context is not prepared again, so it has to refer to settings rather than hold a copy
    // for the change to count. What is left of the velocity is (3, 1, 0) - (1.5, 0.5, 0) = (1.5,
    // 0.5, 0).
    WriteParticleQuads(context, particles, renderCopy, q, 0, 1, kParticleRenderStretched);
    EXPECT_GT(Magnitude(q[1].position - q[0].position), 0.5f);
}

TEST_F(ParticleQuadTest, SizeLimitFollowsTheViewWidth)
{
    // The far-plane width of both projections.
    camera->SetFar(100.0f);
    camera->SetFov(60.0f);
    camera->SetAspect(1.5f);
    // Half of 60 degrees is 0.5236 radians, so the width is 2 x 100 x 0.57735 x 1.5 = 173.2. The
    // orthographic width below uses neither distance nor angle and is 2 x 4 x 1.5 = 12.
    EXPECT_NEAR(camera->GetFarPlaneWidth(), 2.0f * 100.0f * std::tan(0.5235988f) * 1.5f, 1e-4f * 173.2f);
    camera->SetOrthographic(true);
    camera->SetOrthographicSize(4.0f);
    EXPECT_NEAR(camera->GetFarPlaneWidth(), 2.0f * 4.0f * 1.5f, 1e-4f * 12.0f);

    // The particles have size 100, far above the limits, so the side measured is the limit itself:
    // 0.866 at depth 5 and 1.2 in the orthographic view. Behind the camera it stays 100 even with
    // a limit of 0.
    const struct
    {
        bool orthographic;
        float maxSize;
        float z;
        float expectedSide;
    } cases[] = {
        // 0.1 of the view width at depth 5: 0.1 x 2 x 5 x tan 30 x 1.5.
        {false, 0.1f, -5.0f, 0.1f * 2.0f * 5.0f * 0.57735027f * 1.5f},
        {false, 0.0f, -5.0f, 0.0f},
        // Behind the camera nothing is limited.
        {false, 0.0f, 5.0f, 100.0f},
        // Orthographic: 0.1 of the width wherever the particle is.
        {true, 0.1f, -50.0f, 0.1f * 12.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.orthographic << " " << c.maxSize << " " << c.z);
        ParticleDevice().ResetParticles();
        // Set in each case, as the checks above leave the camera orthographic.
        camera->SetOrthographic(c.orthographic);
        DrawnSystem drawn = MakeDrawnSystem("Limited");
        drawn.renderer->SetMaxParticleSize(c.maxSize);
        SetParticles(*drawn.system, {Particle(Vector3f(0, 0, c.z), 100.0f)});
        Draw(*drawn.renderer);
        const std::vector<ParticleQuadVertex> q = Quads();
        ASSERT_EQ(q.size(), 4u);
        EXPECT_NEAR(Magnitude(q[1].position - q[0].position), c.expectedSide, 1e-4f * (1.0f + c.expectedSide));
    }
}

TEST_F(ParticleQuadTest, TextureSheetFramesAndTheirNextFrames)
{
    DrawnSystem drawn = MakeDrawnSystem("Sheet");
    UVModule& uv = *drawn.system->GetModules().uv;
    uv.enabled = true;
    uv.tilesX = 4;
    uv.tilesY = 2;
    uv.frameOverTime.scalar = 0.99f;
    uv.Validate();
    SetParticles(*drawn.system, {Particle(Vector3f(0, 0, -5), 1.0f)});
    Draw(*drawn.renderer);
    const std::vector<ParticleQuadVertex> q = Quads();
    ASSERT_EQ(q.size(), 4u);
    // 8 x 0.99 = 7.92: frame 7 (last column of the lower row) blending 0.92
    // towards frame 8, which lies below the sheet.
    const float expected[4][4] = {{0.75f, 0.5f, 0.0f, 0.0f},
                                  {1.0f, 0.5f, 0.25f, 0.0f},
                                  {1.0f, 0.0f, 0.25f, -0.5f},
                                  {0.75f, 0.0f, 0.0f, -0.5f}};
    // Frame 7 is column 3 of row 1, u 0.75 to 1 and v 0 to 0.5. Frame 8 is not wrapped back to 0:
    // it counts on to column 0 of a row 2, u 0 to 0.25 and v -0.5 to 0.
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(q[i].u, expected[i][0]);
        EXPECT_FLOAT_EQ(q[i].v, expected[i][1]);
        EXPECT_FLOAT_EQ(q[i].nextU, expected[i][2]);
        EXPECT_FLOAT_EQ(q[i].nextV, expected[i][3]);
        EXPECT_NEAR(q[i].blend, 0.92f, 1e-5f);
    }
}

TEST_F(ParticleQuadTest, AgeSortsDrawYoungestOrOldestFirst)
{
    // The kind on top is drawn last, as later quads cover earlier ones, so oldest on top runs 10,
    // 50, 90. The order the particles are made in matches neither sort, so an unsorted result
    // cannot pass for a sorted one.
    const struct
    {
        int mode;
        float order[3];
    } cases[] = {{kParticleSortOldestOnTop, {10, 50, 90}},
                 {kParticleSortYoungestOnTop, {90, 50, 10}},
                 {kParticleSortNone, {10, 90, 50}}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        ParticleDevice().ResetParticles();
        DrawnSystem drawn = MakeDrawnSystem("Ages");
        drawn.renderer->SetSortMode(c.mode);
        std::vector<ParticleRecord> records;
        // Position x is set to the age, so the drawing order can be read from the quads' centres.
        for (const float age : {10.0f, 90.0f, 50.0f})
            records.push_back(Particle(Vector3f(age, 0, -500), 1.0f, age));
        SetParticles(*drawn.system, records);
        Draw(*drawn.renderer);
        const std::vector<ParticleQuadVertex> q = Quads();
        ASSERT_EQ(q.size(), 12u);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(Centre(&q[4 * i]).x, c.order[i], 1e-3f) << i;
        // The system's own particles stay in draw order.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(drawn.system->GetParticles().position[std::size_t(i)].x, c.order[i], 1e-3f);
    }
}

TEST_F(ParticleQuadTest, DistanceSortDrawsFarthestFirstAndClampedKeysLast)
{
    // Two directions, because keys taken from world z would pass the first view and fail the
    // second, where the particles lie along x.
    const struct
    {
        const char* name;
        Vector3f axis;
        float angle;
    } views[] = {{"looking down -z", Vector3f(0, 1, 0), 0.0f},
                 // Turned a quarter about Y: the camera looks down -x.
                 {"looking down -x", Vector3f(0, 1, 0), 3.14159265f * 0.5f}};
    for (const auto& view : views)
    {
        SCOPED_TRACE(view.name);
        ParticleDevice().ResetParticles();
        Matrix4x4f cameraToWorld;
        const float s = std::sin(view.angle * 0.5f);
        // Quaternion parts use half the angle. Turning (0, 0, -1) a quarter about Y gives (-1, 0,
        // 0), the forward vector further down; the device takes the inverse matrix, world to
        // camera.
        cameraToWorld.SetTR(Vector3f(0, 0, 0), Quaternionf(0, s, 0, std::cos(view.angle * 0.5f)));
        Matrix4x4f worldToCamera;
        InvertMatrix3x4(cameraToWorld, worldToCamera);
        ParticleDevice().SetViewMatrix(worldToCamera);
        const Vector3f forward = cameraToWorld.MultiplyVector3(Vector3f(0, 0, -1));

        DrawnSystem drawn = MakeDrawnSystem("Distances");
        drawn.renderer->SetSortMode(kParticleSortByDistance);
        drawn.renderer->SetMaxParticleSize(1000.0f);
        // Depths in front of the camera: 5, 20, behind it 3, and a hair in front.
        const float depths[] = {5.0f, -3.0f, 20.0f, 1e-9f, 12.0f};
        std::vector<ParticleRecord> records;
        for (const float depth : depths)
            records.push_back(Particle(forward * depth, 0.01f));
        SetParticles(*drawn.system, records);
        Draw(*drawn.renderer);
        const std::vector<ParticleQuadVertex> q = Quads();
        ASSERT_EQ(q.size(), 20u);
        float drawn_[5];
        for (int i = 0; i < 5; ++i)
            drawn_[i] = Dot(Centre(&q[4 * i]), forward);
        EXPECT_NEAR(drawn_[0], 20.0f, 1e-3f);
        EXPECT_NEAR(drawn_[1], 12.0f, 1e-3f);
        EXPECT_NEAR(drawn_[2], 5.0f, 1e-3f);
        // The two clamped keys come last, in either order.
        EXPECT_NEAR(std::min(drawn_[3], drawn_[4]), -3.0f, 1e-3f);
        EXPECT_NEAR(std::max(drawn_[3], drawn_[4]), 0.0f, 1e-3f);
    }
}

TEST_F(ParticleQuadTest, LargeSortsPermuteEveryArrayAlike)
{
    // Past the stack records: 300 particles with shuffled ages.
    DrawnSystem drawn = MakeDrawnSystem("Many");
    drawn.renderer->SetSortMode(kParticleSortYoungestOnTop);
    std::vector<ParticleRecord> records;
    // 37 and 300 share no factor, so i x 37 mod 300 hits every number from 0 to 299 once: shuffled
    // ages without ties. The first are 0, 37 and 74, so ages 0, 12.33 and 24.67.
    for (int i = 0; i < 300; ++i)
    {
        const float age = float((i * 37) % 300) / 3.0f;
        ParticleRecord record = Particle(Vector3f(age, 0, -500), 1.0f, age);
        // Seed and position carry the same number, the age times 3, so a seed array sorted out of
        // step with the positions is found below.
        record.randomSeed = std::uint32_t(1000 + (i * 37) % 300);
        records.push_back(record);
    }
    SetParticles(*drawn.system, records);
    Draw(*drawn.renderer);
    const ParticleSystemParticles& sorted = drawn.system->GetParticles();
    for (std::size_t i = 0; i + 1 < sorted.GetCount(); ++i)
        ASSERT_GE(sorted.agePercent[i], sorted.agePercent[i + 1]) << i;
    for (std::size_t i = 0; i < sorted.GetCount(); ++i)
        ASSERT_EQ(sorted.randomSeed[i], std::uint32_t(1000 + std::lround(sorted.position[i].x * 3.0f))) << i;
}

TEST_F(ParticleQuadTest, OneRendererDrawsInChunksOf5333)
{
    DrawnSystem drawn = MakeDrawnSystem("Big");
    FillParticles(*drawn.system, 6000);
    Draw(*drawn.renderer);
    ASSERT_EQ(Chunks().size(), 2u);
    // One chunk holds 5333 particles of four vertices; the remaining 6000 - 5333 = 667 go into a
    // second chunk with a draw of its own.
    EXPECT_EQ(Chunks()[0].vertexCount, 4u * 5333u);
    EXPECT_EQ(Chunks()[1].vertexCount, 4u * 667u);
    EXPECT_EQ(ParticleDevice().draws.size(), 2u);
}

TEST_F(ParticleQuadTest, BatchesShareChunksOfUpTo5333Particles)
{
    // In the first case 3000 + 2000 = 5000 fits, while 1000 more would pass 5333 and opens a new
    // chunk. The statistics count chunks shared by several renderers, so there is 1 batch of 2
    // objects and the lone 1000 is left out. In the third case 6000 is drawn by itself, which
    // leaves 100 and 200 without a partner and the statistics at 0.
    const struct
    {
        std::vector<int> counts;
        std::vector<std::uint32_t> chunkParticles;
        int statisticsBatches;
        int statisticsObjects;
    } cases[] = {
        {{3000, 2000, 1000}, {5000, 1000}, 1, 2},
        // Alone and too many for one chunk: its own chunking.
        {{6000}, {5333, 667}, 0, 0},
        {{100, 6000, 200}, {100, 5333, 667, 200}, 0, 0},
        {{100, 200, 300}, {600}, 1, 3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.counts.size());
        // The statistics are compared as absolute numbers, so the counts of the case before have
        // to go along with its chunks.
        ParticleDevice().ResetParticles();
        std::vector<ParticleSystemRenderer*> renderers;
        for (const int count : c.counts)
        {
            DrawnSystem drawn = MakeDrawnSystem("Batched");
            FillParticles(*drawn.system, count);
            renderers.push_back(drawn.renderer);
        }
        DrawBatch(renderers);
        ASSERT_EQ(Chunks().size(), c.chunkParticles.size());
        for (std::size_t i = 0; i < c.chunkParticles.size(); ++i)
            EXPECT_EQ(Chunks()[i].vertexCount, 4 * c.chunkParticles[i]) << i;
        const GfxBatchCounters& stats = ParticleDevice().GetFrameStats().GetCounters().dynamicBatching;
        EXPECT_EQ(stats.batches, c.statisticsBatches);
        EXPECT_EQ(stats.objects, c.statisticsObjects);
        if (c.statisticsBatches == 1)
        {
            // Four vertices and two triangles a quad, for the first chunk alone, as that is the
            // shared one in both such cases: 20,000 and 10,000 for 5000 particles.
            EXPECT_EQ(std::uint32_t(stats.verts), 4 * c.chunkParticles[0]);
            EXPECT_EQ(std::uint32_t(stats.tris), 2 * c.chunkParticles[0]);
        }
    }
}

TEST_F(ParticleQuadTest, RenderModesOutsideTheKnownOnesDrawNothing)
{
    DrawnSystem first = MakeDrawnSystem("First");
    DrawnSystem unknown = MakeDrawnSystem("Unknown");
    DrawnSystem last = MakeDrawnSystem("Last");
    SetParticles(*first.system, {Particle(Vector3f(1, 0, -5), 1.0f)});
    FillParticles(*unknown.system, 50);
    SetParticles(*last.system, {Particle(Vector3f(2, 0, -5), 1.0f)});
    unknown.renderer->SetRenderMode(7);

    Draw(*unknown.renderer);
    EXPECT_TRUE(Chunks().empty());

    // In a batch it adds nothing: the shared chunk holds exactly the others.
    DrawBatch({first.renderer, unknown.renderer, last.renderer});
    ASSERT_EQ(Chunks().size(), 1u);
    // Room for the particles of the two known renderers, 2 x 4. The 50 of the unknown one must not
    // be reserved, or the chunk would count vertices that were not written.
    EXPECT_EQ(Chunks()[0].maxVertices, 8u);
    const std::vector<ParticleQuadVertex> q = Quads();
    ASSERT_EQ(q.size(), 8u);
    EXPECT_NEAR(Centre(&q[0]).x, 1.0f, 1e-5f);
    EXPECT_NEAR(Centre(&q[4]).x, 2.0f, 1e-5f);
}

TEST_F(ParticleQuadTest, RefusedChunksEndTheDrawingQuietly)
{
    DrawnSystem drawn = MakeDrawnSystem("Refused");
    FillParticles(*drawn.system, 10);
    ParticleDevice().Capture().refuseChunks = true;
    Draw(*drawn.renderer);
    // The same renderer twice makes a batch of two, so a refusal is tried for batches as well as
    // for one renderer. Both have to end without a draw or a message.
    DrawBatch({drawn.renderer, drawn.renderer});
    EXPECT_TRUE(ParticleDevice().draws.empty());
    EXPECT_TRUE(s_Messages.empty());
}

TEST_F(ParticleQuadTest, LocalSystemsDrawThroughTheirTransform)
{
    DrawnSystem drawn = MakeDrawnSystem("Local");
    // Particle positions now count as local to the transform. With the object at x 10, the
    // particle at x 1 belongs at 11, which shows that the vertices are written in world space.
    drawn.system->GetMainState().moveWithTransform = true;
    drawn.system->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(10, 0, 0));
    SetParticles(*drawn.system, {Particle(Vector3f(1, 0, -5), 1.0f)});
    Draw(*drawn.renderer);
    const std::vector<ParticleQuadVertex> q = Quads();
    ASSERT_EQ(q.size(), 4u);
    ExpectNear(Vector3f(11, 0, -5), Centre(q.data()), "centre in world space");
}
} // namespace
