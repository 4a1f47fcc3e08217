/*
 * Hands out shader constants from a ring of buffers, one block per draw. A block is built by
 * BeginBlock, one ReserveStage per stage and AlignBlock; only then are the stage addresses final,
 * since AlignBlock may change buffers. BindStage binds the block at its offset, and Commit carries
 * its values on to the next one. m_Used is where the current block starts, and the stage offsets
 * are relative to it.
 */
#include "Runtime/GfxDevice/Metal/ConstantBufferRing.h"

#include "Runtime/GfxDevice/Metal/GfxDeviceMetal.h"

#include <cstdio>
#include <cstring>

void ConstantBufferRing::NextBuffer(bool frameStart)
{
    m_Current = (m_Current + 1) % kBufferCount;
    const std::int32_t frame = static_cast<std::int32_t>(GetMetalFrameCounter());
    std::shared_ptr<mtl::Buffer>& buffer = m_Buffers[m_Current];
    // A frame number above the last completed one means the GPU may still read this buffer, so it
    // is replaced rather than overwritten.
    if (buffer == nullptr || m_FrameUsed[m_Current] > GetMetalLastCompletedFrame())
    {
        // The GPU keeps its own reference to a buffer it still reads.
        buffer = m_Device != nullptr ? m_Device->newBufferWithLength(kBufferSize, 0) : nullptr;
        if (buffer != nullptr)
        {
            char label[32];
            std::snprintf(label, sizeof(label), "ConstBuffer_%i", frame);
            buffer->setLabel(label);
        }
    }
    m_FrameUsed[m_Current] = frame;
    m_Contents = buffer != nullptr ? static_cast<std::uint8_t*>(buffer->contents()) : nullptr;
    m_Used = 0;
    // In mid-frame the layout is kept, because AlignBlock and Commit go on with the same block at
    // offset 0 of the new buffer.
    if (frameStart)
    {
        std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
        m_BlockSize = 0;
    }
}

void ConstantBufferRing::BeginBlock()
{
    m_Used += m_BlockSize;
    m_BlockSize = 0;
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
}

void ConstantBufferRing::ReserveStage(int stage, std::int32_t size)
{
    if (stage < 0 || stage >= kStageCount || size < 0)
        return;
    // Sizes of 80 and then 48 give offsets 0 and 80 and a block of 128 bytes.
    m_StageOffsets[stage] = m_BlockSize;
    m_BlockSize += size;
}

void ConstantBufferRing::AlignBlock()
{
    // Rounding up turns 100 into 163 / 64 * 64 = 128.
    m_BlockSize = (m_BlockSize + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
    if (m_Used + m_BlockSize > kBufferSize)
        NextBuffer(false);
}

void ConstantBufferRing::BindStage(int stage, mtl::RenderCommandEncoder& encoder) const
{
    const std::shared_ptr<mtl::Buffer>& buffer = m_Buffers[m_Current];
    if (buffer == nullptr || stage < 0 || stage >= kStageCount)
        return;
    const std::size_t offset = static_cast<std::size_t>(m_Used + m_StageOffsets[stage]);
    if (stage == 1)
        encoder.setVertexBuffer(buffer, offset, 0);
    else
        encoder.setFragmentBuffer(buffer, offset, 0);
}

void ConstantBufferRing::Commit()
{
    if (m_BlockSize < 1 || m_Contents == nullptr)
        return;
    // The buffer stays alive through the copy even when the ring moves on.
    const std::shared_ptr<mtl::Buffer> previous = m_Buffers[m_Current];
    const std::uint8_t* block = m_Contents + m_Used;
    m_Used += m_BlockSize;
    // With m_Used at 524160 and a block of 128, the advance reaches 524288, so the copy goes to
    // the start of the next buffer.
    if (m_Used + m_BlockSize > kBufferSize)
        NextBuffer(false);
    if (m_Contents != nullptr)
        std::memmove(m_Contents + m_Used, block, static_cast<std::size_t>(m_BlockSize));
}

void ConstantBufferRing::Reset()
{
    for (int i = 0; i < kBufferCount; ++i)
    {
        m_Buffers[i].reset();
        // -1 marks a slot as not used by any frame.
        m_FrameUsed[i] = -1;
    }
    m_Contents = nullptr;
    m_Used = m_BlockSize = 0;
    m_Current = 0;
    std::memset(m_StageOffsets, 0, sizeof(m_StageOffsets));
}
