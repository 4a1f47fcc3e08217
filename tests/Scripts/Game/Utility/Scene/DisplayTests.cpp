// The frame read-outs, the shadow tuner, the texture matrix and the gizmo
// markers on real engine objects, stepped through the game tests' engine.
// Bodies that reach the graphics device (the text's and renderer's
// materials, their colour and matrix) and the cameras the behaviours ask for
// are answered by recording bodies registered under the binding names
// before their first call.
#include "Platform/ScriptRuntime/BaseLibrary/GC.h"
#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Text/GUIText.h"
#include "Scripts/Game/Utility/Display/FrameReadouts.h"
#include "Scripts/Game/Utility/Display/GizmoMarkers.h"
#include "Scripts/Game/Utility/Display/RenderTuning.h"
#include "Scripts/Game/Utility/Display/TexturePlacement.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/Collider.h"
#include "Scripts/OrvixEngine/Light.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Matrix4x4.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/Support/PhysicsTestScene.h"
#include "tests/Scripts/Game/Utility/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace KelvandorTests
{
namespace
{
using OrvixEngine::Color;
using OrvixEngine::GameObject;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;

// Managed references in static storage, seen by the collector.
OrvixEngine::Material* g_Material;
// What Camera.main returns while these tests run; null means there is no main camera.
OrvixEngine::Camera* g_MainCamera;
OrvixEngine::Camera* g_CurrentCamera;
// Colours in the order they were set, whichever material or property they were meant for. Tests
// that check the last one clear the list first or start from an empty one.
std::vector<Color> g_Colours;
std::vector<OrvixEngine::Matrix4x4> g_Matrices;
// -1 means that no shadow distance has been set since SetUp.
float g_ShadowDistance = -1.0f;

// The asking object is ignored, so the GUITexts and renderers of a test share one material.
OrvixEngine::Material* AnswerMaterial(System::Object*)
{
    return g_Material;
}
// The property id is dropped and the colour copied out of the reference, so the list stays valid
// after the call.
void RecordColour(OrvixEngine::Material*, std::int32_t, Color* colour)
{
    g_Colours.push_back(*colour);
}
void RecordMatrix(OrvixEngine::Material*, std::int32_t, OrvixEngine::Matrix4x4* matrix)
{
    g_Matrices.push_back(*matrix);
}
OrvixEngine::Camera* AnswerMain()
{
    return g_MainCamera;
}
OrvixEngine::Camera* AnswerCurrent()
{
    return g_CurrentCamera;
}
void RecordShadowDistance(float distance)
{
    g_ShadowDistance = distance;
}

// Fixture for the display behaviours. SetUp puts the recording bodies in place once and gives each
// test a fresh material, no cameras and empty lists; the test then steps frames and compares what
// was recorded, or the native text, with what it expects.
class DisplayTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        // The initialiser of a static local runs once per process, so the bodies are registered on
        // the first SetUp and later ones only reset the recorded state.
        static const bool s_Registered = []
        {
            RegisterInternalCall("OrvixEngine.GUIText::get_material()",
                                 (const void*)&AnswerMaterial);
            RegisterInternalCall("OrvixEngine.Renderer::get_sharedMaterial()",
                                 (const void*)&AnswerMaterial);
            RegisterInternalCall(
                "OrvixEngine.Material::INTERNAL_CALL_SetColor(OrvixEngine.Material,"
                "System.Int32,OrvixEngine.Color&)",
                (const void*)&RecordColour);
            RegisterInternalCall(
                "OrvixEngine.Material::INTERNAL_CALL_SetMatrix(OrvixEngine.Material,"
                "System.Int32,OrvixEngine.Matrix4x4&)",
                (const void*)&RecordMatrix);
            RegisterInternalCall("OrvixEngine.Camera::get_main()", (const void*)&AnswerMain);
            RegisterInternalCall("OrvixEngine.Camera::get_current()", (const void*)&AnswerCurrent);
            RegisterInternalCall("OrvixEngine.QualitySettings::set_shadowDistance(System.Single)",
                                 (const void*)&RecordShadowDistance);
            return true;
        }();
        (void)s_Registered;
        // The recording bodies do not look inside the material they are given, so a bare
        // allocation is enough.
        g_Material = ScriptAllocate<OrvixEngine::Material>();
        g_MainCamera = nullptr;
        g_CurrentCamera = nullptr;
        g_Colours.clear();
        g_Matrices.clear();
        g_ShadowDistance = -1.0f;
        // The time scale belongs to the engine, not to the scene. It is set back here and again in
        // TearDown, so a test that stops early at an ASSERT cannot slow or pause the next one.
        OrvixEngine::Time::set_timeScale(1.0f);
    }
    void TearDown() override
    {
        OrvixEngine::Time::set_timeScale(1.0f);
        // Dropping these static references lets the collector free the objects once the test is
        // over.
        g_Material = nullptr;
        g_MainCamera = nullptr;
        g_CurrentCamera = nullptr;
        EffectsTest::TearDown();
    }
    // Reads the text from the native component behind the script object, which shows that it
    // reached the engine.
    static std::string Shown(OrvixEngine::GUIText* text)
    {
        return static_cast<TextRenderingPrivate::GUIText*>(text->GetCachedPtr())->m_Text;
    }
    // Compares red, green and blue; alpha is left out.
    static void ExpectColour(Color expected, Color actual)
    {
        EXPECT_FLOAT_EQ(expected.r, actual.r);
        EXPECT_FLOAT_EQ(expected.g, actual.g);
        EXPECT_FLOAT_EQ(expected.b, actual.b);
    }
};

TEST_F(DisplayTest, TheReadoutDoublesTheFramesOfTheHalfSecondAndKeepsItsRhythmAfterAStall)
{
    GameObject* holder = Object("Readout");
    auto* text = Add<OrvixEngine::GUIText>(holder);
    auto* readout = Add<Kelvandor::FrameRateReadout>(holder);
    // One frame lets the read-out start and find the GUIText on its own object.
    Frames(1);
    ASSERT_EQ(text, readout->label);
    // The count is set to 30 and the update made due now. The next frame is the 31st, and 31
    // frames in half a second are 62 a second.
    readout->framesCounted = 30;
    readout->nextUpdateTime = OrvixEngine::Time::get_realtimeSinceStartup();
    Frames(1);
    EXPECT_EQ(62, readout->shownRate);
    EXPECT_EQ("62 FPS", Shown(text));
    EXPECT_EQ(0, readout->framesCounted);

    // A 3 s stall: one update, then one every half second again.
    Frames(1, 3.0);
    EXPECT_EQ(0, readout->framesCounted);
    // After the stall the next update must lie in the future. A schedule that moved on by one half
    // second at a time would still be behind and would update in several frames running.
    const float next = readout->nextUpdateTime;
    EXPECT_GT(next, OrvixEngine::Time::get_realtimeSinceStartup());
    std::vector<int> updatesAt;
    // Frame 4 ends 0.48 s after the stall and frame 5 at 0.60 s, so 5 is the first one due. The
    // following update falls due half a second after the first due time, not after 0.60 s, which
    // makes it frame 9 at 1.08 s instead of frame 10 at 1.20 s.
    for (int frame = 1; frame <= 12; ++frame)
    {
        Frames(1, 0.12);
        if (readout->framesCounted == 0)
            updatesAt.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{5, 9}), updatesAt) << "frames of 0.12 s after the stall";
    // Frames 6 to 9 were counted since the last update, and 4 doubled is 8.
    EXPECT_EQ(8, readout->shownRate);
}

TEST_F(DisplayTest, TheReadoutWithoutItsTextRaisesAtEachUpdate)
{
    auto* readout = Add<Kelvandor::FrameRateReadout>(Object("Bare"));
    // The start runs before the log is watched, so the count below covers updates alone.
    Frames(1);
    LogLines lines;
    // 32 frames of 0.05 s make 1.6 s, which holds three half-second updates and so three
    // exceptions. The frames in between raise nothing, and the behaviour stays enabled.
    Frames(32, 0.05);
    EXPECT_EQ(3, lines.Count("NullReferenceException"));
    EXPECT_TRUE(readout->get_enabled());
}

TEST_F(DisplayTest, TheAveragedRateIsColouredByItsSpeedAndIsTheRealRateAtAnyTimeScale)
{
    struct Case
    {
        float timeScale;
        double realFrame;
        const char* shown;
        Color colour;
    };
    // The last case runs at half speed. Its scaled frame time is 1/120 s, so a rate taken from
    // that alone would read 120; dividing the time scale by it gives 0.5 * 120 = 60, the real
    // rate.
    const Case cases[] = {
        {1.0f, 1.0 / 60.0, "60.00 FPS", Color::get_green()},
        {1.0f, 1.0 / 25.0, "25.00 FPS", Color::get_yellow()},
        {1.0f, 1.0 / 8.0, "8.00 FPS", Color::get_red()},
        {0.5f, 1.0 / 60.0, "60.00 FPS", Color::get_green()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.shown);
        GameObject* holder = Object("Rate");
        auto* text = Add<OrvixEngine::GUIText>(holder);
        auto* rate = Add<Kelvandor::FrameRateText>(holder);
        OrvixEngine::Time::set_timeScale(c.timeScale);
        // Cleared for each case, so the last recorded colour belongs to this one.
        g_Colours.clear();
        // The engine scales the frame time by the time scale.
        Frames(static_cast<int>(1.2 / c.realFrame), c.realFrame);
        EXPECT_EQ(c.shown, Shown(text));
        ASSERT_FALSE(g_Colours.empty());
        ExpectColour(c.colour, g_Colours.back());
        EXPECT_EQ(13,
                  static_cast<TextRenderingPrivate::GUIText*>(text->GetCachedPtr())->m_FontSize);
        OrvixEngine::Time::set_timeScale(1.0f);
        // Removes this case's text before the next, so that two rate texts do not write to the
        // shared colour list.
        UnloadScene();
        (void)rate;
    }
}

TEST_F(DisplayTest, APausedGameAddsNothingAndTheTextWaits)
{
    GameObject* holder = Object("Rate");
    auto* text = Add<OrvixEngine::GUIText>(holder);
    auto* rate = Add<Kelvandor::FrameRateText>(holder);
    // 60 frames of 0.01 s last 0.6 s, long enough for the text to be written once with 1 / 0.01 =
    // 100.
    Frames(60, 0.01);
    const std::string before = Shown(text);
    ASSERT_EQ("100.00 FPS", before);
    const std::int32_t framesBefore = rate->frames;
    const float leftBefore = rate->timeLeft;
    // At time scale 0 the scaled frame time is 0 as well. A rate worked out from it would be 0 /
    // 0, and one NaN in the running sum would spoil the following averages, so paused frames must
    // leave the sum, the count and the time left as they were.
    OrvixEngine::Time::set_timeScale(0.0f);
    Frames(100, 0.01);
    EXPECT_EQ(before, Shown(text));
    EXPECT_EQ(framesBefore, rate->frames);
    // An exact comparison, because the value must be untouched and not merely close.
    EXPECT_EQ(leftBefore, rate->timeLeft);
    EXPECT_FALSE(std::isnan(rate->accumulated));
    OrvixEngine::Time::set_timeScale(1.0f);
    // The first text after the pause may still average in frames from before it. 1.2 s is long
    // enough for a later interval made up of 0.02 s frames alone, which reads 50.
    Frames(60, 0.02);
    EXPECT_EQ("50.00 FPS", Shown(text));

    // Turning the text off empties it on the next frame instead of leaving the last rate on
    // screen.
    rate->showText = false;
    Frames(1);
    EXPECT_EQ("", Shown(text));
}

TEST_F(DisplayTest, WithoutAGuiTextTheTextsLogAndDisableThemselves)
{
    // Watching starts before the components are added, so a message logged as they wake is counted
    // too.
    LogLines lines;
    GameObject* holder = Object("Bare");
    auto* rate = Add<Kelvandor::FrameRateText>(holder);
    auto* stats = Add<Kelvandor::FrameStatsText>(holder);
    // Two frames but one message from each component: both disable themselves at the first, so the
    // second adds nothing.
    Frames(2);
    EXPECT_EQ(2, lines.Count("needs a GUIText")) << ::testing::PrintToString(lines.All());
    EXPECT_FALSE(rate->get_enabled());
    EXPECT_FALSE(stats->get_enabled());
}

TEST_F(DisplayTest, TheStatisticsTextHasItsPiecesInOrderAndFollowsCollections)
{
    GameObject* holder = Object("Stats");
    auto* text = Add<OrvixEngine::GUIText>(holder);
    auto* stats = Add<Kelvandor::FrameStatsText>(holder);
    Frames(1, 0.02);
    // The first frame samples: the growth since start is below 10 kB.
    EXPECT_LT(stats->allocationStep, 10000);
    const std::string first = Shown(text);
    // Less than 10 kB is under 0.01 MB, so the printed growth has to begin with 0.0.
    const std::string::size_type growth = first.find("\nGrowth: 0.0");
    EXPECT_NE(std::string::npos, growth) << first;
    const char* pieces[] = {"Heap in use: ",
                            " MB\nPeak: ",
                            " MB, before the last collection: ",
                            " MB\nGrowth: ",
                            " MB\nCollected every ",
                            " s\nFrame time at the collection: ",
                            " s (",
                            " FPS)"};
    // Each search starts where the previous piece was found, so a piece that is present but out of
    // order fails as well.
    std::string::size_type at = 0;
    for (const char* piece : pieces)
    {
        const std::string::size_type found = first.find(piece, at);
        ASSERT_NE(std::string::npos, found) << piece << " in " << first;
        at = found;
    }
    // Adding 5 steps over " FPS)" itself. Any later "FPS" would be the frame-rate line, which is
    // off at this point.
    EXPECT_EQ(std::string::npos, first.find("FPS", first.find(" FPS)") + 5))
        << "no frame-rate line";
    // The colour goes with the frame-rate line, so nothing is coloured while that line is off.
    EXPECT_TRUE(g_Colours.empty());
    // "Heap in use: " is 13 characters long, so this cuts out the number between it and the first
    // " MB".
    const std::string heapText = first.substr(13, first.find(" MB") - 13);
    // A megabyte here is 1,000,000 bytes, and 0.05 allows for a text rounded to one decimal.
    EXPECT_NEAR(static_cast<float>(stats->heapBytes) / 1000000.0f, std::stof(heapText), 0.05f);

    // A forced collection between frames.
    const std::int32_t heapBefore = stats->heapBytes;
    const float collectedAt = stats->lastCollectTime;
    // Passing true makes the runtime collect before it answers, so the behaviour finds a new
    // collection in the next frame. That frame lasts 0.04 s, hence 0.040 s and 1 / 0.04 = 25 FPS
    // in the text.
    System::GC::GetTotalMemory(true);
    Frames(1, 0.04);
    EXPECT_FLOAT_EQ(0.04f, stats->collectFrameTime);
    EXPECT_EQ(heapBefore, stats->heapBeforeCollect);
    EXPECT_GT(stats->lastCollectTime, collectedAt);
    EXPECT_NE(std::string::npos,
              Shown(text).find("Frame time at the collection: 0.040 s (25.00 FPS)"))
        << Shown(text);

    stats->showFrameRate = true;
    // 30 frames of 0.02 s last 0.6 s, enough for one rate of 1 / 0.02 = 50. The search includes
    // the closing bracket and the line break, so the rate must stand on its own line after the
    // statistics.
    Frames(30, 0.02);
    EXPECT_NE(std::string::npos, Shown(text).find(" FPS)\n50.0 FPS")) << Shown(text);
    ASSERT_FALSE(g_Colours.empty());
    ExpectColour(Color::get_green(), g_Colours.back());
}

// The physics module's scene for the tuner's ray.
class ShadowTunerTest : public DisplayTest
{
protected:
    static void SetUpTestSuite() { LoadPhysicsOnce(); }
    void SetUp() override
    {
        // A fatal failure in SetUp makes the test framework skip the test body, so nothing below
        // runs without the physics library.
        ASSERT_TRUE(IsPhysXLoaded());
        // The physics scene is made before the engine fixture and released after it, so colliders
        // created by a test come and go while it exists.
        m_Physics = std::make_unique<PhysicsTestScene>();
        DisplayTest::SetUp();
    }
    void TearDown() override
    {
        DisplayTest::TearDown();
        m_Physics.reset();
    }

    std::unique_ptr<PhysicsTestScene> m_Physics;
};

TEST_F(ShadowTunerTest, TheShadowsFollowTheCamerasHeightAboveTheGround)
{
    GameObject* cameraObject = Object("Main Camera");
    g_MainCamera = Add<OrvixEngine::Camera>(cameraObject);
    GameObject* sunObject = Object("Sun");
    auto* sun = Add<OrvixEngine::Light>(sunObject);
    // The strength the tuner scales down: it is kept whole at height 10 and halved to 0.4 at 505.
    sun->set_shadowStrength(0.8f);
    auto* tuner = Add<Kelvandor::AltitudeShadowTuner>(Object("Tuner"));
    tuner->sun = sun;
    // Bias and strength are read back from the native light, because that is where the tuner's
    // settings must arrive.
    auto* native = static_cast<::Light*>(sun->GetCachedPtr());
    struct Case
    {
        float cameraHeight;
        float smoothedStart;
        float distance;
        float bias;
        float strength;
    };
    // The ground's top is at 0: the altitude is the ray's hit distance.
    GameObject* ground = Object("Ground");
    // A box of height 1 centred at -0.5 reaches up to 0, so a camera at height 505 has its ground
    // hit 505 below it.
    ground->get_transform()->set_position(Vector3{0, -0.5f, 0});
    ground->get_transform()->set_localScale(Vector3{100, 1, 100});
    Add<OrvixEngine::BoxCollider>(ground);
    // One frame starts the tuner and brings the ground into the physics scene before Tune is
    // called by hand.
    Frames(1);
    const Case cases[] = {
        {10.0f, 10.0f, 80.0f, 1.0f, 0.8f},
        {505.0f, 505.0f, 5040.0f, 0.325f, 0.4f},
        // Within the dead band: the smoothed height stays where it is.
        {505.8f, 505.0f, 5040.0f, 0.325f, 0.4f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cameraHeight);
        cameraObject->get_transform()->set_position(Vector3{0, c.cameraHeight, 0});
        // The smoothed height is preset to its expected result, so the settings are checked
        // without waiting for the smoothing. In the last case the camera is 0.8 above the smoothed
        // 505, and the settings must follow 505 and not 505.8.
        tuner->smoothedAltitude = c.smoothedStart;
        tuner->baseShadowStrength = 0.8f;
        tuner->Tune();
        EXPECT_FLOAT_EQ(c.smoothedStart, tuner->smoothedAltitude);
        EXPECT_NEAR(c.distance, g_ShadowDistance, 1e-2f);
        EXPECT_NEAR(c.bias, native->GetShadowSettings().m_Bias, 1e-5f);
        EXPECT_NEAR(c.strength, native->GetShadowStrength(), 1e-5f);
    }
    // Beyond the band the height is smoothed towards the new one.
    cameraObject->get_transform()->set_position(Vector3{0, 600, 0});
    // The smoothed height is still 505 from the last case. A single call has to move it upwards
    // without reaching 600.
    tuner->Tune();
    EXPECT_GT(tuner->smoothedAltitude, 505.0f);
    EXPECT_LT(tuner->smoothedAltitude, 600.0f);

    // Without a main camera each frame raises.
    g_MainCamera = nullptr;
    LogLines lines;
    // Two frames give two exceptions, so raising does not disable the tuner.
    Frames(2);
    EXPECT_EQ(2, lines.Count("NullReferenceException"));
}

Vector3 MapTexture(const OrvixEngine::Matrix4x4& m, Vector3 uv)
{
    OrvixEngine::Matrix4x4 copy = m;
    return copy.MultiplyPoint(uv);
}

TEST_F(DisplayTest, TheTextureMatrixPlacesCoordinatesAndIsWrittenOnlyWhenItChanges)
{
    GameObject* holder = Object("Panel");
    Add<OrvixEngine::MeshRenderer>(holder);
    auto* animator = Add<Kelvandor::TextureMatrixAnimator>(holder);
    Frames(1);
    // The start writes (the last values start at zero); the first frame's
    // call finds them unchanged.
    ASSERT_EQ(1u, g_Matrices.size());
    // With the default settings x and y come through unchanged. The input z of 0.6 is there to
    // show that the matrix flattens depth to 0.
    const Vector3 mapped = MapTexture(g_Matrices[0], Vector3{0.25f, 0.75f, 0.6f});
    EXPECT_NEAR(0.25f, mapped.x, 1e-6f);
    EXPECT_NEAR(0.75f, mapped.y, 1e-6f);
    EXPECT_NEAR(0.0f, mapped.z, 1e-6f);
    Frames(3);
    EXPECT_EQ(1u, g_Matrices.size()) << "unchanged values write nothing";
    // The turn is about the texture's centre (0.5, 0.5). The point (1, 0.5) lies 0.5 to the right
    // of it, and a quarter turn puts it 0.5 above, at (0.5, 1). A turn about the origin would give
    // (-0.5, 1).
    animator->rotation = 90.0f;
    Frames(1);
    ASSERT_EQ(2u, g_Matrices.size());
    const Vector3 turned = MapTexture(g_Matrices[1], Vector3{1.0f, 0.5f, 0.0f});
    EXPECT_NEAR(0.5f, turned.x, 1e-6f);
    EXPECT_NEAR(1.0f, turned.y, 1e-6f);
    // A change below the vector tolerance writes nothing.
    animator->offset = Vector2{1e-6f, 0.0f};
    Frames(1);
    EXPECT_EQ(2u, g_Matrices.size());
}

TEST_F(DisplayTest, GizmoShapesDrawTheirKindInTheirColour)
{
    struct Case
    {
        std::int32_t kind;
        const char* drawn;
    };
    // Kind 1 is the sphere and 0 the cube. Kind 2 stands for a value outside both: the colour is
    // still set, but no shape follows it.
    const Case cases[] = {{1, "wiresphere"}, {0, "wirecube"}, {2, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // The recorded calls outlive a marker, so they are cleared to keep the indices below at 0
        // and 1.
        GizmoCalls().clear();
        GameObject* holder = Object("Marker");
        holder->get_transform()->set_position(Vector3{1, 2, 3});
        auto* shape = Add<Kelvandor::GizmoShape>(holder);
        shape->shapeKind = c.kind;
        shape->OnDrawGizmos();
        ASSERT_EQ(c.drawn != nullptr ? 2u : 1u, GizmoCalls().size());
        EXPECT_EQ("color", GizmoCalls()[0].what);
        ExpectColour(Color::get_white(), GizmoCalls()[0].color);
        if (c.drawn == nullptr)
            continue;
        EXPECT_EQ(c.drawn, GizmoCalls()[1].what);
        EXPECT_EQ((Vector3{1, 2, 3}), GizmoCalls()[1].from);
        // The sphere is compared by its radius, while the cube's size is recorded in the field
        // that holds a line's end point.
        if (c.kind == 1)
            EXPECT_FLOAT_EQ(0.3f, GizmoCalls()[1].radius);
        else
            EXPECT_EQ((Vector3{1, 1, 1}), GizmoCalls()[1].to);
    }
}

TEST_F(DisplayTest, TheRectOutlineIsDrawnForItsCameraFromTheLastCorners)
{
    g_MainCamera = Add<OrvixEngine::Camera>(Object("Main Camera"));
    // The outline compares the camera being drawn with its scene camera, so both start out the
    // same.
    g_CurrentCamera = g_MainCamera;
    GameObject* holder = Object("Outlined");
    holder->get_transform()->set_position(Vector3{1, 1, 5});
    auto* outline = Add<Kelvandor::GizmoRect>(holder);
    // The corners are worked out during a frame, not while drawing, so one frame has to pass
    // first.
    Frames(1);
    outline->OnDrawGizmos();
    EXPECT_EQ(g_MainCamera, outline->sceneCamera);
    // Six calls: the colour, the small sphere at the position and the four sides, which therefore
    // start at index 2.
    ASSERT_EQ(6u, GizmoCalls().size());
    ExpectColour(Color::get_green(), GizmoCalls()[0].color);
    EXPECT_EQ("wiresphere", GizmoCalls()[1].what);
    EXPECT_EQ((Vector3{1, 1, 5}), GizmoCalls()[1].from);
    EXPECT_FLOAT_EQ(0.1f, GizmoCalls()[1].radius);
    // The corners lie 1 either side of the position (1, 1), from 0 to 2. The first is repeated at
    // the end, so that square[i + 1] closes the outline on the fourth side.
    const Vector3 square[] = {{0, 2, 5}, {0, 0, 5}, {2, 0, 5}, {2, 2, 5}, {0, 2, 5}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ("line", GizmoCalls()[2 + i].what);
        EXPECT_EQ(square[i], GizmoCalls()[2 + i].from);
        EXPECT_EQ(square[i + 1], GizmoCalls()[2 + i].to);
    }

    // Another camera drawing: nothing.
    GizmoCalls().clear();
    g_CurrentCamera = Add<OrvixEngine::Camera>(Object("Other Camera"));
    outline->OnDrawGizmos();
    EXPECT_TRUE(GizmoCalls().empty());

    // After a move the outline is the one of the last corner update.
    g_CurrentCamera = g_MainCamera;
    // The object moves by 10, but no frame has run yet. The first corner stays at x = 0 until the
    // next frame and is then 10.
    holder->get_transform()->set_position(Vector3{11, 1, 5});
    GizmoCalls().clear();
    outline->OnDrawGizmos();
    EXPECT_EQ((Vector3{0, 2, 5}), GizmoCalls()[2].from);
    Frames(1);
    GizmoCalls().clear();
    outline->OnDrawGizmos();
    EXPECT_EQ((Vector3{10, 2, 5}), GizmoCalls()[2].from);

    // A negative width collapses it to a point at the position + (x, y).
    outline->rect = OrvixEngine::Rect{0.5f, -1.0f, -2.0f, 3.0f};
    Frames(1);
    EXPECT_FLOAT_EQ(0.0f, outline->rect.height);
    GizmoCalls().clear();
    outline->OnDrawGizmos();
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ((Vector3{11.5f, 0, 5}), GizmoCalls()[2 + i].from);
        EXPECT_EQ((Vector3{11.5f, 0, 5}), GizmoCalls()[2 + i].to);
    }

    // Without a main camera it draws only while no camera is current.
    auto* unset = Add<Kelvandor::GizmoRect>(Object("Unset"));
    g_MainCamera = nullptr;
    GizmoCalls().clear();
    // This outline has no scene camera while a camera is still current, so the two differ and
    // nothing is drawn. Once the current camera is null as well they match, and all six calls are
    // made.
    unset->OnDrawGizmos();
    EXPECT_TRUE(GizmoCalls().empty());
    g_CurrentCamera = nullptr;
    unset->OnDrawGizmos();
    EXPECT_EQ(6u, GizmoCalls().size());
}
} // namespace
} // namespace KelvandorTests
