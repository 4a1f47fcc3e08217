// OrvixEngine.GL, Graphics, Screen, QualitySettings, RenderSettings and the
// legacy GUI elements from script code, over their native bodies, with a
// device that records what it is asked: the GL.Begin mode table, the matrix
// stacks' limits, clear flags, device projections, the logged refusals,
// render-target pairing, random-write targets, screen requests and quality
// levels.
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/GUI/GUIElementRegistry.h"
#include "Runtime/Camera/GUI/GUILayer.h"
#include "Runtime/Camera/GUI/GUITexture.h"
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Materials/Material/ImmediateDrawSlots.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Services/Settings/ScreenManager.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/ComputeBuffer.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/GUIElement.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/ImageEffectAttributes.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/QualitySettings.h"
#include "Scripts/OrvixEngine/RenderSettings.h"
#include "Scripts/OrvixEngine/Screen.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/Support/SizedScreen.h"
#include "tests/artifacts/generated/common/runtime/ScriptGraphicsSupport.h"
#include "tests/artifacts/generated/common/runtime/ScriptObjectModelSupport.h"

#include <memory>
#include <string>
#include <vector>

namespace
{
using OrvixEngine::Color;
using OrvixEngine::Matrix4x4;
using OrvixEngine::Rect;
using OrvixEngine::Vector2;
using OrvixEngine::Vector3;
using ScriptGL = OrvixEngine::GL;
using ScriptGraphics = OrvixEngine::Graphics;
using ScriptQuality = OrvixEngine::QualitySettings;
using ScriptScreen = OrvixEngine::Screen;

// The size is part of the expected numbers below: the GUI test places its box around the centre
// (320, 240) and derives the box's corner from these two values.
constexpr int kGraphicsScreenWidth = 640;
constexpr int kGraphicsScreenHeight = 480;

// A screen whose full-screen state a test can set.
class GraphicsTestScreen : public SizedScreen
{
public:
    // The base takes the size once, here, so each test that installs this screen starts from 640 x
    // 480.
    GraphicsTestScreen() : SizedScreen(kGraphicsScreenWidth, kGraphicsScreenHeight) {}
    // Sets the state directly instead of making a request, so a test can begin in full screen with
    // nothing pending.
    void SetFullScreenForTest(bool fullScreen) { SetFullScreenState(fullScreen); }
    // A fixed value that the screen test expects back unchanged from script code.
    float GetDPI() const override { return 326.0f; }
};

// Compares exactly, with no tolerance, so it suits matrices whose elements are set or copied
// rather than computed. A NaN element makes a matrix differ even from itself.
bool SameMatrix(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Gets from a script wrapper to the native object behind it. The dynamic_cast checks the real
// type, so a wrapper of another class, or one whose cached pointer is null, gives null instead of
// a wrongly typed pointer. The wrapper itself must not be null.
template <class Native, class W> Native* NativeOfWrapper(W* wrapper)
{
    return dynamic_cast<Native*>(static_cast<Object*>(wrapper->m_CachedPtr));
}

Matrix4x4 TranslationMatrix(float x)
{
    // Starts from all zeros, so only the diagonal and the x translation are set; x = 0 gives the
    // identity. e03 is row 0, column 3, which the native matrices hold at index 12: that is why
    // the tests look at element [12].
    Matrix4x4 m{};
    m.e00 = m.e11 = m.e22 = m.e33 = 1.0f;
    m.e03 = x;
    return m;
}

// Fixture that puts a recording device under the scripting API for each test. The device is a
// member, so it is installed before SetUp runs and removed only after TearDown, which means that
// objects destroyed by the base TearDown still find a device. The immediate draw slots are
// process-wide and are reset on both sides of a test.
class ScriptGraphicsTest : public ScriptWorldTest
{
protected:
    // Clears the pass another test may have left, so that a test which needs "no SetPass yet"
    // really starts that way.
    void SetUp() override { Orvix::GetImmediateDrawSlots() = Orvix::ImmediateDrawSlots(); }
    void TearDown() override
    {
        // Tests store the address of a local ChannelAssigns in these slots. That local is gone
        // once the test body returns, so the slots must be emptied before anything else can read
        // them.
        Orvix::GetImmediateDrawSlots() = Orvix::ImmediateDrawSlots();
        ScriptWorldTest::TearDown();
    }

    // A render texture object (never created on the device), destroyed at
    // the test's end.
    RenderTexture* MakeRenderTexture()
    {
        // Its instance ID is recorded, not its pointer, so a test that destroys the texture itself
        // leaves no dangling pointer in the list.
        RenderTexture* texture = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        m_Made.push_back(texture->GetInstanceID());
        return texture;
    }

    // Must stay declared before m_Device: members are constructed in declaration order, and the
    // reference binds to the device inside this one.
    InstalledScriptGraphicsDevice m_Installed;
    ScriptGraphicsDevice& m_Device = m_Installed.device;
};

// Runs GL.Begin over accepted and refused mode numbers, then checks that vertices and the end of
// the primitive are passed on.
TEST_F(ScriptGraphicsTest, GLBeginAcceptsLinesTrianglesStripsAndQuadsOnly)
{
    // Takes the place of a SetPass call: GL.Begin hands the channels found in the slots to the
    // device, and the test compares that very address.
    ChannelAssigns channels;
    Orvix::GetImmediateDrawSlots().channels = &channels;
    struct Case
    {
        int mode;
        bool valid;
        // Compared only for valid modes; in the refused rows it is a filler.
        GfxPrimitiveType primitive;
    };
    // Only 1, 4, 5 and 7 are accepted. The gaps between them (2, 3, 6) and the values outside (-1,
    // 0, 8, 65) must be refused, so a plain range check would not pass.
    const Case cases[] = {
        {-1, false, kPrimitiveTriangles}, {0, false, kPrimitiveTriangles}, {1, true, kPrimitiveLines},
        {2, false, kPrimitiveTriangles},  {3, false, kPrimitiveTriangles}, {4, true, kPrimitiveTriangles},
        {5, true, kPrimitiveTriangleStrip}, {6, false, kPrimitiveTriangles}, {7, true, kPrimitiveQuads},
        {8, false, kPrimitiveTriangles},  {65, false, kPrimitiveTriangles},
    };
    for (const Case& c : cases)
    {
        // Emptied for each mode, so that "exactly one call" and "no call" speak of this mode
        // alone.
        m_Device.immediateBegins.clear();
        const std::string raised = Raised([&] { ScriptGL::Begin(c.mode); });
        if (!c.valid)
        {
            EXPECT_EQ(raised, "OrvixEngine.OrvixException: Invalid mode for GL.Begin") << c.mode;
            EXPECT_TRUE(m_Device.immediateBegins.empty()) << "refused before the device, mode " << c.mode;
            continue;
        }
        EXPECT_EQ(raised, "") << c.mode;
        ASSERT_EQ(m_Device.immediateBegins.size(), 1u) << c.mode;
        EXPECT_EQ(m_Device.immediateBegins[0].topology, c.primitive) << c.mode;
        EXPECT_EQ(m_Device.immediateBegins[0].channels, &channels) << "the pass SetPass left";
    }
    // The loop above calls only Begin, so both counters are still zero here and the totals are
    // those of these three calls.
    ScriptGL::Vertex3(0, 0, 0);
    ScriptGL::Vertex3(1, 0, 0);
    ScriptGL::End();
    EXPECT_EQ(m_Device.immediateVertices, 2);
    EXPECT_EQ(m_Device.immediateEnds, 1);
}

// Follows the matrix stacks from empty to full and back. PushMatrix and PopMatrix work on several
// stacks at once, so one refused call gives three reports. Fifteen pushes are stored, the
// sixteenth is refused, and fifteen pops succeed before the next one finds the stacks empty.
TEST_F(ScriptGraphicsTest, SixteenPushesFillEveryStackAndThePushedMatricesComeBack)
{
    {
        // From whatever depth earlier tests left to the bottom entries.
        ReportCapture quiet;
        // The stacks outlive a test. At most fifteen pushes can be stored, so sixteen pops reach
        // the bottom from any depth; the surplus pops report an empty stack, which the capture
        // takes in.
        for (int i = 0; i < 16; ++i)
            ScriptGL::PopMatrix();
    }
    // Each push stores a world matrix marked with its own number, so a later pop shows which entry
    // it restored.
    for (int push = 1; push <= 15; ++push)
    {
        m_Device.world[12] = static_cast<float>(push);
        ReportCapture reports;
        ScriptGL::PushMatrix();
        EXPECT_EQ(reports.CountContaining("Matrix stack"), 0) << push;
    }
    {
        ReportCapture reports;
        // The mark 16 is on the device when the push is refused. Had it been stored, the next pop
        // would give 16 back instead of 15.
        m_Device.world[12] = 16.0f;
        ScriptGL::PushMatrix();
        EXPECT_EQ(reports.CountContaining("Matrix stack full depth reached"), 3);
    }
    // The sixteenth push stored nothing: the first pop gives the fifteenth
    // pushed matrix back.
    ScriptGL::PopMatrix();
    // The pop has replaced the 16 still on the device with the last stored matrix.
    EXPECT_EQ(m_Device.world[12], 15.0f);
    ReportCapture quiet;
    // One pop is already done, so fourteen of these restore the marks 14 down to 1 and the
    // fifteenth finds nothing, which accounts for the three reports.
    for (int i = 0; i < 15; ++i)
        ScriptGL::PopMatrix();
    EXPECT_EQ(quiet.CountContaining("Matrix stack empty"), 3);
}

// Checks that the two booleans become the device's flag bits and that the depth argument is
// optional.
TEST_F(ScriptGraphicsTest, GLClearMapsItsFlagsAndClearsDepthToOneByDefault)
{
    // Colour contributes 1 and depth contributes 6, so both together give 7. With neither, the
    // call still reaches the device, with flags 0.
    struct Case
    {
        bool clearDepth;
        bool clearColor;
        int flags;
    };
    for (const Case& c : {Case{true, false, 6}, Case{false, true, 1}, Case{true, true, 7}, Case{false, false, 0}})
    {
        m_Device.clearCalls.clear();
        // No depth is given here, so the recorded 1.0 is the default. The three colour channels
        // differ, so a swapped channel would show in the green value.
        ScriptGL::Clear(c.clearDepth, c.clearColor, Color{0.25f, 0.5f, 0.75f, 1.0f});
        ASSERT_EQ(m_Device.clearCalls.size(), 1u);
        EXPECT_EQ(m_Device.clearCalls[0].flags, c.flags) << c.clearDepth << c.clearColor;
        EXPECT_EQ(m_Device.clearCalls[0].depth, 1.0f);
        EXPECT_EQ(m_Device.clearCalls[0].color.g, 0.5f);
    }
    m_Device.clearCalls.clear();
    // An explicit depth passes through unchanged; 0.25 is exact in binary, so plain equality
    // holds.
    ScriptGL::Clear(true, false, Color{}, 0.25f);
    ASSERT_EQ(m_Device.clearCalls.size(), 1u);
    EXPECT_EQ(m_Device.clearCalls[0].depth, 0.25f);
}

// Covers the matrix calls of GL: loading a projection, resetting the view, the ortho setup and the
// conversion to the device's clip space.
TEST_F(ScriptGraphicsTest, GLMatricesReachTheDeviceAndTheCallersCopyStays)
{
    // The translation put in e03 must arrive at element 12 of the device's projection, which fixes
    // how rows and columns map between the script and native matrices.
    Matrix4x4 projection = TranslationMatrix(3.0f);
    ScriptGL::LoadProjectionMatrix(projection);
    EXPECT_EQ(m_Device.projection[12], 3.0f);
    // The view is made non-identity first; otherwise a LoadIdentity that did nothing could pass.
    m_Device.view[12] = 5.0f;
    ScriptGL::LoadIdentity();
    EXPECT_TRUE(SameMatrix(m_Device.view, Matrix4x4f().SetIdentity()));

    // LoadOrtho: the unit square fills clip space, identity view.
    m_Device.view[12] = 5.0f;
    ScriptGL::LoadOrtho();
    EXPECT_EQ(m_Device.view[12], 0.0f);
    // A scale of 2 stretches the unit interval 0..1 over the two units of clip space from -1 to 1,
    // on both x and y.
    EXPECT_NEAR(m_Device.projection[0], 2.0f, 1e-6f);
    EXPECT_NEAR(m_Device.projection[5], 2.0f, 1e-6f);

    // The device's conversion: flipped only into a texture of a device with
    // a top-left origin, depth halved into 0..w; GL clip space unchanged.
    Matrix4x4 perspective{};
    // A small perspective matrix with w = -z. Its e33 stays 0, so the depth conversion (z + w) / 2
    // turns e23 from -2 into (-2 + 0) / 2 = -1, the value expected in the two rows without GL clip
    // space.
    perspective.e00 = perspective.e11 = 1.0f;
    perspective.e22 = -1.0f;
    perspective.e23 = -2.0f;
    perspective.e32 = -1.0f;
    struct Case
    {
        bool glClipSpace;
        bool renderIntoTexture;
        float e11;
        float e23;
    };
    // The first row renders into a texture and still expects no flip, since GL clip space takes
    // the matrix as it is. The other two differ only in the texture flag, so the sign of e11 shows
    // the flip alone.
    for (const Case& c : {Case{true, true, 1.0f, -2.0f}, Case{false, false, 1.0f, -1.0f},
                          Case{false, true, -1.0f, -1.0f}})
    {
        // The caps are shared by the process, so the conversion sees this value at once and so
        // would later tests; hence the reset after the loop.
        GetDeviceCaps().usesGLClipSpace = c.glClipSpace;
        const Matrix4x4 converted = ScriptGL::GetGPUProjectionMatrix(perspective, c.renderIntoTexture);
        EXPECT_EQ(converted.e11, c.e11) << c.glClipSpace << c.renderIntoTexture;
        EXPECT_EQ(converted.e23, c.e23) << c.glClipSpace << c.renderIntoTexture;
        EXPECT_EQ(perspective.e11, 1.0f) << "the argument is a copy";
    }
    ResetDeviceCaps();
}

// Gives each drawing call one missing input and checks that it logs a message, raises nothing and
// leaves the device's matrices alone. The last part shows the contrast: once a pass is set, a null
// mesh raises instead.
TEST_F(ScriptGraphicsTest, RefusedDrawsAndBlitsAreLoggedAndReachNothing)
{
    auto* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
    // The native material is created through the class factory and then wrapped, so the script
    // calls get a material with a live native object.
    auto* material = WrapperOf<OrvixEngine::Material>(
        Object::CreateByClassID(Orvix::Material::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    Keep(material);
    struct Case
    {
        const char* what;
        // A plain function pointer, so the lambdas below capture nothing and receive the mesh and
        // material as arguments.
        void (*call)(OrvixEngine::Mesh*, OrvixEngine::Material*);
        const char* message;
    };
    const Case cases[] = {
        {"DrawMeshNow without SetPass",
         [](OrvixEngine::Mesh* m, OrvixEngine::Material*) { ScriptGraphics::DrawMeshNow(m, TranslationMatrix(0)); },
         "DrawMesh requires material.SetPass before!"},
        {"Blit with a null material",
         [](OrvixEngine::Mesh*, OrvixEngine::Material*) { ScriptGraphics::Blit(nullptr, nullptr, nullptr); },
         "Graphics.Blit: material is null"},
        {"BlitMultiTap with a null material",
         [](OrvixEngine::Mesh*, OrvixEngine::Material*) {
             // The offsets are a real one-element array, so the null material is the only thing
             // left to refuse.
             ScriptGraphics::BlitMultiTap(nullptr, nullptr, nullptr, ScriptArrayNew<Vector2>(1));
         },
         "Graphics.BlitMultiTap: material is null"},
        {"BlitMultiTap without offsets",
         [](OrvixEngine::Mesh*, OrvixEngine::Material* mat) {
             // The reverse of the row above: the material is valid, so the call gets past that
             // check and stops at the offsets.
             ScriptGraphics::BlitMultiTap(nullptr, nullptr, mat, nullptr);
         },
         "Graphics.BlitMultiTap: offsets is null"},
        {"DrawTexture without a texture",
         [](OrvixEngine::Mesh*, OrvixEngine::Material*) {
             // Value-initialised, so its texture is null, while the rectangle is given a real size
             // and cannot be the cause of the refusal.
             OrvixEngine::InternalDrawTextureArguments arguments{};
             arguments.screenRect = Rect{0.0f, 0.0f, 10.0f, 10.0f};
             ScriptGraphics::DrawTexture(arguments);
         },
         "DrawGUITexture: texture is null"},
        {"DrawProceduralIndirect without a buffer",
         [](OrvixEngine::Mesh*, OrvixEngine::Material*) {
             ScriptGraphics::DrawProceduralIndirect(OrvixEngine::MeshTopology::Triangles, nullptr, 0);
         },
         "Graphics.DrawProceduralIndirect with null buffer"},
    };
    for (const Case& c : cases)
    {
        ReportCapture reports;
        // Taken before the call, because the check is that this one call sets no world matrix,
        // whatever the count was.
        const int worldSets = m_Device.worldMatrixCount;
        // An empty string means that nothing was raised: these refusals are logged and the script
        // goes on.
        EXPECT_EQ(Raised([&] { c.call(mesh, material); }), "") << c.what;
        EXPECT_EQ(reports.CountContaining(c.message), 1) << c.what;
        EXPECT_EQ(m_Device.matrixCalls.size(), 0u) << c.what;
        EXPECT_EQ(m_Device.worldMatrixCount, worldSets) << c.what;
    }

    // With a pass set, a dead mesh raises the empty null-reference error.
    auto* shader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));
    // Registered for destruction with the test's other objects, since no wrapper is kept for it.
    m_Made.push_back(shader->GetInstanceID());
    ChannelAssigns channels;
    // Shader and channels are both filled, as after a SetPass. Without them the call would stop at
    // the "requires material.SetPass" message seen in the table and never look at the mesh.
    Orvix::GetImmediateDrawSlots().shader = PPtr<Shader>(shader);
    Orvix::GetImmediateDrawSlots().channels = &channels;
    EXPECT_EQ(Raised([] { ScriptGraphics::DrawMeshNow(nullptr, TranslationMatrix(0)); }),
              "System.NullReferenceException: ");
}

// Replaces the service that binds render textures with one that records them, then checks which
// colour and depth pairs are refused and what ends up bound.
TEST_F(ScriptGraphicsTest, RenderTargetsPairColourAndDepthFromTheSameKind)
{
    // Static, so the lambda below can use it without a capture. It keeps its content between runs
    // of the test, hence the clear.
    static std::vector<RenderTexture*> s_Bound;
    s_Bound.clear();
    RenderTextureCameraServices services;
    // Records the texture asked for and reports success, so nothing is really bound.
    services.setRenderTextureActive = [](RenderTexture* texture, int, int, std::uint32_t) {
        s_Bound.push_back(texture);
        return true;
    };
    // Process-wide as well; the last line of the test puts the default services back so that the
    // recorder is not called later.
    SetRenderTextureCameraServices(services);
    RenderTexture* native = MakeRenderTexture();
    const std::int32_t id = native->GetInstanceID();

    struct Case
    {
        std::int32_t color;
        std::int32_t depth;
        const char* message;
    };
    // An ID of 0 stands for the screen. 987654 is meant to match no object, and it is refused with
    // the same message as the screen's 0.
    const Case cases[] = {
        {0, id, "You're trying to set color buffer from the screen."},
        {id, 0, "You're trying to set depth buffer from the screen."},
        {id, 987654, "You're trying to set depth buffer from the screen."},
    };
    for (const Case& c : cases)
    {
        ReportCapture reports;
        OrvixEngine::RenderBuffer color{c.color, nullptr};
        OrvixEngine::RenderBuffer depth{c.depth, nullptr};
        ScriptGraphics::Internal_SetRTSimple(color, depth, 0, -1);
        // Each refusal logs two messages: the general rule, and the one that names the buffer at
        // fault.
        EXPECT_EQ(reports.CountContaining("SetRenderTarget can only mix color & depth buffers from RenderTextures."),
                  1);
        EXPECT_EQ(reports.CountContaining(c.message), 1) << c.color << " " << c.depth;
    }
    // Checked once after the loop: none of the three pairs may have reached the binding service.
    EXPECT_TRUE(s_Bound.empty()) << "refusals leave the target";

    // A render texture whose native object is gone selects the back buffer.
    auto* wrapper = WrapperOf<OrvixEngine::RenderTexture>(native);
    // Only the native side is destroyed. The wrapper was fetched beforehand and remains usable as
    // an argument.
    DestroyObjectChecked(native);
    ScriptGraphics::SetRenderTarget(wrapper);
    ScriptGraphics::SetRenderTarget(nullptr);
    // One null for the wrapper without a native object and one for the null argument: both calls
    // do reach the service.
    EXPECT_EQ(s_Bound, (std::vector<RenderTexture*>{nullptr, nullptr}));
    SetRenderTextureCameraServices(RenderTextureCameraServices());
}

// Sets a random-write target with no buffer, with a live one and with a released one, then reads
// the device's record to see which calls arrived.
TEST_F(ScriptGraphicsTest, RandomWriteTargetsNeedABufferWithANativeOne)
{
    EXPECT_EQ(Raised([] { ScriptGraphics::SetRandomWriteTarget(1, nullptr); }),
              "System.NullReferenceException: GetRef");
    // Creates the native buffer as well, which is the first entry in the device's record.
    auto* buffer = ScriptNew<OrvixEngine::ComputeBuffer>(4, 16, OrvixEngine::ComputeBufferType::Default);
    ScriptGraphics::SetRandomWriteTarget(2, buffer);
    ScriptGraphics::ClearRandomWriteTargets();
    // Release destroys the native buffer but leaves the script object, which the next call then
    // uses to reach the second refusal.
    buffer->Release();
    EXPECT_EQ(Raised([&] { ScriptGraphics::SetRandomWriteTarget(3, buffer); }),
              "System.NullReferenceException: GetRef");
    const std::vector<std::string> calls = m_Device.ComputeCalls();
    // Create, set, clear and destroy. The refused calls for indices 1 and 3 would have added
    // entries, so the count also proves that they stopped before the device.
    ASSERT_EQ(calls.size(), 4u);
    // "create " is seven characters long, so the ID runs from position 7 to the next space:
    // "create 12 4x16 ..." gives "12". The number is read from the record because the test does
    // not choose it.
    const std::string id = calls[0].substr(7, calls[0].find(' ', 7) - 7);
    EXPECT_EQ(calls[1], "uav 2 " + id);
    EXPECT_EQ(calls[2], "uav clear");
    EXPECT_EQ(calls[3], "destroy " + id);
}

// Reads screen values through the script class, then makes resolution and full-screen requests and
// inspects what the manager has recorded before they are applied.
TEST_F(ScriptGraphicsTest, ScreenReadsAndRequestsGoThroughTheScreenManager)
{
    InitScreenManager(std::make_unique<GraphicsTestScreen>());
    // The cast is valid because the line above has just installed a screen of this type. The
    // reference must not be used after ReleaseScreenManager.
    auto& screen = static_cast<GraphicsTestScreen&>(*GetScreenManager());
    EXPECT_EQ(ScriptScreen::get_width(), kGraphicsScreenWidth);
    EXPECT_EQ(ScriptScreen::get_height(), kGraphicsScreenHeight);
    EXPECT_EQ(ScriptScreen::get_dpi(), 326.0f);
    screen.SetScreenOrientation(kOrientationLandscapeLeft);
    EXPECT_EQ(ScriptScreen::get_orientation(), kOrientationLandscapeLeft);

    // The three-argument form asks for refresh rate 0.
    ScriptScreen::SetResolution(320, 240, true);
    EXPECT_EQ(screen.GetRequestedWidth(), 320);
    EXPECT_EQ(screen.GetRequestedHeight(), 240);
    EXPECT_EQ(screen.GetRequestedFullScreen(), 1);
    EXPECT_EQ(screen.GetRequestedRefreshRate(), 0);
    // Takes the request off the books, so that the check for a pending resolution further down
    // starts from none.
    screen.ApplyPendingResolution();

    // Full screen already: asking for it again records nothing.
    screen.SetFullScreenForTest(true);
    EXPECT_TRUE(ScriptScreen::get_fullScreen());
    ScriptScreen::set_fullScreen(true);
    EXPECT_FALSE(screen.HasPendingResolution());
    // Now the value differs from the current state, so a request is recorded, with full screen 0.
    ScriptScreen::set_fullScreen(false);
    EXPECT_EQ(screen.GetRequestedFullScreen(), 0);
    ReleaseScreenManager();

    // A plain value that needs no screen manager, so it can be tested after the release.
    OrvixEngine::Resolution mode{};
    mode.set_width(1136);
    mode.set_height(640);
    mode.set_refreshRate(60);
    EXPECT_EQ(ScriptStringToUTF8(mode.ToString_Impl()), "1136 x 640 @ 60Hz");
}

// Installs its own quality settings as the global manager, walks through the levels and checks the
// clamping at both ends, and finally puts the former manager back.
TEST_F(ScriptGraphicsTest, QualityLevelsAreClampedAndExpensiveChangesRequestTheResolutionAgain)
{
    InitScreenManager(std::make_unique<GraphicsTestScreen>());
    ScreenManager& screen = *GetScreenManager();
    // Script code reaches the settings through the global manager slot, so a native object is
    // created and placed there.
    auto* settings = static_cast<QualitySettings*>(
        Object::CreateByClassID(QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    settings->Reset();
    // Kept so that the slot can be restored; other tests in the process share it.
    GameManager* previous = GetGlobalManagerByIndex(kManagerQualitySettings);
    SetGlobalManager(kManagerQualitySettings, settings);

    ScriptArray<System::String*>* names = ScriptQuality::get_names();
    // Must be an assertion that ends the test, since the entry at index 5 is read next.
    ASSERT_EQ(names->Length(), 6);
    EXPECT_EQ(ScriptStringToUTF8(names->At(0)), "Fastest");
    EXPECT_EQ(ScriptStringToUTF8(names->At(5)), "Fantastic");

    // Fastest to Fantastic changes anti-aliasing: the one-argument form
    // applies expensive changes, so the resolution is requested again.
    ScriptQuality::SetQualityLevel(0, false);
    // With false the expensive changes are held back, so moving to level 0 leaves no resolution
    // request.
    EXPECT_FALSE(screen.HasPendingResolution());
    ScriptQuality::SetQualityLevel(5);
    EXPECT_EQ(ScriptQuality::GetQualityLevel(), 5);
    EXPECT_TRUE(screen.HasPendingResolution());
    // Clears the request made by the switch to level 5.
    screen.ApplyPendingResolution();

    ScriptQuality::IncreaseLevel(false);
    EXPECT_EQ(ScriptQuality::GetQualityLevel(), 5) << "the top stays the top";
    ScriptQuality::DecreaseLevel(false);
    EXPECT_EQ(ScriptQuality::GetQualityLevel(), 4);
    // Below the lowest level the index is clamped to 0 instead of being refused.
    ScriptQuality::SetQualityLevel(-3, false);
    EXPECT_EQ(ScriptQuality::GetQualityLevel(), 0);

    // A negative distance is stored as 0, while 42 is kept as given.
    ScriptQuality::set_shadowDistance(-5.0f);
    EXPECT_EQ(settings->GetShadowDistance(), 0.0f);
    ScriptQuality::set_shadowDistance(42.0f);
    EXPECT_EQ(settings->GetShadowDistance(), 42.0f);
    ScriptQuality::set_antiAliasing(4);
    // The setter writes into the level that is current, which is level 0 after the clamped call.
    EXPECT_EQ(settings->GetCurrentLevel().antiAliasing, 4);

    // The slot is restored before the settings are destroyed, so the manager table never points to
    // a dead object.
    SetGlobalManager(kManagerQualitySettings, previous);
    DestroyObjectNow(settings);
    ReleaseScreenManager();
}

// Creating both objects shows that the runtime finds and can allocate their classes; the base
// class is checked on the first one.
TEST_F(ScriptGraphicsTest, TheImageEffectAttributesAreFieldlessScriptAttributes)
{
    EXPECT_NE(ScriptNew<OrvixEngine::ImageEffectOpaque>(), nullptr);
    EXPECT_NE(ScriptNew<OrvixEngine::ImageEffectTransformsToLDR>(), nullptr);
    EXPECT_TRUE(ScriptClassIsSubclassOf(ScriptClassOf<OrvixEngine::ImageEffectOpaque>(),
                                        ScriptClassOf<System::Attribute>()));
}

// Nothing here installs render settings: the getters must answer 0 instead of raising when there
// is no object to read.
TEST_F(ScriptGraphicsTest, FogValuesAreZeroWithoutRenderSettings)
{
    EXPECT_EQ(OrvixEngine::RenderSettings::get_fogMode(), 0);
    EXPECT_EQ(OrvixEngine::RenderSettings::get_fogDensity(), 0.0f);
    EXPECT_EQ(OrvixEngine::RenderSettings::get_fogStartDistance(), 0.0f);
    EXPECT_EQ(OrvixEngine::RenderSettings::get_fogEndDistance(), 0.0f);
}

// Builds a camera with a GUI layer and a separate GUI texture, then checks the texture's pixel
// rectangle, hit testing through the layer, and what happens once the native texture is gone.
TEST_F(ScriptGraphicsTest, GUITexturesAndLayersFromScriptCode)
{
    InitScreenManager(std::make_unique<GraphicsTestScreen>());
    // The registry is shared by the process and is not released here, so it may already exist.
    if (GetGUIElementRegistry() == nullptr)
        CreateGUIElementRegistry();

    OrvixEngine::GameObject* cameraObject = Keep(Make("GUI camera"));
    cameraObject->AddComponent<OrvixEngine::Camera>();
    auto* layer = cameraObject->AddComponent<OrvixEngine::GUILayer>();
    ASSERT_NE(layer, nullptr);
    OrvixEngine::GameObject* elementObject = Keep(Make("GUI element"));
    auto* texture = elementObject->AddComponent<OrvixEngine::GUITexture>();
    ASSERT_NE(texture, nullptr);

    // A 40 x 20 pixel box centred on the screen.
    elementObject->get_transform()->set_localPosition(Vector3{0.5f, 0.5f, 0.0f});
    // With a scale of 0 in x and y the pixel inset alone gives the size. The position is a
    // fraction of the screen, so x = 0.5 * 640 - 20 = 300 and y = 0.5 * 480 - 10 = 230, with 40 x
    // 20 pixels.
    elementObject->get_transform()->set_localScale(Vector3{0.0f, 0.0f, 1.0f});
    texture->set_pixelInset(Rect{-20.0f, -10.0f, 40.0f, 20.0f});
    const Rect inset = texture->get_pixelInset();
    EXPECT_EQ(inset.width, 40.0f);
    const Rect onScreen = texture->GetScreenRect();
    EXPECT_EQ(onScreen.x, kGraphicsScreenWidth / 2 - 20.0f);
    EXPECT_EQ(onScreen.y, kGraphicsScreenHeight / 2 - 10.0f);
    EXPECT_EQ(onScreen.height, 20.0f);

    texture->set_color(Color{1.0f, 0.0f, 0.0f, 1.0f});
    // Read from the native object, which shows that the setter wrote through the wrapper.
    EXPECT_EQ(NativeOfWrapper<::GUITexture>(texture)->GetColor().r, 1.0f);
    EXPECT_EQ(texture->get_texture(), nullptr);

    // The registry holds changes until they are applied, so the new texture has to be brought in
    // before the layer is asked for it.
    GetGUIElementRegistry()->ApplyPending();
    // The point (320, 240) lies within 300..340 and 230..250, and (1, 1) does not. The hit must be
    // the same script object that AddComponent returned, not a second wrapper.
    EXPECT_EQ(layer->HitTest(Vector3{kGraphicsScreenWidth / 2.0f, kGraphicsScreenHeight / 2.0f, 0.0f}), texture);
    EXPECT_EQ(layer->HitTest(Vector3{1.0f, 1.0f, 0.0f}), nullptr);

    // A destroyed receiver raises the empty null-reference error.
    DestroyObjectChecked(NativeOfWrapper<::GUITexture>(texture));
    EXPECT_EQ(Raised([&] { texture->set_color(Color{}); }), "System.NullReferenceException: ");
    Vector3 position{};
    // Calls the static body directly, so that the receiver itself can be null.
    EXPECT_EQ(Raised([&] { OrvixEngine::GUILayer::INTERNAL_CALL_HitTest(nullptr, position); }),
              "System.NullReferenceException: ");
    // Applies what the destruction left pending, while the screen manager still exists.
    GetGUIElementRegistry()->ApplyPending();
    ReleaseScreenManager();
}
} // namespace
