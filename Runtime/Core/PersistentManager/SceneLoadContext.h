// What a scene load hands back when the global manager table is refilled
// (FillGlobalManagerTableFromLoadedObjects): the objects it took from the
// load table for its awake step. The persistent manager registers them and
// integrates whatever else is still loaded; the scene load awakes its queue.
#pragma once

class AwakeQueue;

struct SceneLoadContext
{
    // Not owned; may be null.
    AwakeQueue* awakeQueue = nullptr;
};
