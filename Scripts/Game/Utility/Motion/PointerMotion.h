// Behaviours that turn input straight into motion: an object tilting toward
// the pointer or the registry's look axes around its rest orientation,
// constant drift and spin, an aimer facing what an eye looks at, and
// dragging rigid bodies with the pointer on a spring. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector2.h"
#include "Scripts/OrvixEngine/Vector3.h"

namespace OrvixEngine
{
struct Camera;
struct Component;
struct SpringJoint;
} // namespace OrvixEngine

namespace Kelvandor
{
// Turns its object within ±angleRange / 2 (x pitch, y yaw) of its rest
// rotation, smoothed.
struct PointerTiltRotator : OrvixEngine::MonoBehaviour
{
    OrvixEngine::Vector2 angleRange;
    float turnSpeed;
    float smoothTime;
    bool autoCentrePitch;
    bool autoCentreYaw;
    bool relativeInput;
    OrvixEngine::Vector3 goalAngles;
    OrvixEngine::Vector3 smoothedAngles;
    OrvixEngine::Vector3 smoothingVelocity;
    OrvixEngine::Quaternion restRotation;

    void Ctor();
    void Start() { StoreRestRotation(); }
    void Update() { Rotate(); }
    void StoreRestRotation();
    void Rotate();
};

struct VectorInSpace : System::Object
{
    OrvixEngine::Vector3 value;
    OrvixEngine::Space space;

    void Ctor() { space = OrvixEngine::Space::Self; }
};

// Moves and turns its object at constant rates per second.
struct ConstantDriftSpin : OrvixEngine::MonoBehaviour
{
    VectorInSpace* drift;
    VectorInSpace* spin;
    bool useRealTime;
    float previousRealTime;

    void Ctor() {}
    void Start() { MarkRealTime(); }
    void Update() { Step(); }
    void MarkRealTime();
    void Step();
};

// Turns one object to face the point a second object looks at; another
// behaviour embeds it.
struct GazePointAimer : System::Object
{
    static constexpr float kProbeDistance = 100.0f;

    OrvixEngine::Component* turned;
    OrvixEngine::Component* eye;
    OrvixEngine::Vector3 eyeOffset;
    OrvixEngine::Vector3 aimPoint;
    bool hasAimPoint;

    void Ctor(OrvixEngine::Component* turnedObject, OrvixEngine::Component* eyeObject,
              OrvixEngine::Vector3 offset);
    void SetTurned(OrvixEngine::Component* turnedObject) { turned = turnedObject; }
    void SetEye(OrvixEngine::Component* eyeObject) { eye = eyeObject; }
    // A miss keeps the last point stored.
    void ProbeAimPoint();
    void FaceAimPoint();
};

// A press on a dynamic body hangs it on a spring from an invisible kinematic
// anchor that follows the pointer at the grab distance while the button is
// held; the anchor is made on the first grab and kept.
struct PointerSpringDrag : OrvixEngine::MonoBehaviour
{
    static constexpr float kProbeDistance = 100.0f;
    static constexpr std::int32_t kProbeLayers = -5;
    static constexpr float kSpring = 50.0f;
    static constexpr float kDamper = 5.0f;
    static constexpr float kMaxDistance = 0.2f;
    static constexpr float kHeldDrag = 10.0f;
    static constexpr float kHeldAngularDrag = 5.0f;

    OrvixEngine::SpringJoint* grabJoint;

    void Ctor() {}
    void Update() { PollPress(); }
    void PollPress();
    System::Collections::IEnumerator* DragRoutine(float distance);
    OrvixEngine::Camera* PickCamera();
};

// The drag while the primary button is held.
struct PointerSpringDragRoutine : ScriptIterator
{
    PointerSpringDrag* owner;
    float distance;
    float savedDrag;
    float savedAngularDrag;
    OrvixEngine::Camera* camera;

    bool MoveNext_Impl();
};
} // namespace Kelvandor
