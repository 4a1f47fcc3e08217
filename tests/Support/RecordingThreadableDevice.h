// The counting device as a threadable back end, for tests of the threaded
// client: it records the frame and ownership calls it receives and on which
// thread. Register it as the creator of renderer 11 with
// InstallRecordingThreadableDevice; the last one made is Last().
#pragma once

#include "tests/Support/CountingGfxDevice.h"

#include <atomic>
#include <thread>
#include <vector>

class RecordingThreadableDevice : public CountingDeviceOf<GfxThreadableDevice>
{
public:
    RecordingThreadableDevice() { m_Renderer = kGfxRendererOpenGLES3x; }
    ~RecordingThreadableDevice() override
    {
        if (s_Last == this)
            s_Last = nullptr;
    }

    int beginFrameCount = 0;
    int regionPresentCount = 0;
    int acquireCount = 0;
    int releaseCount = 0;
    int clearCount = 0;
    std::vector<bool> renderThreadActive;
    // The thread that made the last frame or ownership call.
    std::thread::id lastCallThread;

    void BeginFrame() override
    {
        CountingDeviceOf::BeginFrame();
        ++beginFrameCount;
        lastCallThread = std::this_thread::get_id();
    }
    void PresentToScreen() override
    {
        CountingDeviceOf::PresentToScreen();
        lastCallThread = std::this_thread::get_id();
    }
    void PresentFrame(const void* region) override
    {
        if (region == nullptr)
        {
            PresentToScreen();
            return;
        }
        ++regionPresentCount;
        lastCallThread = std::this_thread::get_id();
    }
    void AcquireThreadOwnership() override
    {
        ++acquireCount;
        lastCallThread = std::this_thread::get_id();
    }
    void ReleaseThreadOwnership() override
    {
        ++releaseCount;
        lastCallThread = std::this_thread::get_id();
    }
    void SetRenderThreadActive(bool active) override { renderThreadActive.push_back(active); }
    void Clear(int, const ColorRGBAf&, float, int) override { ++clearCount; }
    void SetShadersThreadable(GpuProgram* const*, const GpuProgramParameters* const*,
                              const std::uint8_t* const*) override
    {
    }
    bool Init(int) override { return true; }

    static RecordingThreadableDevice* Last() { return s_Last; }
    // When failNext is set the next creation answers null.
    static GfxDevice* Create(int)
    {
        if (s_FailNext.exchange(false))
            return nullptr;
        s_Last = new RecordingThreadableDevice();
        return s_Last;
    }
    static void FailNextCreation() { s_FailNext = true; }

private:
    static inline RecordingThreadableDevice* s_Last = nullptr;
    static inline std::atomic<bool> s_FailNext{false};
};

inline void InstallRecordingThreadableDevice()
{
    RegisterGfxDeviceCreator(kGfxRendererOpenGLES3x, RecordingThreadableDevice::Create);
}
