// The world the camera render tests run in: the camera tests' world (engine
// classes in a fresh object registry, a screen, the camera registry, logged
// errors) with a recording device that also keeps its frame, matrices and
// clears, the temporary texture pool, the job scheduler (for culls) and the
// global shader state.
#pragma once

#include "tests/Runtime/Camera/Camera/CameraTestSupport.h"
#include "tests/Support/RecordingGfxDevice.h"

#include <vector>

class CameraRenderDevice : public RecordingGfxDevice
{
public:
    // BeginFrame fails to enter a frame (a lost surface).
    bool refuseFrames = false;
    int beginFrames = 0;
    int endFrames = 0;
    std::vector<int> clearFlags;
    Matrix4x4f view;
    Matrix4x4f projection;
    bool backfaceMode = false;

    void SetBackBuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth)
    {
        m_BackBufferColor = color;
        m_BackBufferDepth = depth;
    }
    void BeginFrame() override
    {
        ++beginFrames;
        if (!refuseFrames)
            RecordingGfxDevice::BeginFrame();
    }
    void EndFrame() override
    {
        ++endFrames;
        RecordingGfxDevice::EndFrame();
    }
    void Clear(int flags, const ColorRGBAf&, float, int) override { clearFlags.push_back(flags); }
    void SetViewMatrix(const Matrix4x4f& m) override { view = m; }
    void SetProjectionMatrix(const Matrix4x4f& m) override { projection = m; }
    const Matrix4x4f& GetViewMatrix() const override { return view; }
    const Matrix4x4f& GetProjectionMatrix() const override { return projection; }
    const Matrix4x4f& GetDeviceProjectionMatrix() const override { return projection; }
    void SetUserBackfaceMode(bool enable) override { backfaceMode = enable; }
};

class CameraRenderTest : public CameraTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // For fixtures with more world: runs once the cameras and the pool are
    // gone; the recording device must be the device again when it returns.
    virtual void ReleaseWorld() {}

    CameraRenderDevice m_RenderDevice;
};
