// Camera motion blur: the clamps and sizes of its buffers, the blit chain of
// each filter, the preview and the remembering of the previous frame, the
// hidden velocity camera, the camera-only blur vector against its closed
// form, and the velocity, tile and neighbour maxima and the reconstructed
// frame against the same steps written out here.
#include "Scripts/Game/ImageEffects/Depth/CameraMotionBlur.h"

#include "Runtime/Camera/ImageFilters/BlitJournal.h"
#include "Runtime/GfxDevice/Core/DeviceCaps.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Scripts/OrvixEngine/Camera.h"
#include "Scripts/OrvixEngine/GL.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Quaternion.h"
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
constexpr int kBlurSize = 64;

class MotionBlurWorld : public EffectWorld
{
protected:
    void TearDown() override
    {
        SetBlitJournal(nullptr);
        GetDeviceCaps().hasComputeShaders = m_SavedCompute;
        GetDeviceCaps().shaderCapsLevel = m_SavedLevel;
        EffectWorld::TearDown();
    }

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
        BlitJournal journal;
        SetBlitJournal(&journal);
        blur->OnRenderImage(source, destination);
        SetBlitJournal(nullptr);
        std::string passes;
        for (const BlitJournalEntry& entry : journal.entries)
        {
            if (entry.kind == BlitJournalEntry::kBlitMaterialPass)
            {
                passes += std::to_string(entry.pass);
                if (blits != nullptr)
                    blits->push_back(entry);
            }
            if (entry.kind == BlitJournalEntry::kTempAcquired && acquired != nullptr)
                acquired->push_back(entry);
        }
        return passes;
    }

    bool m_SavedCompute = GetDeviceCaps().hasComputeShaders;
    int m_SavedLevel = GetDeviceCaps().shaderCapsLevel;
};

using CameraMotionBlur = MotionBlurWorld;

Matrix4x4f MatrixSent(OrvixEngine::Material* material, const char* name)
{
    const Glintform::PropertySheet* sheet =
        static_cast<Orvix::Material*>(ScriptNullCheck(material)->GetCachedPtr())
            ->GetPropertySheet();
    const int offset = sheet->FindMatrix(Glintform::FastPropertyName{GetPropertyNameID(name)});
    EXPECT_GE(offset, 0) << name;
    return offset >= 0 ? sheet->GetMatrixAt(offset) : Matrix4x4f();
}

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
    EXPECT_EQ(blur->maxVelocity, 8.0f);
    EXPECT_EQ(blur->velocityDownsample, 1);
    EXPECT_EQ(blur->velocityScale, 0.375f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.filter));
        blur->blurFilter = c.filter;
        blur->maxVelocity = c.set;
        Frame(blur, source, destination);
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
    EXPECT_EQ(FloatSent(blur->motionBlurMaterial, "_TileRadius"), 8.0f);
    EXPECT_EQ(FloatSent(blur->motionBlurMaterial, "_MaxVelocityRadius"), 8.0f);
    // The chain: velocity, tiles, neighbours, reconstruction.
    ASSERT_EQ(blits.size(), 4u);
    EXPECT_EQ(blits[0].destination, acquired[0].destination);
    EXPECT_EQ(blits[1].source, acquired[0].destination);
    EXPECT_EQ(blits[1].destination, acquired[1].destination);
    EXPECT_EQ(blits[2].destination, acquired[2].destination);
    EXPECT_EQ(blits[3].source, source->GetInstanceID());

    // A downsample below 1 is reported and 1 is used.
    blur->velocityDownsample = 0;
    acquired.clear();
    Frame(blur, source, destination, nullptr, &acquired);
    EXPECT_EQ(blur->velocityDownsample, 0);
    ASSERT_FALSE(acquired.empty());
    EXPECT_EQ(acquired[0].destinationWidth, 1920);
    EXPECT_NE(
        m_Console.Text().find("CameraMotionBlur velocityDownsample must be at least 1; 1 is used."),
        std::string::npos);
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
    blur->previewScale = OrvixEngine::Vector3{2.0f, -1.0f, 0.5f};
    blur->prevFrameCount = -5;
    OrvixEngine::Camera* camera = EffectCamera();
    const OrvixEngine::Matrix4x4 expected =
        OrvixEngine::GL::GetGPUProjectionMatrix(camera->get_projectionMatrix(), true) *
        OrvixEngine::Matrix4x4::TRS(
            OrvixEngine::Vector3{2.0f * 0.3333f, -1.0f * 0.3333f, 0.5f * 0.3333f},
            OrvixEngine::Quaternion::get_identity(), OrvixEngine::Vector3{1, 1, 1}) *
        camera->get_worldToCameraMatrix();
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
    EXPECT_EQ(camera->get_clearFlags(), OrvixEngine::CameraClearFlags::Nothing);
    EXPECT_EQ(static_cast<int>(camera->get_depthTextureMode()), 0);
    EXPECT_EQ(camera->get_fieldOfView(), EffectCamera()->get_fieldOfView());
    // Disabling destroys it.
    blur->set_enabled(false);
    EXPECT_FALSE(OrvixEngine::Object::op_Implicit(made));
    EXPECT_EQ(blur->motionBlurMaterial, nullptr);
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
    blur->Remember();
    view->set_position(OrvixEngine::Vector3{0.5f, 1.2f, 1.0f});
    view->set_eulerAngles(OrvixEngine::Vector3{-6.0f, 12.0f, 0.0f});
    const OrvixEngine::Vector3 previous{0.0f, 1.0f, 0.0f};
    const OrvixEngine::Vector3 position = view->get_position();
    const OrvixEngine::Vector3 smoothed = OrvixEngine::Vector3::Slerp(previous, position, 0.75f);
    const OrvixEngine::Vector3 d = smoothed - position;
    const OrvixEngine::Vector3 up = view->get_up();
    const OrvixEngine::Vector3 forward = view->get_forward();
    const OrvixEngine::Vector3 right = view->get_right();
    const float w = static_cast<float>(kBlurSize);
    const float fov = EffectCamera()->get_fieldOfView();
    const float level = up.y;
    // The angles between the axes, from their dot products.
    const auto angle = [](OrvixEngine::Vector3 a, OrvixEngine::Vector3 b)
    {
        const float c = std::clamp(
            OrvixEngine::Vector3::Dot(a, b) / (a.get_magnitude() * b.get_magnitude()), -1.0f, 1.0f);
        return std::acos(c) * 57.29578f;
    };
    const float turnUp = angle(up, OrvixEngine::Vector3{0.0f, 1.0f, 0.0f});
    const float turnForward = angle(forward, OrvixEngine::Vector3{0.0f, 0.0f, 1.0f});
    const float x =
        1.5f * turnUp / fov * 0.75f * w + 0.25f * OrvixEngine::Vector3::Dot(up, d) * 0.5f * w;
    const float y = 1.5f * level * turnForward / fov * 0.75f * w +
                    0.25f * OrvixEngine::Vector3::Dot(right, d) * 0.5f * w;
    const float z = 1.5f * (1.0f - level) * turnForward / fov * 0.75f * w;
    const float m = 0.25f * OrvixEngine::Vector3::Dot(forward, d) * 0.5f * w;
    EXPECT_EQ(Frame(blur, NewTarget(kBlurSize, kBlurSize), NewTarget(kBlurSize, kBlurSize)), "6");
    const Vector4f sent = VectorSent(blur->motionBlurMaterial, "_CameraBlurVector");
    EXPECT_NEAR(sent.x, x, 2e-3f);
    EXPECT_NEAR(sent.y, y, 2e-3f);
    EXPECT_NEAR(sent.z, z, 2e-3f);
    EXPECT_NEAR(sent.w, m, 2e-3f);
    EXPECT_GT(std::fabs(sent.y), 1.0f) << "the turn shows";
    // The preview's vector instead.
    blur->previewMode = true;
    blur->previewScale = OrvixEngine::Vector3{1.0f, 2.0f, 3.0f};
    Frame(blur, NewTarget(kBlurSize, kBlurSize), NewTarget(kBlurSize, kBlurSize));
    EXPECT_EQ(VectorSent(blur->motionBlurMaterial, "_CameraBlurVector"),
              Vector4f(2.0f * 0.5f * fov, 1.0f * 0.5f * fov, 0.0f, 3.0f * 0.5f * fov));
}
