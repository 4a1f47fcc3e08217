// Small behaviours effect demos put on objects: spinners about their own or
// the world's axes, an orbiter around a target under one shared switch, and
// random start rotations and directions of travel. Main thread only.
#pragma once

#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace Kelvandor
{
struct SpaceSpinner : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Vector3 rotationSpeed;
    OrvixEngine::Space rotationSpace;

    void Ctor() { rotationSpace = OrvixEngine::Space::Self; }
    void Update();
};

struct LocalSpinner : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Vector3 rotationSpeed;

    void Ctor() { rotationSpeed = OrvixEngine::Vector3{0.0f, 40.0f, 0.0f}; }
    void Update();
};

struct WorldSpinner : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Vector3 rotationSpeed;

    void Ctor() {}
    void Update();
};

struct TargetOrbiter : OrvixEngine::MonoBehaviour
{
    // One switch for every orbiter; the demos' controls flip it.
    static inline bool orbitEnabled = true;

    float orbitSpeed;
    OrvixEngine::Transform* orbitCenter;

    void Ctor() { orbitSpeed = 30.0f; }
    void Update();
};

struct RandomStartRotation : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Vector3 minAngles;
    OrvixEngine::Vector3 maxAngles;

    void Ctor() { maxAngles = OrvixEngine::Vector3{0.0f, 360.0f, 0.0f}; }
    void Start();
};

struct RandomDirectionMover : OrvixEngine::MonoBehaviour
{
    float moveSpeed;
    OrvixEngine::Vector3 directionBias;
    OrvixEngine::Vector3 directionMask;
    bool useGravity;
    OrvixEngine::Vector3 travelDirection;

    void Ctor();
    void Start();
    void Update();
};

struct RandomTiltForwardMover : OrvixEngine::MonoBehaviour
{
    float moveSpeed;
    OrvixEngine::Vector3 tiltMask;
    OrvixEngine::Vector3 moveDirection;
    OrvixEngine::Vector3 tilt;

    void Ctor();
    void Start();
    void Update();
};
} // namespace Kelvandor
