/*
 * Simulates wind on trees and turns it into the vectors that tree shaders read. On each update the
 * manager sums the wind sources and, through Feed, gives the winds marked for it a target and a
 * time step: SetTarget starts transitions, while Advance evaluates them, adds gusts, turns the
 * oscillators and fills the outputs. All these winds draw from the manager's one random generator,
 * so their order affects the numbers each gets. Module callbacks create and destroy the manager
 * and the pool, and a player loop hook drives the update.
 */
#include "Runtime/Camera/Trees/TreeWind.h"

#include "Runtime/Base/Containers/MemoryPool.h"
#include "Runtime/Base/Math/Geometry/Intersection.h"
#include "Runtime/Camera/Wind/WindSources.h"
#include "Runtime/Core/Callbacks/ModuleCallbacks.h"
#include "Runtime/Core/Callbacks/PlayerLoopHooks.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <new>

// The position counts: WindNames stores the ID of name i at outputs[i], so a reordered name would
// end up with another output's ID.
const char* const TreeWind::kOutputNames[kWindOutputCount] = {
    "_ST_WindVector",      "_ST_WindGlobal",          "_ST_WindBranch",       "_ST_WindBranchTwitch",
    "_ST_WindBranchWhip",  "_ST_WindBranchAnchor",    "_ST_WindBranchAdherences", "_ST_WindTurbulences",
    "_ST_WindLeaf1Ripple", "_ST_WindLeaf1Tumble",     "_ST_WindLeaf1Twitch",  "_ST_WindLeaf2Ripple",
    "_ST_WindLeaf2Tumble", "_ST_WindLeaf2Twitch",     "_ST_WindFrondRipple",  "_ST_WindAnimation"};

namespace
{
// The name table consists of constant addresses, so it is ready before this constructor runs
// during static initialisation.
struct WindNames
{
    std::int32_t outputs[kWindOutputCount];
    std::int32_t enabled = -1;
    WindNames()
    {
        for (int i = 0; i < kWindOutputCount; ++i)
        {
            outputs[i] = -1;
            Glintform::FastPropertyName::Init(&outputs[i], TreeWind::kOutputNames[i]);
        }
        Glintform::FastPropertyName::Init(&enabled, "_WindEnabled");
    }
};
WindNames s_WindNames;

constexpr int kLocalWindRecordSize = 1904;
MemoryPool* s_LocalWindPool = nullptr;
TreeWindManager* s_WindManager = nullptr;

// Does not clamp, so x has to lie in 0 to 1; Advance passes it through TransitionFraction first.
float Smoothstep(float x)
{
    return x * x * (3.0f - 2.0f * x);
}

float Clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

// The fraction of a transition at time t; 1 when it has no length.
float TransitionFraction(float t, float start, float end)
{
    return end == start ? 1.0f : Clamp01((t - start) / (end - start));
}

// Calm wind has no direction, and its zero vector stays zero instead of turning into NaN.
Vector3f WindNormalize(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 0.0f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

// Without a time manager the winds are updated at time 0.
void UpdateTreeWind()
{
    if (s_WindManager != nullptr)
    {
        const TimeManager* time = GetTimeManager();
        s_WindManager->Update(time != nullptr ? static_cast<float>(time->GetCurTime()) : 0.0f);
    }
}

void InitializeTreeWindModule()
{
    // The guard makes a repeated initialise harmless; without it the first pool and manager would
    // leak.
    if (s_WindManager != nullptr)
        return;
    s_LocalWindPool = new MemoryPool(true, "SpeedTreeLocalWind", kLocalWindRecordSize, kLocalWindRecordSize * 16,
                                     kMemDefault, 16);
    s_WindManager = new TreeWindManager();
    GetPlayerLoopHooks().slots[kWindUpdateHook] = &UpdateTreeWind;
}

void CleanupTreeWindModule()
{
    // Clears the slot only while it still holds this module's function, so a hook installed by
    // someone else survives.
    if (GetPlayerLoopHooks().slots[kWindUpdateHook] == &UpdateTreeWind)
        GetPlayerLoopHooks().slots[kWindUpdateHook] = nullptr;
    // Tears down in the reverse order of creation. The null pointers let a later initialise start
    // afresh.
    delete s_WindManager;
    delete s_LocalWindPool;
    s_WindManager = nullptr;
    s_LocalWindPool = nullptr;
}
} // namespace

// Answers from 0 up to, but not including, 1: the largest result is 16777215 / 16777216. The
// shifts turn a state of 0 into 0 again, so it has to start from another value.
float WindRandom::Next()
{
    // xorshift32; 24 bits make the float.
    m_State ^= m_State << 13;
    m_State ^= m_State >> 17;
    m_State ^= m_State << 5;
    return static_cast<float>(m_State >> 8) / 16777216.0f;
}

// The exponent comes to 12u - 6, giving about 0.0025 at u = 0, 0.5 in the middle and 0.9975 at u =
// 1. As the curve stops just short of its ends, AdvanceGust sets the exact level in the phase that
// follows.
float TreeWind::Logistic(float u)
{
    return 1.0f / (1.0f + std::exp(-(6.0f * u - 6.0f * (1.0f - u))));
}

// Spreads ten samples over 0 to 1 and interpolates between neighbours: w = 0.5 gives position 4.5,
// midway between samples 4 and 5. At w = 1 the index is 9, and without the first test curve[i + 1]
// would read past the end.
float TreeWind::SampleCurve(const float (&curve)[kWindCurveSamples], float w)
{
    const float position = 9.0f * w;
    const int i = static_cast<int>(position);
    if (i > 8)
        return curve[9];
    if (i < 0)
        return curve[0];
    const float fraction = position - static_cast<float>(i);
    return curve[i] + (curve[i + 1] - curve[i]) * fraction;
}

// A transition starts from the current value at lastTime, the moment of the last step, so a target
// that changes halfway causes no jump. An unchanged target leaves the running transition alone.
void TreeWind::SetTarget(const Vector3f& newDirection, float newStrength)
{
    if (!(newDirection == targetDirection))
    {
        const float duration = parameters != nullptr ? parameters->directionChangeDuration : 0.0f;
        previousDirection = direction;
        midDirection = WindNormalize(direction + newDirection);
        targetDirection = newDirection;
        // a runs from 0 for the same direction to 1 for the opposite one, and the turn takes
        // between half and all of the duration. At right angles a is 0.5, so a duration of 4 gives
        // 3.
        const float a = 1.0f - (Dot(direction, newDirection) + 1.0f) / 2.0f;
        directionStart = lastTime;
        directionEnd = lastTime + duration * a + 0.5f * duration * (1.0f - a);
    }
    if (newStrength != strengthTarget)
    {
        const float duration = parameters != nullptr ? parameters->strengthChangeDuration : 0.0f;
        // Scales the time in the same way by the size of the change: with a duration of 10, a
        // change of 0.2 takes 2 + 4 = 6.
        const float f = std::fabs(newStrength - strength);
        strengthFrom = strength;
        strengthTarget = newStrength;
        strengthStart = lastTime;
        strengthEnd = lastTime + duration * f + 0.5f * duration * (1.0f - f);
    }
}

void TreeWind::SetRestOutputs()
{
    for (Vector4f& output : outputs)
        output = Vector4f();
    // The neutral scales: a resting tree bends by nothing and is scaled by 1.
    outputs[kWindGlobal].w = 1.0f;
    outputs[kWindBranch].w = 1.0f;
    outputs[kWindBranchTwitch].w = 1.0f;
    outputs[kWindBranchWhip].w = 1.0f;
    outputs[kWindTurbulences].w = 1.0f;
    outputs[kWindFrondRipple].w = 1.0f;
}

// A gust rises, holds, falls and ends, with the phase chosen by comparing t with three end times.
// A new one may start during the hold or after the end, but not during a rise or fall.
void TreeWind::AdvanceGust(float t, float dt, WindRandom& random)
{
    const TreeWindParameters& p = *parameters;
    const bool past = t > gustFallEnd;
    const bool holding = t > gustRiseEnd && t < gustHoldEnd;
    // The random draw happens only in those two phases. With a dt of 0 both sides are 0 and no
    // gust starts; otherwise a frequency of 5 needs 1 minus the draw to be below 0.05.
    if ((past || holding) && (1.0f - random.Next()) * dt < p.gustFrequency * dt * 0.01f)
    {
        const float blend = random.Next();
        // The cap leaves room for the steady wind: at strength 0.8 a gust aims for 0.2 at most.
        const float target = std::min(p.gustStrengthMin + (p.gustStrengthMax - p.gustStrengthMin) * blend,
                                      1.0f - strength);
        const float base = p.gustRiseScalar * std::fabs(target - gust);
        const float rise = base * (1.0f + random.Next());
        const float hold = p.gustDurationMin + (p.gustDurationMax - p.gustDurationMin) * random.Next();
        const float fall = p.gustFallScalar * (p.gustDurationMin + (p.gustDurationMax - p.gustDurationMin) *
                                                                      random.Next());
        gustFrom = gust;
        gustTarget = target;
        gustStart = t;
        gustRiseEnd = t + rise;
        gustHoldEnd = gustRiseEnd + hold;
        gustFallEnd = gustHoldEnd + fall;
    }
    if (t < gustRiseEnd)
    {
        const float u = TransitionFraction(t, gustStart, gustRiseEnd);
        gust = gustFrom + (gustTarget - gustFrom) * Logistic(u);
    }
    else if (t < gustHoldEnd)
    {
        gust = gustTarget;
    }
    else if (t < gustFallEnd)
    {
        const float v = TransitionFraction(t, gustHoldEnd, gustFallEnd);
        // Averages a straight fall and the logistic one: halfway through, half of the target is
        // left, and at the end about 0.001 of it, which the last phase sets to 0.
        gust = gustTarget * (1.0f - (v + Logistic(v)) / 2.0f);
    }
    else
    {
        gust = 0.0f;
    }
    gust = Clamp01(gust);
}

// The first call has no earlier time to measure from, so its dt is 0. lastTime is stored before
// the early return, so a wind enabled later does not step over the whole time it was off.
void TreeWind::Advance(float t, WindRandom& random)
{
    const float dt = advanced ? t - lastTime : 0.0f;
    advanced = true;
    lastTime = t;
    if (parameters == nullptr || !parameters->enabled)
    {
        SetRestOutputs();
        return;
    }
    const TreeWindParameters& p = *parameters;
    if (p.gusting)
        AdvanceGust(t, dt, random);

    const float h = TransitionFraction(t, directionStart, directionEnd);
    // Averages the linear and the smoothed fraction, then goes through midDirection in two halves:
    // h = 0.25 gives about 0.203, which is 0.406 of the way from the previous to the middle
    // direction.
    const float eased = (h + Smoothstep(h)) / 2.0f;
    const Vector3f blended = eased < 0.5f ? Lerp(previousDirection, midDirection, eased * 2.0f)
                                          : Lerp(midDirection, targetDirection, (eased - 0.5f) * 2.0f);
    direction = WindNormalize(blended);

    strength = strengthFrom +
               (strengthTarget - strengthFrom) * Smoothstep(TransitionFraction(t, strengthStart, strengthEnd));

    // Sources add up, so strength alone can exceed 1; the clamp keeps the curve lookups in range.
    const float w = Clamp01(strength + gust);
    globalOffset[0] += dt * p.globalMovement * w * direction.x;
    globalOffset[1] += dt * p.globalMovement * w * direction.y;
    for (int k = 0; k < kWindOscillators; ++k)
    {
        // Adding up steps means that a change of wind alters an oscillator's speed without a jump
        // in its phase. The steps are kept because FillOutputs passes on the first two.
        oscillatorSteps[k] = dt * SampleCurve(p.oscillatorFrequency[k], w);
        oscillators[k] += oscillatorSteps[k];
    }
    FillOutputs(w);
}

void TreeWind::FillOutputs(float w)
{
    const TreeWindParameters& p = *parameters;
    auto curve = [&](TreeWindCurve c) { return SampleCurve(p.curves[c], w); };
    // The reciprocal of a curve value, guarded where it vanishes.
    auto reciprocal = [&](float value, float setting) {
        // With a setting of 1, a curve value of 0.5 gives 20.
        return value < kCurveEpsilon ? 0.0f : 1.0f / value * setting * 10.0f;
    };
    outputs[kWindVector] = Vector4f(direction.x, direction.y, direction.z, w);
    outputs[kWindGlobal] = Vector4f(globalOffset[0], globalOffset[1], curve(kWindCurveGlobalHeight),
                                    curve(kWindCurveGlobalDistance));
    outputs[kWindBranch] = Vector4f(oscillators[0], oscillators[1], curve(kWindCurveBranchDistance), w);
    outputs[kWindBranchTwitch] = Vector4f(curve(kWindCurveBranchTwitch), oscillators[2], 0.0f, 0.0f);
    outputs[kWindBranchWhip] =
        Vector4f(curve(kWindCurveBranchWhip), reciprocal(curve(kWindCurveBranchWhip), p.branchWhipScale), 0.0f, 0.0f);
    const Vector3f anchor =
        p.anchorOffset +
        WindNormalize(direction + Vector3f(0.0f, anchorBiasY, 0.0f)) * p.anchorDistance * windScale;
    // Split into a unit direction and a length in w; their product gives the anchor back.
    const Vector3f anchorDirection = WindNormalize(anchor);
    outputs[kWindBranchAnchor] = Vector4f(anchorDirection.x, anchorDirection.y, anchorDirection.z, Magnitude(anchor));
    outputs[kWindBranchAdherences] = Vector4f(curve(kWindCurveGlobalHeight), curve(kWindCurveBranchDistance), 0, 0);
    outputs[kWindTurbulences] = Vector4f(curve(kWindCurveBranchTurbulence), oscillators[3], 0.0f, 0.0f);
    outputs[kWindLeaf1Ripple] = Vector4f(oscillators[4], curve(kWindCurveLeafRipple), 0.0f, 0.0f);
    outputs[kWindLeaf1Tumble] = Vector4f(oscillators[5], curve(kWindCurveLeafTumble), 0.0f, 0.0f);
    outputs[kWindLeaf1Twitch] =
        Vector4f(curve(kWindCurveLeafTwitch), reciprocal(curve(kWindCurveLeafTwitch), p.leafTwitchScale),
                 oscillators[6], 0.0f);
    outputs[kWindLeaf2Ripple] = Vector4f(oscillators[7], curve(kWindCurveLeafRipple), 0.0f, 0.0f);
    outputs[kWindLeaf2Tumble] = Vector4f(oscillators[8], curve(kWindCurveLeafTumble), 0.0f, 0.0f);
    outputs[kWindLeaf2Twitch] = Vector4f(curve(kWindCurveLeafTwitch), 0.0f, oscillators[8], 0.0f);
    outputs[kWindFrondRipple] = Vector4f(oscillators[9], curve(kWindCurveFrondRipple), 0.0f, 1.0f);
    outputs[kWindAnimation] = Vector4f(oscillatorSteps[0], oscillatorSteps[1], 0.0f, 0.0f);
}

TreeWindManager::TreeWindManager(std::uint32_t seed) : m_Random(seed)
{
}

// Adds the sources as vectors, so opposite ones cancel out, and the length of the sum becomes the
// strength in Feed. Mode 0 uses each source's z axis and ignores the bounds.
Vector3f TreeWindManager::SumWindSources(int mode, const AABB& bounds)
{
    Vector3f sum;
    ListElement& head = GetWindSources();
    for (ListElement* node = head.GetNext(); node != &head; node = node->GetNext())
    {
        const WindSource& source = *static_cast<WindSourceNode*>(node)->source;
        if (source.mode != mode || source.gameObject == nullptr)
            continue;
        const Transform* transform = source.gameObject->GetTransform();
        if (transform == nullptr)
            continue;
        if (mode == 0)
        {
            sum = sum + WindNormalize(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f))) * source.main;
        }
        else
        {
            const Vector3f position = transform->GetPosition();
            // Compares squares to avoid a root. A source exactly at its radius is left out; within
            // it, main counts in full at any distance.
            if (CalculateSqrDistance(position, bounds) >= source.radius * source.radius)
                continue;
            const Vector3f toward =
                bounds.m_Center + Vector3f(0.0f, bounds.m_Extent.y * 0.5f, 0.0f) - position;
            sum = sum + WindNormalize(toward) * source.main;
        }
    }
    return sum;
}

void TreeWindManager::Feed(TreeWind& wind, const Vector3f& sum, float time)
{
    const float length = Magnitude(sum);
    // Too short a sum has no usable direction, so the old target is kept and only the strength
    // fades.
    if (length <= 0.000001f)
        wind.SetTarget(wind.targetDirection, 0.0f);
    else
        wind.SetTarget(sum / length, length);
    wind.Advance(time, m_Random);
}

void TreeWindManager::Update(float time)
{
    // Reuses the global sum while time stands still: for updates at 1, 2, 2 and 2, the last finds
    // both times equal to 2 and skips the summing.
    if (m_GlobalWindTime != m_LastUpdate)
    {
        m_GlobalWind = SumWindSources(0, AABB());
        m_GlobalWindTime = m_LastUpdate;
    }
    for (SharedWind& shared : m_Shared)
    {
        if (shared.advance)
        {
            Feed(*shared.wind, m_GlobalWind, time);
            // The mark lasts for one update, so it has to be set again for the wind to keep
            // moving.
            shared.advance = false;
        }
        else
        {
            // Keeps an idle wind's clock current; otherwise its next step would cover the whole
            // idle time in one leap.
            shared.wind->lastTime = time;
        }
    }
    for (LocalWind& local : m_Local)
    {
        if (local.advance)
        {
            Feed(*local.wind, m_GlobalWind + SumWindSources(1, local.bounds), time);
            local.advance = false;
        }
        else
        {
            local.wind->lastTime = time;
        }
    }
    m_LastUpdate = time;
}

// Null until the module's initialise callback has run, and again after its cleanup.
TreeWindManager* GetTreeWindManager()
{
    return s_WindManager;
}

MemoryPool* GetTreeWindPool()
{
    return s_LocalWindPool;
}

void RegisterTreeWindModule()
{
    ModuleCallbackLists& lists = GetModuleCallbackLists();
    RegisterGlobalCallback(lists.initialize, &InitializeTreeWindModule);
    RegisterGlobalCallback(lists.cleanup, &CleanupTreeWindModule);
}
