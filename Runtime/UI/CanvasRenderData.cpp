/*
 * Keeps the list of handles and the list of drawing requests that the batch jobs read. Register
 * appends one entry to each and stores both positions in the handle; Clear resets the handles and
 * empties the lists. Both wait for the jobs before they touch anything.
 */
#include "Runtime/UI/CanvasBatches.h"

CanvasRenderData::CanvasRenderData() : handles(kMemGfxDevice), instructions(kMemGfxDevice)
{
    canvasMatrix.SetIdentity();
}

CanvasRenderData::~CanvasRenderData()
{
    Clear();
    handles.clear_dealloc();
    instructions.clear_dealloc();
}

void CanvasRenderData::WaitForReaders()
{
    if (batchList != nullptr)
        batchList->WaitForJobs();
}

void CanvasRenderData::Register(CanvasDrawRequestHandle& handle)
{
    // Appending may move the instruction array, which running jobs could still be reading.
    WaitForReaders();
    if (handle.renderData != nullptr && handle.renderData != this)
    {
        // One list at a time: the entry in the other list no longer counts.
        dynamic_array<CanvasDrawRequestHandle*>& other = handle.renderData->handles;
        for (CanvasDrawRequestHandle*& entry : other)
        {
            // The slot is nulled, not erased, so the handleIndex of the other entries there stays
            // right.
            if (entry == &handle)
                entry = nullptr;
        }
    }
    handle.renderData = this;
    handle.instructionIndex = std::int32_t(instructions.size());
    handle.handleIndex = std::int32_t(handles.size());
    handle.depth = -1;
    CanvasDrawRequest& instruction = instructions.emplace_back();
    instruction.index = handle.instructionIndex;
    handles.push_back(&handle);
    dirty |= kCanvasBatchesDirty | kCanvasOrderDirty;
}

void CanvasRenderData::Clear()
{
    WaitForReaders();
    for (CanvasDrawRequestHandle* handle : handles)
    {
        // Skips slots nulled by a move to another list, and leaves alone a handle that now belongs
        // elsewhere.
        if (handle != nullptr && handle->renderData == this)
            *handle = CanvasDrawRequestHandle();
    }
    handles.clear();
    // Each instruction drops its mesh data reference as it goes.
    instructions.clear();
    vertexTotal = 0;
    indexTotal = 0;
}
