// Progress of a bulk load: the caller fills it, the persistent manager
// advances it for every position of the list it loads and runs the callbacks
// for every object it reads. On the loading thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"

#include <utility>

class Object;

typedef void (*LoadProgressCallback)(Object& object, void* userData);

struct LoadProgress
{
    // Receives done * maxProgress / total (1 for an empty total); may be null.
    float* progress = nullptr;
    // Reached when every expected object was handled (0.9 for load operations).
    float maxProgress = 0.9f;
    float total = 0.0f;
    float done = 0.0f;
    dynamic_array<std::pair<LoadProgressCallback, void*>> callbacks{kMemSerialization};

    // One more position handled (never beyond total).
    void Step()
    {
        done = done + 1.0f < total ? done + 1.0f : total;
        if (progress != nullptr)
            *progress = total == 0.0f ? 1.0f : done * maxProgress / total;
    }
    void RunCallbacks(Object& object) const
    {
        for (const std::pair<LoadProgressCallback, void*>& callback : callbacks)
            callback.first(object, callback.second);
    }
};
