// The world the render-texture tests run in: object registry and classes,
// the recording device with settable render-texture capabilities, a colour
// space the test chooses, a log capture, and a small fake of the camera
// services (a current camera with a viewport, and the surfaces cameras were
// asked to drop).
#pragma once

#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/Internal/ObjectRegistryInternal.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/Textures/RenderTexture/RenderTexture.h"
#include "Runtime/Textures/RenderTexture/RenderTextureServices.h"
#include "tests/Runtime/Base/Containers/LogCapture.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// Stands in for the camera side of render textures. A test sets the fields to choose what the
// services answer and reads releasedSurfaces to see what they were asked.
struct FakeCameras
{
    bool hasCamera = false;
    bool rendering = false;
    GfxRectInt viewport;
    // Kept in call order, so a test can check the sequence as well as the surfaces.
    std::vector<RenderSurfaceBase*> releasedSurfaces;

    // The service lambdas capture nothing and reach the installed instance through this pointer.
    static inline FakeCameras* s_Current = nullptr;

    void Install()
    {
        s_Current = this;
        RenderTextureCameraServices services;
        services.getCurrentCameraViewport = [](GfxRectInt& rect, bool& isRendering) {
            // Without a camera the answer is false and both output arguments stay untouched.
            if (!s_Current->hasCamera)
                return false;
            rect = s_Current->viewport;
            isRendering = s_Current->rendering;
            return true;
        };
        services.releaseCamerasUsingSurface = [](RenderSurfaceBase* surface) {
            s_Current->releasedSurfaces.push_back(surface);
        };
        SetRenderTextureCameraServices(services);
    }
    static void Uninstall()
    {
        // The services are replaced before the pointer is cleared, so no installed lambda can run
        // with a null s_Current. It also works when Install was never called.
        SetRenderTextureCameraServices(RenderTextureCameraServices());
        s_Current = nullptr;
    }
};

// Fixture whose textures come from Make and are destroyed in TearDown, so a test need not clean
// up, even after a failed assertion.
class RenderTextureTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RunStartupCallbacks();
        DestroyObjectRegistry();
        CreateObjectRegistry();
        RegisterEngineClasses();
        InitializeAllClasses();
        PostInitializeAllClasses();
        SetGfxDevice(&m_Device);
        SetRealGfxDevice(&m_Device);
        RecordingGfxDevice::SetRenderTextureCaps(RenderTextureTestCaps());
        // The static outlives a test, so a value of 1 set by the previous one is undone here.
        s_ColorSpace = 0;
        ShaderTextureServices services;
        services.getActiveColorSpace = [] { return s_ColorSpace; };
        SetShaderTextureServices(services);
        if (m_UseFakeCameras)
            m_Cameras.Install();
    }
    void TearDown() override
    {
        // Textures are destroyed while the device, the camera services and the registry are still
        // in place, since releasing surfaces uses them.
        for (RenderTexture* texture : m_Textures)
            DestroyObjectNow(texture);
        FakeCameras::Uninstall();
        SetShaderTextureServices(ShaderTextureServices());
        CleanupAllClasses();
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
        DestroyObjectRegistry();
        ResetDeviceCaps();
    }

    // Call it before Create: a texture reads the capabilities when its surfaces are made.
    static void SetCaps(const RenderTextureTestCaps& caps)
    {
        RecordingGfxDevice::SetRenderTextureCaps(caps);
    }

    // Only describes the texture; no surface exists until the test calls Create or something that
    // creates on demand.
    RenderTexture* Make(int width, int height, RenderTextureFormat format = kRTFormatColor8888,
                        DepthBufferFormat depth = kDepthFormat24)
    {
        RenderTexture* texture = NewRenderTextureObject(kMemTexture, kAfterLoadCreatedAtRuntime);
        m_Textures.push_back(texture);
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetColorFormat(format);
        texture->SetDepthFormat(depth);
        return texture;
    }
    // For a test that destroys a texture itself, so TearDown does not destroy it twice. The
    // texture must still be in the list.
    void Forget(RenderTexture* texture)
    {
        m_Textures.erase(std::find(m_Textures.begin(), m_Textures.end(), texture));
    }
    // An unknown surface fails the test but yields an empty record, so the checks that follow
    // don't read through null.
    const RecordedSurface& Recorded(const RenderSurfaceBase* surface)
    {
        const RecordedSurface* found = m_Device.FindSurface(surface);
        EXPECT_NE(found, nullptr);
        static const RecordedSurface kNone{};
        return found != nullptr ? *found : kNone;
    }
    // Matches a whole message, not a part of one.
    static bool Contains(const std::vector<std::string>& messages, const std::string& text)
    {
        return std::find(messages.begin(), messages.end(), text) != messages.end();
    }

    // Static because the colour space service is a lambda without captures.
    static inline int s_ColorSpace = 0;
    RecordingGfxDevice m_Device;
    FakeCameras m_Cameras;
    // Tests of the real cameras' services clear it before SetUp.
    bool m_UseFakeCameras = true;
    std::vector<RenderTexture*> m_Textures;
};
