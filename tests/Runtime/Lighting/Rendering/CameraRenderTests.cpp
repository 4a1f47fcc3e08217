// Camera renders on the recording device: the path and HDR decisions, the
// script messages of a frame and of scripted renders, and cubemap renders.
#include "CameraRenderTestSupport.h"

#include "Runtime/Camera/Camera/CullingOutput.h"
#include "Runtime/Camera/ImageFilters/ImageFilters.h"
#include "Runtime/Core/Callbacks/EngineCallbacks.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Objects/Messages/EngineMessages.h"
#include "Runtime/Core/Objects/Messages/MessageDispatchTable.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/Lighting/Rendering/RenderLoop.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"
#include "Runtime/Shaders/Shader/Shader.h"
#include "Runtime/Textures/Cubemap/Cubemap.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/TempRenderTexturePool.h"

namespace
{
// The handlers are plain functions without a context argument, so they share this log. The message
// fixture empties it in SetUp, and a test that renders twice clears it in between.
std::vector<std::string> s_Events;

void RecordPreCull(Object*, int, MessageData&)
{
    s_Events.push_back("OnPreCull");
}
void RecordPreRender(Object*, int, MessageData&)
{
    s_Events.push_back("OnPreRender");
}
void RecordPostRender(Object*, int, MessageData&)
{
    s_Events.push_back("OnPostRender");
}
// Has the signature of an image filter and draws nothing; its being called is all that is
// recorded.
void RecordRenderImage(Orvix::Component*, RenderTexture*, RenderTexture*)
{
    s_Events.push_back("OnRenderImage");
}

class RecordingListener : public RenderObjectListener
{
public:
    void OnRenderObject() override { s_Events.push_back("OnRenderObject"); }
};

// What the current camera looked like at each render.
struct SeenRender
{
    // Values are copied, not a camera pointer, because a cubemap render puts the camera's own
    // settings back before the test can look.
    float fieldOfView;
    float aspect;
    Matrix4x4f worldToCamera;
};
std::vector<SeenRender> s_Renders;
// The callback gets no arguments, so it takes the camera from the registry, where the one being
// rendered is current. A failed ASSERT leaves only this function, and the test then notices the
// missing entry.
void RecordCameraRender()
{
    const Camera* camera = GetCameraRegistry().GetCurrentCamera();
    ASSERT_NE(camera, nullptr);
    s_Renders.push_back({camera->GetFov(), camera->GetAspect(), camera->GetWorldToCameraMatrix()});
}

// Routes three of the camera's messages to the recorders above, so a test can compare the order of
// events as a list of names.
class CameraRenderMessages : public CameraRenderTest
{
protected:
    void SetUp() override
    {
        CameraRenderTest::SetUp();
        MessageDispatchTable::RegisterNativeHandler(Camera::kClassID, kMessageOnPreCull, &RecordPreCull,
                                                    kMessageParameterNone);
        MessageDispatchTable::RegisterNativeHandler(Camera::kClassID, kMessageOnPreRender, &RecordPreRender,
                                                    kMessageParameterNone);
        MessageDispatchTable::RegisterNativeHandler(Camera::kClassID, kMessageOnPostRender, &RecordPostRender,
                                                    kMessageParameterNone);
        // Built after the three registrations, so that the table includes them.
        BuildMessageDispatchTable();
        s_Events.clear();
    }
};

// Installs quality settings as the global manager, with the given anti-aliasing on the current
// level. The reference is returned so that a test can change the level between cases.
QualitySettings& MakeQuality(int antiAliasing)
{
    auto* quality = static_cast<QualitySettings*>(Object::CreateByClassID(
        QualitySettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    quality->Reset();
    quality->GetLevels()[quality->GetCurrentIndex()].antiAliasing = antiAliasing;
    SetGlobalManager(kManagerQualitySettings, quality);
    return *quality;
}

Cubemap& MakeCubemap(int size, TextureFormat format)
{
    Cubemap& cubemap = *NewCubemapObject(kAfterLoadCreatedAtRuntime, kMemTexture);
    cubemap.InitTexture(size, size, format, 0, 6, 1, 0);
    return cubemap;
}
} // namespace

// The first row is a camera that gets path 2, and the three other rows that ask for path 2 each
// take away one condition. Path 0 is kept even when orthographic, so the fallback does not touch
// every setting.
TEST_F(CameraRenderTest, RenderingPathFallsBackToForward)
{
    struct Case
    {
        int setting;
        bool orthographic;
        bool path2Supported;
        bool renderTextures;
        int expected;
    };
    const Case cases[] = {
        {2, false, true, true, 2},
        {2, true, true, true, 1},   // orthographic
        {3, false, true, true, 1},  // no device has deferred shading
        {2, false, false, true, 1}, // no light pre-pass on the device
        {2, false, true, false, 1}, // no render textures
        {0, true, true, true, 0},
        {-1, false, true, true, 1}, // no player settings: forward
    };
    Camera& camera = MakeCamera("Main");
    for (const Case& c : cases)
    {
        // The capabilities are global. Each row sets both that it depends on, and TearDown resets
        // them for later tests.
        DeviceCaps& caps = GetDeviceCaps();
        caps.supportsRenderingPath2 = c.path2Supported;
        caps.supportsRenderTextures = c.renderTextures;
        camera.SetRenderingPath(c.setting);
        camera.SetOrthographic(c.orthographic);
        EXPECT_EQ(camera.GetRenderingPath(), c.expected) << "setting " << c.setting << " ortho " << c.orthographic;
    }
    // An oblique near plane keeps a deferred camera forward too.
    GetDeviceCaps().supportsRenderTextures = true;
    camera.SetOrthographic(false);
    camera.SetRenderingPath(2);
    Matrix4x4f oblique = camera.GetProjectionMatrix();
    // Row 2 of an ordinary perspective matrix has 0 here. The last row left path 2 and render
    // textures supported and the camera is perspective again, so this one term is what forces
    // forward.
    oblique.Get(2, 0) = 0.25f;
    camera.SetProjectionMatrix(oblique);
    EXPECT_EQ(camera.GetRenderingPath(), 1);
}

// The two settings differ in every row, so reading the desktop path by mistake would fail each of
// them.
TEST_F(CameraRenderTest, RenderingPathMinusOneTakesThePlayerSettingsMobilePath)
{
    auto* settings = static_cast<PlayerSettings*>(Object::CreateByClassID(
        PlayerSettings::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
    SetGlobalManager(kManagerPlayerSettings, settings);
    // Both capabilities are needed for the row that expects 2, which would otherwise fall back to
    // 1.
    GetDeviceCaps().supportsRenderingPath2 = true;
    GetDeviceCaps().supportsRenderTextures = true;
    const struct
    {
        int desktop;
        int mobile;
        int expected;
    } cases[] = {{0, 1, 1}, {1, 0, 0}, {1, 2, 2}, {2, 0, 0}, {2, 1, 1}};
    Camera& camera = MakeCamera("Main");
    camera.SetRenderingPath(-1);
    for (const auto& c : cases)
    {
        settings->m_RenderingPath = c.desktop;
        settings->m_MobileRenderingPath = c.mobile;
        EXPECT_EQ(camera.GetRenderingPath(), c.expected) << "desktop " << c.desktop << " mobile " << c.mobile;
    }
    // The camera's own path wins over both.
    camera.SetRenderingPath(0);
    EXPECT_EQ(camera.GetRenderingPath(), 0);
    // The settings object dies with this test's world. A pointer left behind would dangle, and the
    // fallback test's -1 row needs there to be no player settings.
    ClearGlobalManagerPointers();
}

// With HDR asked for, forward gives it up at anti-aliasing 4, path 2 keeps it, and path 3 follows
// the device's deferred HDR capability.
TEST_F(CameraRenderTest, HDRNeedsAnHDRFormatAndNoAntiAliasingOnForward)
{
    struct Case
    {
        bool hdr;
        int path;
        int antiAliasing;
        bool deferredHDR;
        bool expected;
    };
    const Case cases[] = {
        {true, 1, 0, false, true},
        {false, 1, 0, false, false},
        {true, 1, 4, false, false}, // forward with anti-aliasing 4
        {true, 3, 4, true, true},   // deferred shading on a device that renders it in HDR
        {true, 3, 4, false, false},
        {true, 2, 4, false, true},
    };
    QualitySettings& quality = MakeQuality(0);
    Camera& camera = MakeCamera("Main");
    DeviceCaps& caps = GetDeviceCaps();
    // Both paths must count as supported, or the camera would fall back to forward, where
    // anti-aliasing 4 turns HDR off and hides what the rows for 2 and 3 check.
    caps.supportsRenderingPath2 = true;
    caps.supportsRenderingPath3 = true;
    for (const Case& c : cases)
    {
        caps.hasDeferredShadingHDR = c.deferredHDR;
        quality.GetLevels()[quality.GetCurrentIndex()].antiAliasing = c.antiAliasing;
        camera.SetHDR(c.hdr);
        camera.SetRenderingPath(c.path);
        EXPECT_EQ(camera.GetUsingHDR(), c.expected) << "path " << c.path << " aa " << c.antiAliasing;
    }
    // The last row left HDR on, so with path 1 and no anti-aliasing this repeats the first row,
    // which gave true. Only the missing format differs.
    caps.renderTextureFormatSupported[m_RenderDevice.GetDefaultHDRRTFormat()] = false;
    camera.SetRenderingPath(1);
    quality.GetLevels()[quality.GetCurrentIndex()].antiAliasing = 0;
    EXPECT_FALSE(camera.GetUsingHDR()) << "no HDR render-texture format";
}

// The filter stands in for OnRenderImage and comes last, after the render-object listeners.
// Afterwards no pool texture may still be in use and the camera must point at its own target
// again.
TEST_F(CameraRenderMessages, OneFrameSendsTheMessagesInOrderAndReturnsItsTextures)
{
    Camera& camera = MakeCamera("Main");
    ASSERT_NE(camera.GetRenderLoop(), nullptr);
    ImageFilters::Add(camera.GetRenderLoop()->imageFilters, ImageFilter{nullptr, &RecordRenderImage, 0, 0});
    RecordingListener listener;
    GetCameraRegistry().AddRenderObjectListener(listener);

    m_RenderDevice.BeginFrame();
    GetCameraRegistry().RenderOnscreenCameras();
    m_RenderDevice.EndFrame();
    // The listener lives on this function's stack, so it has to leave the registry before the test
    // ends.
    GetCameraRegistry().RemoveRenderObjectListener(listener);

    EXPECT_EQ(s_Events, (std::vector<std::string>{"OnPreCull", "OnPreRender", "OnPostRender", "OnRenderObject",
                                                  "OnRenderImage"}));
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
    EXPECT_FALSE(camera.IsRendering());
    EXPECT_EQ(camera.GetCurrentTargetTexture(), camera.GetTargetTexture());
}

// A render with a replacement shader culls, and so sends OnPreCull, but leaves out the two render
// messages. The second render, without a shader, shows that the same camera does send them
// otherwise.
TEST_F(CameraRenderMessages, AReplacementRenderSendsNeitherRenderMessage)
{
    Camera& camera = MakeCamera("Main");
    auto* shader = static_cast<Shader*>(
        Object::CreateByClassID(Shader::kClassID, kInstanceIDNone, kMemShader, kCreateObjectDefault));

    camera.StandaloneRender(0, shader, "RenderType");
    EXPECT_EQ(s_Events, (std::vector<std::string>{"OnPreCull"}));

    s_Events.clear();
    camera.StandaloneRender(0, nullptr, "");
    EXPECT_EQ(s_Events, (std::vector<std::string>{"OnPreCull", "OnPreRender", "OnPostRender"}));
    EXPECT_EQ(m_RenderDevice.beginFrames, 2);
    EXPECT_EQ(m_RenderDevice.endFrames, 2) << "each scripted render ends the frame it began";
}

// The device counts the BeginFrame call but never enters the frame. The scripted render must then
// stop before OnPreRender and before any clear, while still calling EndFrame once.
TEST_F(CameraRenderMessages, AFrameThatCannotBeginAbortsAScriptedRender)
{
    Camera& camera = MakeCamera("Main");
    m_RenderDevice.refuseFrames = true;
    camera.StandaloneRender(0, nullptr, "");
    EXPECT_EQ(s_Events, (std::vector<std::string>{"OnPreCull"})) << "culled, never rendered";
    EXPECT_EQ(m_RenderDevice.endFrames, 1);
    EXPECT_TRUE(m_RenderDevice.clearFlags.empty());
}

// Mask 1 has only bit 0 set, so one face is drawn. The camera starts with a field of view of 50
// and an implicit aspect, both unlike the 90 and 1 of a face, so the checks at the end can tell
// whether they were restored.
TEST_F(CameraRenderTest, FaceMaskOneRendersFaceZeroAtNinetyDegrees)
{
    Camera& camera = MakeCamera("Probe");
    camera.GetTransformPtr()->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    camera.SetFov(50.0f);
    Cubemap& cubemap = MakeCubemap(16, kTexFormatARGB32);
    s_Renders.clear();
    GetEngineCallbackLists().cameraRender.Register(&RecordCameraRender);
    const bool rendered = camera.RenderToCubemap(&cubemap, 1);
    GetEngineCallbackLists().cameraRender.Unregister(&RecordCameraRender);

    ASSERT_TRUE(rendered) << ::testing::PrintToString(Errors());
    ASSERT_EQ(s_Renders.size(), 1u);
    EXPECT_EQ(s_Renders[0].fieldOfView, 90.0f);
    EXPECT_EQ(s_Renders[0].aspect, 1.0f);
    // +x: view x along -z, y along -y, z along -x, about the camera position.
    const Matrix4x4f& view = s_Renders[0].worldToCamera;
    // The last column moves the camera's position to the origin: for (1, 2, 3) the rows give -3 +
    // 3, -2 + 2 and -1 + 1. A point one unit further along x, (2, 2, 3), lands at (0, 0, -1),
    // straight ahead in a view that looks down -z.
    const float expected[3][4] = {{0, 0, -1, 3}, {0, -1, 0, 2}, {-1, 0, 0, 1}};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_FLOAT_EQ(view.Get(row, column), expected[row][column]) << row << "," << column;
    // Face 0 is read back, and the camera is as it was.
    ASSERT_EQ(m_RenderDevice.readbacks.size(), 1u);
    EXPECT_EQ(m_RenderDevice.readbacks[0], (RecordedReadback{0, 0, 16, 16, 0, 0}));
    EXPECT_EQ(camera.GetFov(), 50.0f);
    EXPECT_TRUE(camera.IsAspectImplicit());
    EXPECT_EQ(camera.GetTargetTexture(), nullptr);
    EXPECT_FALSE(m_RenderDevice.backfaceMode);
    EXPECT_FALSE(m_RenderDevice.IsInsideFrame());
    EXPECT_EQ(GetTempRenderTexturePool()->GetInUseCount(), 0u);
}

// Each target is refused with its own message, and before a frame is begun. The unreadable cubemap
// has an accepted format, so its readability alone is at fault. The mask 63 asks for all six
// faces.
TEST_F(CameraRenderTest, BadCubemapTargetsAreRefused)
{
    Camera& camera = MakeCamera("Probe");
    Cubemap& unreadable = MakeCubemap(16, kTexFormatARGB32);
    unreadable.SetIsReadable(false);
    Cubemap& wrongFormat = MakeCubemap(16, kTexFormatRGBA32);
    RenderTexture& flat = *NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
    struct Case
    {
        Texture* target;
        const char* error;
    };
    const Case cases[] = {
        {&unreadable, "Unable to render to cubemap, make sure it's marked as'Readable'"},
        {&wrongFormat, "Unsupported cubemap format - needs to be ARGB32 or RGB24"},
        {&flat, "Render texture must be a cubemap"},
        {nullptr, "A valid Cubemap texture or render texture must be provided"},
    };
    for (const Case& c : cases)
    {
        // Clears the previous row's message, so the comparison also proves that exactly one error
        // was logged.
        Errors().clear();
        EXPECT_FALSE(camera.RenderToCubemap(c.target, 63));
        EXPECT_EQ(Errors(), (std::vector<std::string>{c.error}));
    }
    EXPECT_EQ(m_RenderDevice.beginFrames, 0);
}

TEST_F(CameraRenderTest, ACubemapWithoutATemporaryTextureEndsTheFrameItBegan)
{
    Camera& camera = MakeCamera("Probe");
    Cubemap& cubemap = MakeCubemap(16, kTexFormatARGB32);
    // Without a pool no temporary texture can be had, which makes the render fail after its frame
    // has begun. The counts below check that this early way out still ends the frame.
    TempRenderTexturePool::Destroy();

    EXPECT_FALSE(camera.RenderToCubemap(&cubemap, 63));
    EXPECT_EQ(Errors(),
              (std::vector<std::string>{"Error while rendering to cubemap - failed to get temporary render texture"}));
    EXPECT_EQ(m_RenderDevice.beginFrames, 1);
    EXPECT_EQ(m_RenderDevice.endFrames, 1);
    EXPECT_FALSE(m_RenderDevice.IsInsideFrame());
    // Gives TearDown back the pool that it releases and destroys.
    TempRenderTexturePool::Create();
}
