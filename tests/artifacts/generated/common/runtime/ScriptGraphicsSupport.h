// Shared by the graphics scripting API tests: a device that keeps the
// matrices and records what the GL, Graphics and ComputeBuffer bodies ask of
// it (immediate primitives, clears with their depth, compute buffers with
// the thread that destroyed them, random-write targets), installed as the
// main and real device for one test.
#pragma once

#include "Runtime/Base/Sync/ThreadId.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "tests/Support/MatrixGfxDevice.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class ScriptGraphicsDevice : public MatrixGfxDevice
{
public:
    struct ImmediateBeginCall
    {
        GfxPrimitiveType topology;
        const ChannelAssigns* channels;
    };
    struct ClearCall
    {
        int flags;
        ColorRGBAf color;
        float depth;
    };

    std::vector<ImmediateBeginCall> immediateBegins;
    int immediateVertices = 0;
    int immediateEnds = 0;
    std::vector<ClearCall> clearCalls;
    // "create <id> <count>x<stride> type <t>", "data <id> <bytes>", "destroy <id>",
    // "count <src>-><dst>@<offset>", "uav <index> <id>", "uav clear".
    std::vector<std::string> computeCalls;
    std::vector<ThreadId> destroyThreads;

    void ImmediateBegin(GfxPrimitiveType topology, const ChannelAssigns* channels) override
    {
        immediateBegins.push_back({topology, channels});
    }
    void ImmediateVertex(float, float, float) override { ++immediateVertices; }
    void ImmediateEnd() override { ++immediateEnds; }
    void Clear(int flags, const ColorRGBAf& color, float depth, int) override
    {
        clearCalls.push_back({flags, color, depth});
    }
    void CreateComputeBuffer(ComputeBufferID buffer, std::size_t count, std::size_t stride,
                             std::uint32_t flags) override
    {
        Record("create " + std::to_string(buffer) + " " + std::to_string(count) + "x" + std::to_string(stride) +
               " type " + std::to_string(flags));
    }
    void DestroyComputeBuffer(ComputeBufferID buffer) override
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        computeCalls.push_back("destroy " + std::to_string(buffer));
        destroyThreads.push_back(GetCurrentThreadID());
    }
    void SetComputeBufferData(ComputeBufferID buffer, const void*, std::size_t sizeBytes) override
    {
        Record("data " + std::to_string(buffer) + " " + std::to_string(sizeBytes));
    }
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination,
                                std::uint32_t destinationOffset) override
    {
        Record("count " + std::to_string(source) + "->" + std::to_string(destination) + "@" +
               std::to_string(destinationOffset));
    }
    void SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer) override
    {
        Record("uav " + std::to_string(index) + " " + std::to_string(buffer));
    }
    void ClearRandomWriteTargets() override { Record("uav clear"); }

    std::vector<std::string> ComputeCalls()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return computeCalls;
    }
    std::vector<ThreadId> DestroyThreads()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return destroyThreads;
    }

private:
    void Record(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        computeCalls.push_back(std::move(call));
    }
    std::mutex m_Mutex;
};

// Installs the device as the main and real device while it lives.
class InstalledScriptGraphicsDevice
{
public:
    InstalledScriptGraphicsDevice()
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
    }
    ~InstalledScriptGraphicsDevice()
    {
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }
    InstalledScriptGraphicsDevice(const InstalledScriptGraphicsDevice&) = delete;
    InstalledScriptGraphicsDevice& operator=(const InstalledScriptGraphicsDevice&) = delete;

    ScriptGraphicsDevice device;
};
