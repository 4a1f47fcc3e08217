// The behaviour on every beat-object prefab: set up by the spawner at each
// placement, paused and resumed with the race, given back to the pool when
// it is done. Main thread only.
#pragma once

#include "Scripts/Game/Screens/CachedTransformBehaviour.h"

namespace OrvixEngine
{
struct GameObject;
}

namespace Kelvandor
{
struct BeatEvent;

struct BeatObject : CachedTransformBehaviour
{
    static System::String* MarkerContainerName() { return ORVIX_STR("Markers"); }
    static System::String* MarkerName() { return ORVIX_STR("Marker"); }

    BeatEvent* beat;
    OrvixEngine::GameObject* effectsRoot;
    bool missReported;
    float despawnDistance;

    void Ctor();
    ORVIX_VIRTUAL(Activate) void Activate_Impl();
    ORVIX_VIRTUAL(Despawn) void Despawn_Impl();
    ORVIX_VIRTUAL(Resume) void Resume_Impl();
    ORVIX_VIRTUAL(Pause) void Pause_Impl();
    void SetMarkersVisible(bool visible);

private:
    void SetAnimatorSpeed(float speed);
};
} // namespace Kelvandor
