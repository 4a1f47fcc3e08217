// The beam of the sniper, rail-gun and plasma-beam kinds: a line renderer
// along the object's forward axis, ray-cast once at hand-out or every frame,
// stretched to the hit or its maximum, with flares at both ends, a tiled,
// scrolled or frame-animated texture; it pushes what it hits and asks the
// effect controller for the one-shot kinds' impacts. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Scripts/Game/WeaponKit/WeaponKind.h"
#include "Scripts/OrvixEngine/LayerMask.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Physics.h"

#include <cstdint>

namespace OrvixEngine
{
struct LineRenderer;
struct Texture;
struct Transform;
} // namespace OrvixEngine

namespace Kelvandor::WeaponKit
{
struct LaserBeamEffect : OrvixEngine::MonoBehaviour
{
    OrvixEngine::LayerMask hitLayers;
    WeaponKind weaponKind;
    bool castOnce;
    ScriptArray<OrvixEngine::Texture*>* frameTextures;
    float frameInterval;
    float tilesPer10Units;
    float maxBeamLength;
    bool scrollTexture;
    float scrollSpeed;
    OrvixEngine::Transform* endFlare;
    OrvixEngine::Transform* startFlare;
    OrvixEngine::LineRenderer* beamLine;
    OrvixEngine::RaycastHit rayHit;
    std::int32_t nextFrame;
    std::int32_t frameTimerId;
    float beamLength;
    float scrollOffset;

    void Awake();
    void OnPoolSpawned();
    void OnPoolDespawned();
    void Update();
    void CastBeam();
    // The frame timer's callback.
    void NextFrameStep();

private:
    void StartFrames();
};
} // namespace Kelvandor::WeaponKit
