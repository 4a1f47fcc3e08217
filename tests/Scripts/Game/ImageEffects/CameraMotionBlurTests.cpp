// Camera motion blur: the clamps and sizes of its buffers, the blit chain of
// each filter, the preview and the remembering of the previous frame, the
// hidden velocity camera, the camera-only blur vector against its closed
// form, and the velocity, tile and neighbour maxima and the reconstructed
// frame against the same steps written out here.
#include "Scripts/Game/ImageEffects/Depth/CameraMotionBlur.h"

#include "Runtime/Base/Jobs/JobScheduler.h"
#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Graphics.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mesh.h"
#include "Scripts/OrvixEngine/MeshFilter.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Shader.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "tests/Scripts/Game/ImageEffects/DepthEffectTestSupport.h"
#include "tests/Scripts/Game/ImageEffects/Support/EffectWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace EffectTests;
using namespace DepthEffectTests;
namespace Effects = Kelvandor::ImageEffects;
using Effects::MotionBlurFilter;

namespace
{
// Frames in most tests are squares of this side, so one pixel is 1/64 of the frame both ways. The
// closed form of the camera-only vector uses it as its width, and the sampled columns of the
// excluded-layer test are derived from it.
constexpr int kBlurSize = 64;

// Fixture for all tests here. SetUp replaces the platform's API choice before the world starts,
// and TearDown undoes everything in the opposite order, so a test may change the device caps
// freely without the next one seeing it.
class MotionBlurWorld : public EffectWorld
{
protected:
    // An OpenGL ES 3.1 device, as start-up picks on a compute-capable phone,
    // with compute switched off in its caps until a test switches it on.
    void SetUp() override
    {
        m_SavedPlatform = GetGfxDevicePlatform();
        GfxDevicePlatform platform = m_SavedPlatform;
        platform.getSelectedRenderingAPI = &SelectES31;
        SetGfxDevicePlatform(platform);
        Start(kBlurSize, kBlurSize);
        // Without a device there are no caps to save or change. TearDown makes the same check, so
        // the default values of the saved fields are never written into the caps.
        if (!HasDevice())
            return;
        m_SavedCompute = GetDeviceCaps().hasComputeShaders;
        m_SavedLevel = GetDeviceCaps().shaderCapsLevel;
        SetCompute(false);
    }
    void TearDown() override
    {
        // The journal is a local variable of the function that installed it. Clearing the pointer
        // again here covers a test that left before its own reset, so that nothing records into a
        // dead object during the teardown.
        SetBlitJournal(nullptr);
        if (HasDevice())
        {
            GetDeviceCaps().hasComputeShaders = m_SavedCompute;
            GetDeviceCaps().shaderCapsLevel = m_SavedLevel;
        }
        EffectWorld::TearDown();
        // The platform goes back last, after the base class has torn down the world that was
        // started under the replaced one.
        SetGfxDevicePlatform(m_SavedPlatform);
    }

    static int SelectES31() { return 4; }

    // Moves the two caps together so they do not contradict each other. Call it before NewBlur: an
    // effect started with compute off has a null computeBlurMaterial, and one started with it on
    // has the material, as the last test checks.
    void SetCompute(bool on)
    {
        GetDeviceCaps().hasComputeShaders = on;
        GetDeviceCaps().shaderCapsLevel = on ? 50 : 45;
    }

    // Makes a ready effect without waiting for an engine loop. The shaders and the filter are set
    // before Start is called by hand, and callers then use motionBlurMaterial at once, in one test
    // even before the first frame is drawn.
    Effects::CameraMotionBlur*
    NewBlur(MotionBlurFilter filter = MotionBlurFilter::TiledReconstruction)
    {
        auto* blur = AddEffect<Effects::CameraMotionBlur>();
        blur->motionBlurShader = EffectShader("ImageEffects/Depth/MotionBlur");
        blur->computeBlurShader = EffectShader("ImageEffects/Depth/MotionBlurCompute");
        blur->clearReplacementShader = EffectShader("ImageEffects/Depth/ClearVelocity");
        blur->blurFilter = filter;
        blur->Start();
        return blur;
    }

    // The material passes of one frame, and its blits.
    std::string Frame(Effects::CameraMotionBlur* blur, OrvixEngine::RenderTexture* source,
                      OrvixEngine::RenderTexture* destination,
                      std::vector<BlitJournalEntry>* blits = nullptr,
                      std::vector<BlitJournalEntry>* acquired = nullptr)
    {
        // Records only while OnRenderImage runs, so setup work and later reads of the targets stay
        // out of the result. The entries are copied out in the order they were recorded, which is
        // what lets tests treat index 0 as the first buffer or blit.
        BlitJournal journal;
        SetBlitJournal(&journal);
        blur->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        std::string passes;
        for (const BlitJournalEntry& entry : journal.entries)
        {
            if (entry.kind == BlitJournalEntry::kBlitMaterialPass)
            {
                // Pass numbers are joined without a separator, so "0234" means four blits with
                // passes 0, 2, 3 and 4. That reading holds only while pass numbers have one digit.
                passes += std::to_string(entry.pass);
                if (blits != nullptr)
                    blits->push_back(entry);
            }
            if (entry.kind == BlitJournalEntry::kTempAcquired && acquired != nullptr)
                acquired->push_back(entry);
        }
        return passes;
    }

    GfxDevicePlatform m_SavedPlatform;
    bool m_SavedCompute = false;
    int m_SavedLevel = 0;
};

using CameraMotionBlur = MotionBlurWorld;

// Reads back what the effect really uploaded, from the property sheet of the native material
// behind the script object. A matrix that was never set fails the test but still returns a default
// one: ASSERT cannot be used in a function that returns a value.
Matrix4x4f MatrixSent(OrvixEngine::Material* material, const char* name)
{
    const Glintform::PropertySheet* sheet =
        static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetPropertySheet();
    const int offset = sheet->FindMatrix(Glintform::FastPropertyName{GetPropertyNameID(name)});
    EXPECT_GE(offset, 0) << name;
    return offset >= 0 ? sheet->GetMatrixAt(offset) : Matrix4x4f();
}

// Compares the sixteen elements by index, so both matrix types must store them in the same order.
// The velocity reference further down reads GetElements as row + column * 4, which is column by
// column.
void ExpectMatrix(const Matrix4x4f& actual, OrvixEngine::Matrix4x4 expected, float tolerance)
{
    const auto e = expected.GetElements();
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], e[static_cast<std::size_t>(i)], tolerance) << "element " << i;
}
} // namespace

TEST_F(CameraMotionBlur, MaxVelocityIsRaisedToTwoAndCappedForTheTiledFilters)
{
    EXPECT_EQ(static_cast<float>(Effects::CameraMotionBlur::MaxRadius), 10.0f);
    OrvixEngine::RenderTexture* source = NewTarget(kBlurSize, kBlurSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kBlurSize, kBlurSize);
    // Each row gives a filter, the value set and the value expected in the field afterwards. The
    // lower bound of 2 holds for tiled and untiled filters alike, while the upper bound of 10 is
    // for the tiled ones: 25 becomes 10 there but stays 25 for PerPixel.
    const struct
    {
        MotionBlurFilter filter;
        float set;
        float stored;
    } cases[] = {{MotionBlurFilter::TiledReconstruction, 1.0f, 2.0f},
                 {MotionBlurFilter::TiledReconstruction, 25.0f, 10.0f},
                 {MotionBlurFilter::TiledReconstructionAlt, 25.0f, 10.0f},
                 {MotionBlurFilter::TiledReconstructionCompute, 25.0f, 10.0f},
                 {MotionBlurFilter::PerPixel, 25.0f, 25.0f},
                 {MotionBlurFilter::CameraOnly, 0.5f, 2.0f}};
    auto* blur = NewBlur();
    // The defaults have to be read before the loop, which overwrites maxVelocity. Later sizes rest
    // on them: the tile of 8 pixels and the full-size velocity buffer.
    EXPECT_EQ(blur->maxVelocity, 8.0f);
    EXPECT_EQ(blur->velocityDownsample, 1);
    EXPECT_EQ(blur->velocityScale, 0.375f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.filter));
        blur->blurFilter = c.filter;
        blur->maxVelocity = c.set;
        Frame(blur, source, destination);
        // The clamped value is written back to the public field, so every round must set the field
        // again.
        EXPECT_EQ(blur->maxVelocity, c.stored);
    }
}

TEST_F(CameraMotionBlur, TheTilesOfAFullHdFrameAreTwoHundredFortyByOneHundredThirtyFive)
{
    auto* blur = NewBlur();
    OrvixEngine::RenderTexture* source = NewTarget(1920, 1080);
    OrvixEngine::RenderTexture* destination = NewTarget(1920, 1080);
    std::vector<BlitJournalEntry> blits;
    std::vector<BlitJournalEntry> acquired;
    // The default maxVelocity of 8 is also the tile side, so the tile buffers measure 1920 / 8 =
    // 240 by 1080 / 8 = 135. The default downsample of 1 leaves the velocity buffer at the size of
    // the frame.
    EXPECT_EQ(Frame(blur, source, destination, &blits, &acquired), "0234") << m_Console.Text();
    ASSERT_EQ(acquired.size(), 3u);
    EXPECT_EQ(acquired[0].destinationWidth, 1920);
    EXPECT_EQ(acquired[0].destinationHeight, 1080);
    for (std::size_t i = 1; i < 3; ++i)
    {
        EXPECT_EQ(acquired[i].destinationWidth, 240);
        EXPECT_EQ(acquired[i].destinationHeight, 135);
        EXPECT_EQ(acquired[i].depthBits, 0);
    }
    EXPECT_EQ(MaterialFloat(blur->motionBlurMaterial, "_TileRadius"), 8.0f);
    EXPECT_EQ(MaterialFloat(blur->motionBlurMaterial, "_MaxVelocityRadius"), 8.0f);
    // The chain: velocity, tiles, neighbours, reconstruction.
    ASSERT_EQ(blits.size(), 4u);
    EXPECT_EQ(blits[0].destination, acquired[0].destination);
    EXPECT_EQ(blits[1].source, acquired[0].destination);
    EXPECT_EQ(blits[1].destination, acquired[1].destination);
    EXPECT_EQ(blits[2].destination, acquired[2].destination);
    // The reconstruction blit has the frame itself as its source. The velocity and neighbour
    // buffers reach that pass as textures of the material, as the reference test below does by
    // hand.
    EXPECT_EQ(blits[3].source, source->GetInstanceID());

    // A downsample below 1 is reported and 1 is used.
    blur->velocityDownsample = 0;
    // Frame appends to the vectors it is given, so without this the first entry would still be the
    // buffer of the earlier frame.
    acquired.clear();
    Frame(blur, source, destination, nullptr, &acquired);
    // Unlike maxVelocity, a bad downsample is replaced for the frame only and the field keeps its
    // 0.
    EXPECT_EQ(blur->velocityDownsample, 0);
    ASSERT_FALSE(acquired.empty());
    EXPECT_EQ(acquired[0].destinationWidth, 1920);
    EXPECT_NE(
        m_Console.Text().find("CameraMotionBlur velocityDownsample must be at least 1; 1 is used."),
        std::string::npos);
    // The downsample divides the velocity buffer on both sides: 1920 / 3 = 640 and 1080 / 3 = 360.
    blur->velocityDownsample = 3;
    acquired.clear();
    Frame(blur, source, destination, nullptr, &acquired);
    EXPECT_EQ(acquired[0].destinationWidth, 640);
    EXPECT_EQ(acquired[0].destinationHeight, 360);
}

TEST_F(CameraMotionBlur, EveryFilterRunsItsPassesAndShowVelocityDrawsTheVelocityBuffer)
{
    auto* blur = NewBlur();
    OrvixEngine::RenderTexture* source = NewTarget(kBlurSize, kBlurSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kBlurSize, kBlurSize);
    // For each filter, the passes of a normal frame and those with showVelocity on. The compute
    // filter shows the tiled passes because SetUp switched compute off, and the undefined filter
    // value 9 takes the per-pixel route.
    const struct
    {
        MotionBlurFilter filter;
        const char* passes;
        const char* shown;
    } cases[] = {{MotionBlurFilter::CameraOnly, "6", "1"},
                 {MotionBlurFilter::PerPixel, "05", "01"},
                 {MotionBlurFilter::TiledReconstruction, "0234", "01"},
                 {MotionBlurFilter::TiledReconstructionCompute, "0234", "01"},
                 {MotionBlurFilter::TiledReconstructionAlt, "0237", "01"},
                 {static_cast<MotionBlurFilter>(9), "05", "01"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.filter));
        blur->blurFilter = c.filter;
        blur->showVelocity = false;
        EXPECT_EQ(Frame(blur, source, destination), c.passes);
        blur->showVelocity = true;
        std::vector<BlitJournalEntry> blits;
        std::vector<BlitJournalEntry> acquired;
        EXPECT_EQ(Frame(blur, source, destination, &blits, &acquired), c.shown);
        // Whatever the filter, the last blit goes from the first acquired buffer to the
        // destination. CameraOnly acquires that buffer too, although it runs pass 1 without a
        // velocity pass before it.
        EXPECT_EQ(blits.back().source, acquired[0].destination);
        EXPECT_EQ(blits.back().destination, destination->GetInstanceID());
    }
}

TEST_F(CameraMotionBlur, PreviewRewritesThePreviousViewProjectionAndStopsTheRemembering)
{
    auto* blur = NewBlur();
    OrvixEngine::RenderTexture* source = NewTarget(kBlurSize, kBlurSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kBlurSize, kBlurSize);
    blur->previewMode = true;
    // Three different sizes and one negative sign, so that swapped axes or a lost sign would
    // change the expected matrix.
    blur->previewScale = OrvixEngine::Vector3{2.0f, -1.0f, 0.5f};
    // A marker that no real frame count can equal, since those are not negative. If it survives a
    // frame, nothing was remembered.
    blur->prevFrameCount = -5;
    OrvixEngine::Camera* camera = EffectCamera();
    // The preview shift sits between view and projection, so it moves the world along the camera's
    // own axes. Each component is scaled by 0.3333: an x of 2 shifts by 0.6666 units.
    const OrvixEngine::Matrix4x4 expected =
        OrvixEngine::GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true) *
        OrvixEngine::Matrix4x4::TRS(
            OrvixEngine::Vector3{2.0f * 0.3333f, -1.0f * 0.3333f, 0.5f * 0.3333f},
            OrvixEngine::Quaternion::get_identity(), OrvixEngine::Vector3{1, 1, 1}) *
        camera->get_worldToCameraMatrix();
    // The previous matrix is reset to identity before both frames. The second round thus proves
    // that the preview rewrites it on every frame, not just on the first.
    for (int frame = 0; frame < 2; ++frame)
    {
        blur->prevViewProj = OrvixEngine::Matrix4x4::get_identity();
        Frame(blur, source, destination);
        const auto got = blur->prevViewProj.GetElements();
        const auto want = expected.GetElements();
        for (std::size_t i = 0; i < 16; ++i)
            EXPECT_NEAR(got[i], want[i], 1e-5f) << i;
        ExpectMatrix(MatrixSent(blur->motionBlurMaterial, "_PreviousViewProjection"), expected,
                     1e-5f);
        EXPECT_EQ(blur->prevFrameCount, -5) << "nothing remembered";
    }
    // Without the preview the frame is remembered once.
    blur->previewMode = false;
    Frame(blur, source, destination);
    EXPECT_NE(blur->prevFrameCount, -5);
    // Compared exactly, without a tolerance, because remembering copies the current matrix and
    // does no arithmetic on it.
    const auto current = blur->currentViewProj.GetElements();
    const auto remembered = blur->prevViewProj.GetElements();
    EXPECT_EQ(current, remembered);
}

TEST_F(CameraMotionBlur, OnlyExcludedLayersMakeTheHiddenVelocityCameraOnce)
{
    auto* blur = NewBlur();
    OrvixEngine::RenderTexture* source = NewTarget(kBlurSize, kBlurSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kBlurSize, kBlurSize);
    System::String* name = ORVIX_STR("MotionBlurVelocity Effect Camera (hidden)");
    Frame(blur, source, destination);
    EXPECT_EQ(blur->velocityCameraObject, nullptr);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(OrvixEngine::GameObject::Find(name)));
    // The field is a bit mask with one bit per layer, so this excludes layer 9 alone. The hidden
    // camera must later carry the same mask as its culling mask.
    blur->excludeLayers.set_value(1 << 9);
    Frame(blur, source, destination);
    ASSERT_TRUE(OrvixEngine::Object::op_Implicit(blur->velocityCameraObject)) << m_Console.Text();
    OrvixEngine::GameObject* made = blur->velocityCameraObject;
    EXPECT_EQ(OrvixEngine::GameObject::Find(name), made);
    Frame(blur, source, destination);
    EXPECT_EQ(blur->velocityCameraObject, made) << "made once";
    EXPECT_EQ(static_cast<::Object*>(made->GetCachedPtr())->GetHideFlags(), 52);
    auto* camera = ScriptNullCheck(made->GetComponent<OrvixEngine::Camera>());
    EXPECT_FALSE(camera->get_enabled());
    EXPECT_EQ(camera->get_cullingMask(), 1 << 9);
    // The camera draws on top of a velocity buffer that is already filled. Clearing the target
    // would wipe the velocity of everything outside the excluded layers, which the next test
    // checks for.
    EXPECT_EQ(camera->get_clearFlags(), OrvixEngine::CameraClearFlags::Nothing);
    EXPECT_EQ(static_cast<int>(camera->get_depthTextureMode()), 0);
    // With the same field of view as the effect's camera, the excluded objects cover the same
    // pixels as in the frame.
    EXPECT_EQ(camera->get_fieldOfView(), EffectCamera()->get_fieldOfView());
    // Disabling destroys it.
    blur->set_enabled(false);
    // The pointer itself is still not null here. The conversion asks whether the native object
    // behind it is alive, which is why it is used instead of a comparison with nullptr.
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(made));
    EXPECT_EQ(blur->motionBlurMaterial, nullptr);
}

// The hidden camera draws the excluded layers with the clear shader into the
// velocity buffer: a quad on an excluded layer leaves no velocity where it
// covers the frame, a quad on another layer leaves the camera's velocity.
TEST_F(CameraMotionBlur, TheVelocityCameraClearsTheVelocityOfTheExcludedLayersOnly)
{
    // The hidden camera's render culls on the job scheduler.
    struct Scheduler
    {
        // Ties the scheduler to the scope of the test, so it is destroyed even when an ASSERT
        // returns early. The processor count is overridden before the scheduler is created, and
        // the override is lifted after it is gone.
        Scheduler()
        {
            SetJobSchedulerProcessorCountOverride(2);
            JobSchedulerCreate();
        }
        ~Scheduler()
        {
            JobSchedulerDestroy();
            SetJobSchedulerProcessorCountOverride(-1);
        }
    };
    // The guard below destroys the scheduler it creates, so it may only be used when none exists
    // yet.
    ASSERT_FALSE(JobSchedulerExists());
    const Scheduler scheduler;
    auto* blur = NewBlur();
    blur->showVelocity = true;
    blur->previewMode = true;
    // The preview gives a velocity without moving the camera: 4 * 0.3333 is a sideways shift of
    // about 1.33 units. A still camera keeps the quads at the same columns in both frames.
    blur->previewScale = OrvixEngine::Vector3{4.0f, 0.0f, 0.0f};
    const float nearPlane = 0.5f;
    const float farPlane = 30.0f;
    EffectCamera()->set_nearClipPlane(nearPlane);
    EffectCamera()->set_farClipPlane(farPlane);
    // One depth for all texels means the sideways shift gives every column the same velocity
    // before any exclusion, so the columns read below start out alike.
    SetSyntheticDepth(
        blur->motionBlurMaterial,
        LinearDepthImage(kBlurSize, kBlurSize, nearPlane, farPlane, [](int, int) { return 0.1f; }),
        nearPlane, farPlane);
    // Two quads 5 units ahead, the left one on layer 9, the right on layer 3.
    const auto quad = [&](const char* name, float left, std::int32_t layer)
    {
        auto* object = Keep(ScriptNew<OrvixEngine::GameObject>(ScriptStringNew(name)));
        object->set_layer(layer);
        auto* mesh = Keep(ScriptNew<OrvixEngine::Mesh>());
        auto* vertices = ScriptArrayNew<OrvixEngine::Vector3>(4);
        // Each quad is 1.5 units wide and 2 high. With the left edges used below they span -1.75
        // to -0.25 and 0.25 to 1.75, mirror images with a gap of half a unit between them.
        vertices->At(0) = OrvixEngine::Vector3{left, -1.0f, 5.0f};
        vertices->At(1) = OrvixEngine::Vector3{left + 1.5f, -1.0f, 5.0f};
        vertices->At(2) = OrvixEngine::Vector3{left + 1.5f, 1.0f, 5.0f};
        vertices->At(3) = OrvixEngine::Vector3{left, 1.0f, 5.0f};
        mesh->set_vertices(vertices);
        auto* triangles = ScriptArrayNew<std::int32_t>(6);
        // Two triangles that share the diagonal from corner 0 to corner 2, both wound clockwise as
        // seen from the camera.
        const std::int32_t indices[] = {0, 2, 1, 0, 3, 2};
        for (int i = 0; i < 6; ++i)
            triangles->At(i) = indices[i];
        mesh->set_triangles(triangles);
        object->AddComponent<OrvixEngine::MeshFilter>()->set_sharedMesh(mesh);
        object->AddComponent<OrvixEngine::MeshRenderer>()->set_sharedMaterial(
            SolidColourMaterial(OrvixEngine::Color{1.0f, 1.0f, 1.0f, 1.0f}));
    };
    quad("Excluded Quad", -1.75f, 9);
    quad("Kept Quad", 0.25f, 3);
    OrvixEngine::RenderTexture* source = NewTarget(kBlurSize, kBlurSize);
    OrvixEngine::RenderTexture* destination = NewTarget(kBlurSize, kBlurSize);
    // The red channel of the shown velocity: 0.5 is none.
    const auto shownX = [&](int x) { return ReadBack(destination).At(x, kBlurSize / 2).r; };
    // Whole-number division gives 64 / 6 = 10, so the columns are 22 and 42, at equal distances
    // from the centre and one on each quad.
    const int excludedColumn = kBlurSize / 2 - kBlurSize / 6;
    const int keptColumn = kBlurSize / 2 + kBlurSize / 6;
    // The control frame: with nothing excluded, both columns must show motion. Otherwise the 0.5
    // expected after the exclusion would prove nothing.
    Frame(blur, source, destination);
    EXPECT_GT(std::fabs(shownX(excludedColumn) - 0.5f), 0.25f) << "the camera's motion shows";
    EXPECT_GT(std::fabs(shownX(keptColumn) - 0.5f), 0.25f);
    blur->excludeLayers.set_value(1 << 9);
    Frame(blur, source, destination);
    // An 8-bit channel cannot hold 0.5 exactly, as 127.5 is not a whole step, so one step of 1/255
    // is allowed.
    EXPECT_NEAR(shownX(excludedColumn), 0.5f, 1.0f / 255.0f) << m_Console.Text();
    EXPECT_NEAR(ReadBack(destination).At(excludedColumn, kBlurSize / 2).g, 0.5f, 1.0f / 255.0f);
    EXPECT_GT(std::fabs(shownX(keptColumn) - 0.5f), 0.25f) << "another layer keeps its velocity";
    EXPECT_GT(std::fabs(shownX(2) - 0.5f), 0.25f) << "so does the empty background";
}

// The camera-only vector for a known turn and move: angles of the up and
// forward axes against the remembered ones, over the field of view, and the
// smoothed move along the axes.
TEST_F(CameraMotionBlur, TheCameraOnlyVectorIsTheClosedFormOfTheTurnAndTheMove)
{
    auto* blur = NewBlur(MotionBlurFilter::CameraOnly);
    blur->rotationScale = 1.5f;
    blur->movementScale = 0.25f;
    OrvixEngine::Transform* view = ScriptNullCheck(EffectCamera()->get_transform());
    view->set_position(OrvixEngine::Vector3{0.0f, 1.0f, 0.0f});
    view->set_eulerAngles(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f});
    // The first frame of an active object remembers it as it is.
    Frame(blur, NewTarget(kBlurSize, kBlurSize), NewTarget(kBlurSize, kBlurSize));
    EXPECT_TRUE(blur->wasActive);
    // Fixes this unturned pose as the previous one before the camera is moved. The expected values
    // below depend on it: the position (0, 1, 0) and the plain world axes as up and forward.
    blur->Remember();
    view->set_position(OrvixEngine::Vector3{0.5f, 1.2f, 1.0f});
    view->set_eulerAngles(OrvixEngine::Vector3{-6.0f, 12.0f, 0.0f});
    const OrvixEngine::Vector3 previous{0.0f, 1.0f, 0.0f};
    const OrvixEngine::Vector3 position = view->get_position();
    const OrvixEngine::Vector3 smoothed = OrvixEngine::Vector3::Slerp(previous, position, 0.75f);
    // The smoothed position is three quarters of the way to the new one, so this difference points
    // backwards, towards the old position, and is roughly a quarter of the move.
    const OrvixEngine::Vector3 d = smoothed - position;
    const OrvixEngine::Vector3 up = view->get_up();
    const OrvixEngine::Vector3 forward = view->get_forward();
    const OrvixEngine::Vector3 right = view->get_right();
    const float w = static_cast<float>(kBlurSize);
    const float fov = EffectCamera()->get_fieldOfView();
    // The height of the camera's up axis is 1 when the camera is level. It shares the forward turn
    // between y and z: a pitch of 6 degrees gives cos 6 = 0.9945, so nearly all of it goes to y.
    const float level = up.y;
    // The angles between the axes, from their dot products.
    const auto angle = [](OrvixEngine::Vector3 a, OrvixEngine::Vector3 b)
    {
        // Rounding can push the cosine of two nearly equal axes just above 1, where acos would
        // return NaN.
        const float c = std::clamp(
            OrvixEngine::Vector3::Dot(a, b) / (a.get_magnitude() * b.get_magnitude()), -1.0f, 1.0f);
        // Converts to degrees, since the angles are divided by a field of view in degrees.
        return std::acos(c) * 57.29578f;
    };
    const float turnUp = angle(up, OrvixEngine::Vector3{0.0f, 1.0f, 0.0f});
    const float turnForward = angle(forward, OrvixEngine::Vector3{0.0f, 0.0f, 1.0f});
    // The pitch of 6 degrees is the whole turn of the up axis, as the yaw leaves its tilt alone.
    // The first term is therefore 1.5 * 6 / fov * 0.75 * 64 = 432 / fov pixels.
    const float x =
        1.5f * turnUp / fov * 0.75f * w + 0.25f * OrvixEngine::Vector3::Dot(up, d) * 0.5f * w;
    const float y = 1.5f * level * turnForward / fov * 0.75f * w +
                    0.25f * OrvixEngine::Vector3::Dot(right, d) * 0.5f * w;
    const float z = 1.5f * (1.0f - level) * turnForward / fov * 0.75f * w;
    const float m = 0.25f * OrvixEngine::Vector3::Dot(forward, d) * 0.5f * w;
    EXPECT_EQ(Frame(blur, NewTarget(kBlurSize, kBlurSize), NewTarget(kBlurSize, kBlurSize)), "6");
    const Vector4f sent = MaterialVector(blur->motionBlurMaterial, "_CameraBlurVector");
    EXPECT_NEAR(sent.x, x, 2e-3f);
    EXPECT_NEAR(sent.y, y, 2e-3f);
    EXPECT_NEAR(sent.z, z, 2e-3f);
    EXPECT_NEAR(sent.w, m, 2e-3f);
    // Guards against a comparison that would also hold for a camera that did not move.
    EXPECT_GT(std::fabs(sent.y), 1.0f) << "the turn shows";
    // The preview's vector instead.
    blur->previewMode = true;
    // Three different values show the order in which the preview fills the vector: y comes first,
    // then x, then a zero, then z. Each is scaled by half the field of view.
    blur->previewScale = OrvixEngine::Vector3{1.0f, 2.0f, 3.0f};
    Frame(blur, NewTarget(kBlurSize, kBlurSize), NewTarget(kBlurSize, kBlurSize));
    EXPECT_EQ(MaterialVector(blur->motionBlurMaterial, "_CameraBlurVector"),
              Vector4f(2.0f * 0.5f * fov, 1.0f * 0.5f * fov, 0.0f, 3.0f * 0.5f * fov));
}

namespace
{
constexpr int kVelocityWidth = 32;
constexpr int kVelocityHeight = 24;
// Divides both sides of the velocity buffer evenly, 32 / 4 = 8 and 24 / 4 = 6, so there are no
// partial tiles to define.
constexpr int kTile = 4;

// The longer of two velocities; the first when they tie.
Rgba Longer(Rgba a, Rgba b)
{
    // Squared lengths are enough to find the longer one. They are in texture units, not pixels: on
    // 32 x 24, three pixels across are 3/32 = 0.094 and three down are 3/24 = 0.125, so the
    // vertical one wins.
    return b.r * b.r + b.g * b.g > a.r * a.r + a.g * a.g ? b : a;
}

// Reads outside the image return the nearest edge texel. For a tile on the border the missing
// neighbours repeat tiles that are already in its 3 x 3 block, so they cannot change the maximum.
Rgba Fetched(const ReferenceImage& image, int x, int y)
{
    return image.At(std::clamp(x, 0, image.Width() - 1), std::clamp(y, 0, image.Height() - 1));
}

// Compares red and green only, as those hold the vector. The counter rises for each mismatch but
// only the first five are printed. A size mismatch ends this helper, not the test that called it.
void ExpectVelocities(const ReferenceImage& expected, const ReferenceImage& actual, float tolerance,
                      const char* label)
{
    ASSERT_EQ(expected.Width(), actual.Width()) << label;
    ASSERT_EQ(expected.Height(), actual.Height()) << label;
    int off = 0;
    for (int y = 0; y < expected.Height(); ++y)
        for (int x = 0; x < expected.Width(); ++x)
            for (int ch = 0; ch < 2; ++ch)
                if (std::fabs(expected.At(x, y)[ch] - actual.At(x, y)[ch]) > tolerance && off++ < 5)
                    ADD_FAILURE() << label << " at " << x << "," << y << " channel " << ch
                                  << ": expected " << expected.At(x, y)[ch] << " got "
                                  << actual.At(x, y)[ch];
    EXPECT_EQ(off, 0) << label;
}
} // namespace

// The passes over a depth image with a slope and a step between two known
// view-projections: the velocity of each texel's point, the longest in each
// 4 x 4 tile, the longest among each tile's neighbours; then the three
// reconstructions from those buffers over the crate.
TEST_F(CameraMotionBlur, TheBuffersAndTheReconstructionsMatchTheirReferences)
{
    OrvixEngine::Material* material = NewMaterial(EffectShader("ImageEffects/Depth/MotionBlur"));
    ASSERT_NE(material, nullptr);
    const float nearPlane = 0.5f;
    const float farPlane = 30.0f;
    float zb[4];
    ZBufferParamsFor(nearPlane, farPlane, zb);
    // Left of column 20 the depth rises from 0.08 in row 0 to 0.58 in row 23. From column 20 on it
    // is 0.04, a nearer surface whose edge exercises the depth weights of the reconstructions.
    const ReferenceImage depth = LinearDepthImage(
        kVelocityWidth, kVelocityHeight, nearPlane, farPlane,
        [](int x, int y) { return x >= 20 ? 0.04f : 0.08f + 0.5f * y / (kVelocityHeight - 1.0f); });
    SetSyntheticDepth(material, depth, nearPlane, farPlane);

    // The camera turned and moved between the frames.
    EffectCamera()->set_nearClipPlane(nearPlane);
    EffectCamera()->set_farClipPlane(farPlane);
    const OrvixEngine::Matrix4x4 projection =
        OrvixEngine::GL::GetGPUProjectionMatrix(EffectCamera()->get_projectionMatrix(), true);
    // Builds a view matrix from a pose. The -1 flips z, because transforms look along positive z
    // while view space looks along negative z.
    const auto view = [](OrvixEngine::Vector3 position, OrvixEngine::Vector3 euler)
    {
        return OrvixEngine::Matrix4x4::Inverse(OrvixEngine::Matrix4x4::TRS(
            position, OrvixEngine::Quaternion::Euler(euler.x, euler.y, euler.z),
            OrvixEngine::Vector3{1, 1, -1}));
    };
    const OrvixEngine::Matrix4x4 current =
        projection * view({0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    const OrvixEngine::Matrix4x4 previous =
        projection * view({0.3f, 1.1f, -0.4f}, {2.0f, -3.0f, 0.0f});
    // Read from right to left: back from the current clip space to the world, then on into the
    // previous clip space.
    const OrvixEngine::Matrix4x4 toPrevious = previous * OrvixEngine::Matrix4x4::Inverse(current);
    material->SetMatrix(ORVIX_STR("_CurrentToPreviousViewProjection"), toPrevious);
    const float scale = 0.5f;
    const float maxRadius = 3.0f;
    const float minimum = 0.4f;
    material->SetFloat(ORVIX_STR("_VelocityScaleFactor"), scale);
    material->SetFloat(ORVIX_STR("_MaxVelocityRadius"), maxRadius);
    material->SetFloat(ORVIX_STR("_TileRadius"), static_cast<float>(kTile));
    material->SetFloat(ORVIX_STR("_VelocityMinimum"), minimum);
    material->SetFloat(ORVIX_STR("_DepthSoftness"), 0.01f);
    // The reference below places its taps at fixed steps, so the shader must not shift them.
    material->SetFloat(ORVIX_STR("_JitterAmount"), 0.0f);

    ReferenceImage crate;
    ASSERT_NE(CrateTarget(kVelocityWidth, kVelocityHeight, crate), nullptr);
    OrvixEngine::RenderTexture* source = TargetFromImage(crate.Quantized8());
    // Velocities are signed and small fractions of the frame, which an 8-bit target could not
    // hold.
    const auto format = OrvixEngine::RenderTextureFormat::ARGBHalf;
    const float px[2] = {1.0f / kVelocityWidth, 1.0f / kVelocityHeight};
    const auto m = toPrevious.GetElements();
    const ReferenceImage expectedVelocity = ReferenceImage::FromPass(
        kVelocityWidth, kVelocityHeight,
        [&](Uv uv)
        {
            // Nearest sampling keeps the step sharp. A blend of both sides would be a depth that
            // belongs to neither surface.
            const float z = depth.Sample(uv, SampleFilter::kNearest).r;
            // Texture coordinates and depth run from 0 to 1 and OpenGL clip space from -1 to 1,
            // hence the doubling and the shift.
            const float in[4] = {2.0f * uv.u - 1.0f, 2.0f * uv.v - 1.0f, 2.0f * z - 1.0f, 1.0f};
            float p[4] = {0, 0, 0, 0};
            for (int row = 0; row < 4; ++row)
                for (int col = 0; col < 4; ++col)
                    p[row] += m[static_cast<std::size_t>(row + col * 4)] * in[col];
            float vx = (uv.u - (p[0] / p[3] * 0.5f + 0.5f)) * scale;
            float vy = (uv.v - (p[1] / p[3] * 0.5f + 0.5f)) * scale;
            // Dividing by the texel size turns the length into pixels, the unit of both limits.
            // For example, vx = 0.125 on 32 columns is 4 pixels, over the limit of 3, so it is
            // scaled by 3/4 to 0.09375 and keeps its direction.
            const float len = std::sqrt((vx / px[0]) * (vx / px[0]) + (vy / px[1]) * (vy / px[1]));
            if (len > maxRadius)
            {
                vx *= maxRadius / len;
                vy *= maxRadius / len;
            }
            // Tests the length from before the cap. As the minimum is below the radius, a velocity
            // is either capped or zeroed, never both.
            if (len < minimum)
                vx = vy = 0.0f;
            return Rgba{vx, vy, 0.0f, 0.0f};
        });
    OrvixEngine::RenderTexture* velocity = NewTarget(kVelocityWidth, kVelocityHeight, format);
    OrvixEngine::Graphics::Blit(source, velocity, material, 0);
    const ReferenceImage velocities = ReadBack(velocity);
    // From here on, the references start from the buffer the shader drew, not from the expected
    // one, so an allowed small error in one stage does not spread into the next.
    ExpectVelocities(expectedVelocity, velocities, 1e-3f, "velocity");
    int moving = 0;
    int capped = 0;
    for (const Rgba& v : velocities.Pixels())
    {
        moving += v.r != 0.0f || v.g != 0.0f;
        capped += std::sqrt(v.r * v.r / (px[0] * px[0]) + v.g * v.g / (px[1] * px[1])) >
                  maxRadius - 0.01f;
    }
    EXPECT_GT(moving, 100) << "the fixture moves";
    EXPECT_GT(capped, 0) << "some velocities reach the radius";

    const int tilesX = kVelocityWidth / kTile;
    const int tilesY = kVelocityHeight / kTile;
    ReferenceImage expectedTiles(tilesX, tilesY);
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx)
        {
            Rgba longest;
            for (int y = 0; y < kTile; ++y)
                for (int x = 0; x < kTile; ++x)
                    longest = Longer(longest, Fetched(velocities, tx * kTile + x, ty * kTile + y));
            expectedTiles.At(tx, ty) = longest;
        }
    OrvixEngine::RenderTexture* tiles = NewTarget(tilesX, tilesY, format);
    // Point filtering makes the later passes read single texels. A blended value would not equal
    // any stored velocity and would fail the exact comparisons.
    tiles->set_filterMode(OrvixEngine::FilterMode::Point);
    velocity->set_filterMode(OrvixEngine::FilterMode::Point);
    OrvixEngine::Graphics::Blit(velocity, tiles, material, 2);
    const ReferenceImage tileMaxima = ReadBack(tiles);
    // A maximum copies one of its inputs unchanged, so no tolerance is needed.
    ExpectVelocities(expectedTiles, tileMaxima, 0.0f, "tiles");
    ReferenceImage expectedNeighbours(tilesX, tilesY);
    for (int ty = 0; ty < tilesY; ++ty)
        for (int tx = 0; tx < tilesX; ++tx)
        {
            Rgba longest;
            for (int y = -1; y <= 1; ++y)
                for (int x = -1; x <= 1; ++x)
                    longest = Longer(longest, Fetched(tileMaxima, tx + x, ty + y));
            expectedNeighbours.At(tx, ty) = longest;
        }
    OrvixEngine::RenderTexture* neighbours = NewTarget(tilesX, tilesY, format);
    neighbours->set_filterMode(OrvixEngine::FilterMode::Point);
    OrvixEngine::Graphics::Blit(tiles, neighbours, material, 3);
    const ReferenceImage neighbourMaxima = ReadBack(neighbours);
    ExpectVelocities(expectedNeighbours, neighbourMaxima, 0.0f, "neighbours");

    // The reconstructions: along the neighbourhood's velocity (8 and 16
    // taps) and along the pixel's own, each tap weighted by depth.
    material->SetTexture(ORVIX_STR("_VelocityBuffer"), velocity);
    material->SetTexture(ORVIX_STR("_NeighbourMaxBuffer"), neighbours);
    const ReferenceImage image = crate.Quantized8();
    // Passes 4 and 7 differ in the number of taps and both follow the neighbour maximum. Pass 5
    // follows the velocity stored at the pixel itself.
    const struct
    {
        int pass;
        int taps;
        bool own;
    } cases[] = {{4, 8, false}, {7, 16, false}, {5, 8, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE("pass " + std::to_string(c.pass));
        const ReferenceImage expected =
            ReferenceImage::FromPass(
                kVelocityWidth, kVelocityHeight,
                [&](Uv uv)
                {
                    const Rgba u = c.own ? velocities.Sample(uv, SampleFilter::kNearest)
                                         : neighbourMaxima.Sample(uv, SampleFilter::kNearest);
                    const Rgba col = image.Sample(uv);
                    // A pixel whose velocity is shorter than the minimum, again measured in
                    // pixels, keeps its colour untouched.
                    if (std::sqrt(u.r * u.r / (px[0] * px[0]) + u.g * u.g / (px[1] * px[1])) <
                        minimum)
                        return col;
                    const float z = Lin01(depth.Sample(uv, SampleFilter::kNearest).r, zb);
                    Rgba sum = col;
                    // The centre counts with weight 1, so the division further down is never by
                    // zero, even when every tap is rejected.
                    float total = 1.0f;
                    for (int i = 0; i < c.taps; ++i)
                    {
                        // Spreads the taps evenly on both sides of the pixel. Eight taps run from
                        // -0.4375 to 0.4375 of the velocity in steps of 0.125 and never hit the
                        // centre itself.
                        const float t = (i + 0.5f) / c.taps - 0.5f;
                        const Uv at{uv.u + t * u.r, uv.v + t * u.g};
                        // A tap at the same depth or farther counts fully, and one nearer by 0.01
                        // or more not at all. One that is 0.005 nearer gets 1 - 0.5 = 0.5. The
                        // 0.01 must match _DepthSoftness above.
                        const float w = std::clamp(
                            1.0f +
                                (Lin01(depth.Sample(at, SampleFilter::kNearest).r, zb) - z) / 0.01f,
                            0.0f, 1.0f);
                        sum = sum + w * image.Sample(at);
                        total += w;
                    }
                    Rgba out = (1.0f / total) * sum;
                    out.a = col.a;
                    return out;
                })
                .Quantized8();
        OrvixEngine::RenderTexture* destination = NewTarget(kVelocityWidth, kVelocityHeight);
        OrvixEngine::Graphics::Blit(source, destination, material, c.pass);
        const ImageComparison comparison = CompareImages(expected, ReadBack(destination));
        EXPECT_TRUE(comparison.Within(3.0f / 255.0f + 1e-5f))
            << comparison.Describe() << m_Console.Text();
    }
}

// Filter 3 runs as filter 2 without compute; on a compute-capable device
// its own shader draws the same frame within one step.
TEST_F(CameraMotionBlur, TheComputeReconstructionDrawsTheTiledFrame)
{
    ReferenceImage crate;
    OrvixEngine::RenderTexture* source = CrateTarget(kBlurSize, kBlurSize, crate);
    ASSERT_NE(source, nullptr);
    const float nearPlane = 0.5f;
    const float farPlane = 30.0f;
    EffectCamera()->set_nearClipPlane(nearPlane);
    EffectCamera()->set_farClipPlane(farPlane);
    const ReferenceImage depth = LinearDepthImage(
        kBlurSize, kBlurSize, nearPlane, farPlane,
        [](int x, int y) { return x >= 40 ? 0.05f : 0.1f + 0.6f * y / (kBlurSize - 1.0f); });
    OrvixEngine::Transform* view = ScriptNullCheck(EffectCamera()->get_transform());
    // Draws one measured frame from the same start for each effect, so the three images can be
    // compared with each other. The view-projection is calculated before Remember, which stores it
    // as the previous one.
    const auto frame = [&](Effects::CameraMotionBlur* blur)
    {
        // Settle, then turn and move the camera for the measured frame.
        view->set_position(OrvixEngine::Vector3{0.0f, 1.0f, 0.0f});
        view->set_eulerAngles(OrvixEngine::Vector3{0.0f, 0.0f, 0.0f});
        blur->OnRenderImage(source, NewTarget(kBlurSize, kBlurSize));
        blur->CalculateViewProjection();
        blur->Remember();
        view->set_position(OrvixEngine::Vector3{0.2f, 1.1f, 0.3f});
        view->set_eulerAngles(OrvixEngine::Vector3{1.5f, 2.5f, 0.0f});
        // The moved frame needs the depth in each material that reads it. The compute material
        // gets its own copy when it exists.
        SetSyntheticDepth(blur->motionBlurMaterial, depth, nearPlane, farPlane);
        if (blur->computeBlurMaterial != nullptr)
            SetSyntheticDepth(blur->computeBlurMaterial, depth, nearPlane, farPlane);
        BlitJournal journal;
        OrvixEngine::RenderTexture* destination = NewTarget(kBlurSize, kBlurSize);
        SetBlitJournal(&journal);
        blur->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        std::string passes;
        for (const BlitJournalEntry& entry : journal.entries)
            if (entry.kind == BlitJournalEntry::kBlitMaterialPass)
                passes += std::to_string(entry.pass);
        return std::make_pair(passes, ReadBack(destination));
    };
    auto* tiled = NewBlur(MotionBlurFilter::TiledReconstruction);
    const auto [tiledPasses, tiledImage] = frame(tiled);
    EXPECT_EQ(tiledPasses, "0234");
    // Three effects that merely copied the source would agree with one another, so the reference
    // frame must first be shown to differ from it.
    EXPECT_FALSE(CompareImages(crate.Quantized8(), tiledImage, 3).Within(0.02f))
        << "the frame is blurred";
    // Each effect is disabled before the next one is made, so only one is active at a time.
    tiled->set_enabled(false);

    auto* fallback = NewBlur(MotionBlurFilter::TiledReconstructionCompute);
    const auto [fallbackPasses, fallbackImage] = frame(fallback);
    EXPECT_EQ(fallback->computeBlurMaterial, nullptr);
    EXPECT_EQ(fallbackPasses, "0234");
    // The fallback runs the very passes of the tiled filter on the same input, so not even one
    // step of difference is allowed.
    EXPECT_TRUE(CompareImages(tiledImage, fallbackImage).Within(0.0f));
    fallback->set_enabled(false);

    SetCompute(true);
    auto* compute = NewBlur(MotionBlurFilter::TiledReconstructionCompute);
    ASSERT_TRUE(compute->get_enabled()) << m_Console.Text();
    ASSERT_NE(compute->computeBlurMaterial, nullptr);
    const auto [computePasses, computeImage] = frame(compute);
    // The digits come from two materials: the first 0 is the velocity pass of the blur material,
    // and 0, 1 and 2 are passes of the compute material.
    EXPECT_EQ(computePasses, "0012") << "the velocity, then the compute shader's three passes";
    const ImageComparison comparison = CompareImages(tiledImage, computeImage);
    EXPECT_TRUE(comparison.Within(1.0f / 255.0f + 1e-5f)) << comparison.Describe();
}
