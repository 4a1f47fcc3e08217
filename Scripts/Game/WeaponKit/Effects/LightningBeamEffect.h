// The lightning gun's beam: a line renderer ray-cast forward every frame,
// stretched to the hit or its maximum, optionally broken into jittering
// points re-drawn on a timer; its texture frames loop or are picked at
// random; every hit body gets one small push. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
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
struct LightningBeamEffect : OrvixEngine::MonoBehaviour
{
    OrvixEngine::LayerMask hitLayers;
    ScriptArray<OrvixEngine::Texture*>* frameTextures;
    float frameInterval;
    bool randomFrames;
    std::int32_t pointsPer10Units;
    float maxBeamLength;
    float tilesPer10Units;
    bool scrollTexture;
    float scrollSpeed;
    bool jitterLine;
    float jitter;
    float jitterInterval;
    OrvixEngine::Transform* endFlare;
    OrvixEngine::Transform* startFlare;
    OrvixEngine::LineRenderer* beamLine;
    OrvixEngine::RaycastHit rayHit;
    std::int32_t nextFrame;
    std::int32_t frameTimerId;
    std::int32_t jitterTimerId;
    float beamLength;
    float scrollOffset;

    void Awake();
    void OnPoolSpawned();
    void OnPoolDespawned();
    void Update();
    void CastBeam();
    // The re-draw timer's callback: the points from the last cast's length.
    void RedrawLine();
    // The frame timer's callback.
    void NextFrameStep();
};
} // namespace Kelvandor::WeaponKit
