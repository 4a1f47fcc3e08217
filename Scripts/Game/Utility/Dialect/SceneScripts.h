// Two small scene scripts: a billboard that faces a camera, once at start-up
// or every frame, and a spawner that drops a prefab where a primary click's
// ray hits the scene and removes it 12 s later. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"

namespace OrvixEngine
{
struct Camera;
}

namespace Kelvandor::Dialect
{
struct CameraFacer : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Camera* viewCamera;
    bool aimOnceAtStart;

    void Ctor() {}
    ORVIX_VIRTUAL(Start) void Start_Impl();
    ORVIX_VIRTUAL(Update) void Update_Impl();
    ORVIX_VIRTUAL(AimAtCamera) void AimAtCamera_Impl();
};

struct ClickSpawner : OrvixEngine::MonoBehaviour
{
    static constexpr float kRayLength = 200.0f;
    static constexpr float kLifetimeSeconds = 12.0f;

    OrvixEngine::Object* spawnPrefab;

    void Ctor() {}
    ORVIX_VIRTUAL(Update) void Update_Impl();
};
} // namespace Kelvandor::Dialect
