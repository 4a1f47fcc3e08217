// The ring of framework buffers the device's programs take their constants
// from: one 64-byte-aligned block per draw, four 512 KiB buffers, a buffer
// reused only once the GPU completed the frame that last took it.
#pragma once

#include "Platform/Metal/Metal.h"

#include <cstdint>
#include <memory>

class ConstantBufferRing
{
public:
    static constexpr int kBufferCount = 4;
    static constexpr std::int32_t kBufferSize = 524288;
    static constexpr std::int32_t kBlockAlignment = 64;
    static constexpr int kStageCount = 6;

    // The framework device new buffers come from.
    void SetDevice(std::shared_ptr<mtl::Device> device) { m_Device = std::move(device); }
    // The next buffer of the ring: reused when the GPU completed its frame,
    // otherwise a new one ("ConstBuffer_<frame>"). At a frame start the
    // block under assembly is dropped too.
    void NextBuffer(bool frameStart);
    void BeginBlock();
    void ReserveStage(int stage, std::int32_t size);
    // Rounds the block up to 64 bytes and moves to the next buffer when it
    // does not fit into this one.
    void AlignBlock();
    // Vertex stage: vertex buffer 0; the others: fragment buffer 0.
    void BindStage(int stage, mtl::RenderCommandEncoder& encoder) const;
    // Moves past the block and copies it forward, so the next draw starts
    // from the same values.
    void Commit();
    // Releases every buffer.
    void Reset();

    // Where a stage's constants of the current block start (null without a
    // buffer).
    std::uint8_t* StageData(int stage) const
    {
        return m_Contents != nullptr ? m_Contents + m_Used + m_StageOffsets[stage] : nullptr;
    }
    std::int32_t GetUsed() const { return m_Used; }
    std::int32_t GetBlockSize() const { return m_BlockSize; }
    std::int32_t GetStageOffset(int stage) const { return m_StageOffsets[stage]; }
    int GetCurrent() const { return m_Current; }
    const std::shared_ptr<mtl::Buffer>& GetBuffer(int index) const { return m_Buffers[index]; }

private:
    std::shared_ptr<mtl::Device> m_Device;
    std::int32_t m_Used = 0;
    std::int32_t m_StageOffsets[kStageCount] = {};
    std::int32_t m_BlockSize = 0;
    std::shared_ptr<mtl::Buffer> m_Buffers[kBufferCount];
    std::uint8_t* m_Contents = nullptr;
    int m_Current = 0;
    std::int32_t m_FrameUsed[kBufferCount] = {-1, -1, -1, -1};
};
