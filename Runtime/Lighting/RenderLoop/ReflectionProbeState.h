// The reflection cubemaps a pass binds for its objects: the pair's textures
// and box vectors go to the device's built-ins and, pending, to the next draw
// of the pass's batcher. Main thread.
#pragma once

class DrawCallBatcher;
struct ReflectionProbeBlendPair;

struct ReflectionProbeState
{
    void* ownerData = nullptr;
    DrawCallBatcher* batcher = nullptr;
};

// Flushes the batcher's queued draws first: they were set up with the old pair.
void SetReflectionProbePair(DrawCallBatcher& batcher, const ReflectionProbeBlendPair& pair);
// Binds the reflection-probe manager's default pair (nothing while there is
// no manager) and remembers the batcher and owner data.
void InitReflectionProbeState(ReflectionProbeState& state, DrawCallBatcher& batcher, void* ownerData);
