// The command buffers a camera (23 events) or a light (4 events) runs at
// each of its events: one list per event, allocated as one block with the
// count in front. Each entry holds a reference to its buffer. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

class RenderingCommandBuffer;

enum : int
{
    kCameraRenderEventCount = 23,
    kLightRenderEventCount = 4,
};

class RenderEventLists
{
public:
    int GetEventCount() const { return m_Count; }
    // Null for an event outside 0..count-1.
    const dynamic_array<RenderingCommandBuffer*>* GetList(int event) const;

    // Appends the buffer to the event's list, taking a reference; false for
    // a null buffer or an event out of range.
    bool Add(int event, RenderingCommandBuffer* buffer);
    // Removes every entry of the buffer from the event's list, dropping
    // their references.
    void Remove(int event, RenderingCommandBuffer* buffer);

private:
    friend RenderEventLists* CreateRenderEventLists(int count);
    friend void DestroyRenderEventLists(RenderEventLists* lists);
    friend void ReleaseRenderEventBuffers(RenderEventLists& lists);
    RenderEventLists() = default;

    dynamic_array<RenderingCommandBuffer*>* Lists();
    const dynamic_array<RenderingCommandBuffer*>* Lists() const;

    int m_Count = 0;
};

// count lists (cameras kCameraRenderEventCount, lights
// kLightRenderEventCount); null for a count below 1.
RenderEventLists* CreateRenderEventLists(int count);
// Releases every buffer reference and frees the block; null does nothing.
void DestroyRenderEventLists(RenderEventLists* lists);
// Releases every buffer reference of every event and empties the lists.
void ReleaseRenderEventBuffers(RenderEventLists& lists);
// Gives every temporary render texture of every buffer back to the
// temporary pool and empties the buffers' temporary lists.
void ReleaseCommandBufferTemporaries(RenderEventLists& lists);
