// The line and trail renderer tests' world: the mesh-component tests' world
// (engine classes, a memory-buffer device with the generic dynamic VBO that
// keeps every draw), the camera registry with a current camera at the origin
// looking down +z, and a time manager stepped a quarter second per frame
// with the delayed-call manager beside it.
#pragma once

#include "Runtime/Base/Sync/Clock.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Camera/Camera/CameraRegistry.h"
#include "Runtime/Camera/LineRenderer/LineRenderer.h"
#include "Runtime/Camera/LineRenderer/TrailRenderer.h"
#include "Runtime/Core/Objects/Managers/GlobalManagers.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Services/Time/DelayedCallManager.h"
#include "Runtime/Services/Time/TimeManager.h"
#include "tests/Runtime/Camera/MeshRenderer/MeshRendererTestWorld.h"

#include <cstring>
#include <vector>

// Monotonic time that never moves: the frame clock follows the capture rate.
class StripTestClock : public ClockSource
{
public:
    std::uint64_t MonotonicNanoseconds() override { return 5000ull * 1000000000ull; }
    std::int64_t RealTimeNanoseconds() override { return 0; }
};

class StripRendererWorld : public MeshRendererWorld
{
protected:
    void SetUp() override
    {
        MeshRendererWorld::SetUp();
        if (GetCameraRegistryPtr() == nullptr)
        {
            CreateCameraRegistry();
            m_MadeRegistry = true;
        }
        SetClockSource(&m_Clock);
        m_Time = MakeManager<TimeManager>(kManagerTimeManager);
        m_Time->Reset();
        m_Time->ResetTime(true);
        // Exactly 0.25 s of game time per frame.
        m_Time->SetCaptureFramerate(4);
        m_Calls = MakeManager<DelayedCallManager>(kManagerDelayedCallManager);
        Orvix::GameObject& cameraObject = MakeGameObject("Camera", {"Transform", "Camera"});
        m_Camera = &ComponentOf<Camera>(cameraObject);
        GetCameraRegistry().SetCurrentCamera(m_Camera);
    }
    void TearDown() override
    {
        if (CameraRegistry* cameras = GetCameraRegistryPtr())
            cameras->SetCurrentCamera(nullptr);
        SetGlobalManager(kManagerTimeManager, nullptr);
        SetGlobalManager(kManagerDelayedCallManager, nullptr);
        MeshRendererWorld::TearDown();
        SetClockSource(nullptr);
        if (m_MadeRegistry)
            DestroyCameraRegistry();
    }

    template <class T> T* MakeManager(int slot)
    {
        T* manager = static_cast<T*>(
            Object::CreateByClassID(T::kClassID, kInstanceIDNone, kMemManager, kCreateObjectDefault));
        SetGlobalManager(slot, manager);
        return manager;
    }

    // An active GameObject at the position with a Transform and the renderer.
    template <class T> T& MakeRenderer(const Vector3f& position = Vector3f(0.0f, 0.0f, 0.0f))
    {
        Orvix::GameObject& gameObject =
            MakeGameObject("Strip", {"Transform", T::kClassID == LineRenderer::kClassID ? "LineRenderer"
                                                                                          : "TrailRenderer"});
        gameObject.GetTransform()->SetPosition(position);
        return ComponentOf<T>(gameObject);
    }

    // One frame: time, then the renderer update list as the player loop
    // works it off before rendering.
    void Frame()
    {
        m_Time->Update();
        RefreshDirtyRenderers();
    }

    // Every draw's vertices since the device was last reset.
    static std::vector<std::vector<StripVertex>> DrawnStrips()
    {
        std::vector<std::vector<StripVertex>> strips;
        for (const auto& draw : TestDevice().draws)
        {
            const std::vector<std::uint8_t>& bytes = MemoryBufferGfxDevice::Bytes(draw.streams.at(0));
            const DrawBuffersRange& range = draw.ranges.at(0);
            std::vector<StripVertex> vertices(range.vertexCount);
            std::memcpy(vertices.data(), bytes.data() + std::size_t(range.firstVertex) * sizeof(StripVertex),
                        vertices.size() * sizeof(StripVertex));
            strips.push_back(vertices);
        }
        return strips;
    }

    // Channels as an unlit vertex-colour pass binds them.
    static ChannelAssigns StripChannels()
    {
        ChannelAssigns channels;
        channels.Bind(kShaderChannelVertex, 0);
        channels.Bind(kShaderChannelColor, 1);
        return channels;
    }

    StripTestClock m_Clock;
    TimeManager* m_Time = nullptr;
    DelayedCallManager* m_Calls = nullptr;
    Camera* m_Camera = nullptr;
    bool m_MadeRegistry = false;
};
