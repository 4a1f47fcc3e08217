// Wind for trees: a manager that once a frame sums the scene's wind sources,
// gives each tree wind a target direction and strength, and advances each
// wind (direction and strength transitions, random gusts, ten oscillators)
// into the vectors tree shaders read as "_ST_Wind*".
//
// No tree renderer here creates winds and nothing adds wind sources, so the
// module's per-frame hook runs over empty lists; tests drive winds directly.
// Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"

#include <cstdint>

constexpr int kWindCurveSamples = 10;
constexpr int kWindOscillators = 10;

// The curves a tree's wind block holds, each indexed by wind strength.
enum TreeWindCurve
{
    kWindCurveGlobalHeight,
    kWindCurveGlobalDistance,
    kWindCurveBranchDistance,
    kWindCurveBranchTwitch,
    kWindCurveBranchWhip,
    kWindCurveBranchTurbulence,
    kWindCurveLeafRipple,
    kWindCurveLeafTumble,
    kWindCurveLeafTwitch,
    kWindCurveFrondRipple,
    kWindCurveCount
};

// The tree's wind settings (read only).
struct TreeWindParameters
{
    bool enabled = true;
    bool gusting = true;
    float directionChangeDuration = 1.0f;
    float strengthChangeDuration = 1.0f;
    float gustFrequency = 0.0f;
    float gustStrengthMin = 0.0f, gustStrengthMax = 0.0f;
    float gustDurationMin = 0.0f, gustDurationMax = 0.0f;
    float gustRiseScalar = 1.0f, gustFallScalar = 1.0f;
    float globalMovement = 0.0f; // how fast the two global offsets grow
    float branchWhipScale = 1.0f, leafTwitchScale = 1.0f;
    Vector3f anchorOffset;
    float anchorDistance = 0.0f;
    float curves[kWindCurveCount][kWindCurveSamples] = {};
    float oscillatorFrequency[kWindOscillators][kWindCurveSamples] = {};
};

// The outputs, one vector per "_ST_Wind*" name in TreeWind::kOutputNames order.
enum TreeWindOutput
{
    kWindVector,
    kWindGlobal,
    kWindBranch,
    kWindBranchTwitch,
    kWindBranchWhip,
    kWindBranchAnchor,
    kWindBranchAdherences,
    kWindTurbulences,
    kWindLeaf1Ripple,
    kWindLeaf1Tumble,
    kWindLeaf1Twitch,
    kWindLeaf2Ripple,
    kWindLeaf2Tumble,
    kWindLeaf2Twitch,
    kWindFrondRipple,
    kWindAnimation,
    kWindOutputCount
};

// A float in 0..1 for gusts; seedable so tests can replay a gust.
class WindRandom
{
public:
    explicit WindRandom(std::uint32_t seed = 0x9E3779B9u) : m_State(seed != 0 ? seed : 1u) {}
    float Next();

private:
    std::uint32_t m_State;
};

// One tree's wind (fits a "SpeedTreeLocalWind" pool record of 1904 bytes).
struct TreeWind
{
    static constexpr float kCurveEpsilon = 1.1920929e-7f;

    const TreeWindParameters* parameters = nullptr;
    float windScale = 1.0f;
    float anchorBiasY = 0.0f;

    Vector3f direction{1.0f, 0.0f, 0.0f};
    float strength = 0.0f;
    // Direction transition: previous, midpoint, target, start and end time.
    Vector3f previousDirection{1.0f, 0.0f, 0.0f};
    Vector3f midDirection{1.0f, 0.0f, 0.0f};
    Vector3f targetDirection{1.0f, 0.0f, 0.0f};
    float directionStart = 0.0f, directionEnd = 0.0f;
    // Strength transition.
    float strengthStart = 0.0f, strengthEnd = 0.0f;
    float strengthFrom = 0.0f, strengthTarget = 0.0f;
    // Gust: the value and its rise, hold and fall.
    float gust = 0.0f;
    float gustFrom = 0.0f, gustTarget = 0.0f;
    float gustStart = 0.0f, gustRiseEnd = 0.0f, gustHoldEnd = 0.0f, gustFallEnd = 0.0f;
    float oscillators[kWindOscillators] = {};
    float oscillatorSteps[kWindOscillators] = {};
    float globalOffset[2] = {};
    float lastTime = 0.0f;
    bool advanced = false;
    Vector4f outputs[kWindOutputCount];

    void SetTarget(const Vector3f& direction, float strength);
    void Advance(float time, WindRandom& random);
    // Linear between samples i and i + 1 at 9w (sample 9 past the end, 0 before).
    static float SampleCurve(const float (&curve)[kWindCurveSamples], float w);
    static float Logistic(float u);

    static const char* const kOutputNames[kWindOutputCount];

private:
    void SetRestOutputs();
    void AdvanceGust(float time, float dt, WindRandom& random);
    void FillOutputs(float w);
};
static_assert(sizeof(TreeWind) <= 1904, "a tree wind fits its pool record");

class TreeWindManager
{
public:
    struct SharedWind
    {
        TreeWind* wind = nullptr;
        bool advance = false;
    };
    struct LocalWind
    {
        TreeWind* wind = nullptr;
        AABB bounds;
        bool advance = false;
    };

    explicit TreeWindManager(std::uint32_t seed = 0x9E3779B9u);

    void Update(float time);
    // The wind of the sources of a mode (0 directional, 1 spherical) that
    // reach the box.
    static Vector3f SumWindSources(int mode, const AABB& bounds);

    dynamic_array<SharedWind>& GetSharedWinds() { return m_Shared; }
    dynamic_array<LocalWind>& GetLocalWinds() { return m_Local; }

private:
    void Feed(TreeWind& wind, const Vector3f& sum, float time);

    dynamic_array<SharedWind> m_Shared;
    dynamic_array<LocalWind> m_Local;
    Vector3f m_GlobalWind;
    float m_GlobalWindTime = -1.0f;
    float m_LastUpdate = 0.0f;
    WindRandom m_Random;
};

// The module: pool and manager while it is initialised (null otherwise).
TreeWindManager* GetTreeWindManager();
class MemoryPool;
MemoryPool* GetTreeWindPool();
void RegisterTreeWindModule();
