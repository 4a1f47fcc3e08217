// Shared by the camera rig tests: rigs built in code (rig, pivot, camera),
// and the engine answers the tests steer: the playing flag, the pointer lock
// and visibility the rigs set, and the primary button's release. Their
// bodies replace the engine's before any script reads them.
#pragma once

#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Quaternion.h"
#include "Scripts/OrvixEngine/Transform.h"
#include "Scripts/OrvixEngine/Vector3.h"
#include "tests/Scripts/Game/Support/GameTestSupport.h"

#include <cmath>
#include <cstdint>

namespace KelvandorTests
{
struct CameraBindingState
{
    bool playing = true;
    std::int32_t lockState = -1;
    std::int32_t visible = -1;
    bool primaryReleased = false;
};
CameraBindingState& CameraBindings();

struct RigParts
{
    OrvixEngine::GameObject* rig = nullptr;
    OrvixEngine::GameObject* pivot = nullptr;
    OrvixEngine::GameObject* camera = nullptr;
};

class CameraRigTest : public GameScriptTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // An inactive rig with a pivot and a camera child at the local position
    // (no camera component when withCamera is false); activate it once its
    // components are set up.
    RigParts MakeRig(OrvixEngine::Vector3 cameraLocal, bool withCamera = true);
    // An active object tagged "Player" at the position.
    OrvixEngine::GameObject* MakePlayer(const char* name, OrvixEngine::Vector3 position);
};

// Degrees between two unit rotations, from the chord between them (an arc
// cosine of their dot product loses 0.04 degrees to float rounding).
inline float AngleBetween(OrvixEngine::Quaternion a, OrvixEngine::Quaternion b)
{
    const double same =
        std::hypot(std::hypot(a.x - b.x, a.y - b.y), std::hypot(a.z - b.z, a.w - b.w));
    const double opposite =
        std::hypot(std::hypot(a.x + b.x, a.y + b.y), std::hypot(a.z + b.z, a.w + b.w));
    const double chord = same < opposite ? same : opposite;
    return static_cast<float>(4.0 * std::asin(chord > 2.0 ? 1.0 : chord * 0.5) * 57.29577951308232);
}
} // namespace KelvandorTests
