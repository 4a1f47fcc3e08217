// Mathf's out-of-line members, FloatLimits' initialiser and the registrations.
#include "Scripts/OrvixEngine/Mathf.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Time.h"

#include <atomic>
#include <bit>
#include <limits>

namespace
{
ScriptBinding<float(float, float)>
    s_PerlinNoise("OrvixEngine.Mathf::PerlinNoise(System.Single,System.Single)");

// A sequentially consistent store, as the limits' initialiser writes: ordered
// after everything before it. An atomic store rather than a bare fence, which
// the thread sanitizer cannot follow.
void StoreLimitVolatile(float& field, std::uint32_t bits)
{
    // Copying the bit pattern avoids any arithmetic on the value, so the denormal 0x00000001 is
    // not produced by a calculation that could flush it to zero.
    std::atomic_ref<float>(field).store(std::bit_cast<float>(bits), std::memory_order_seq_cst);
}

// Banker's rounding of f in double precision: an exact half goes to the
// even neighbour, anything else to the nearest integer.
double RoundHalfToEven(float f)
{
    const double d = static_cast<double>(f);
    double whole = 0.0;
    // modf cuts toward zero and gives both parts the sign of d: 2.5 splits into 2 and 0.5, -2.5
    // into -2 and -0.5. Every float fits a double exactly, so the test for a half is exact.
    const double fraction = std::modf(d, &whole);
    if (f >= 0.0f)
    {
        // 2.5 has the even whole part 2 and stays there; 3.5 has 3 and goes up to 4.
        if (fraction == 0.5)
            return std::fmod(whole, 2.0) == 0.0 ? whole : whole + 1.0;
        // The sum needs double precision: for the largest float below 0.5, adding 0.5 in single
        // precision would round up to 1 and give 1 instead of 0.
        return std::floor(d + 0.5);
    }
    // Mirrors the positive case: -2.5 gives -2 and -3.5 gives -4. NaN also lands here, since it
    // fails f >= 0, and passes through ceil as NaN.
    if (fraction == -0.5)
        return std::fmod(whole, 2.0) == 0.0 ? whole : whole - 1.0;
    return std::ceil(d - 0.5);
}
} // namespace

void OrvixEngine::FloatLimits::StaticCtor()
{
    StoreLimitVolatile(MinNormal.m_Value, 0x00800000u);
    StoreLimitVolatile(MinDenormal.m_Value, 0x00000001u);
    // This flag is what makes Mathf's initialiser choose MinNormal for Epsilon.
    FlushToZero = true;
}

void OrvixEngine::Mathf::StaticCtor()
{
    // Needs FloatLimits to be initialised first, as it reads the flag and one of the limits.
    // Approximately uses eight times this value as its smallest tolerance.
    Epsilon =
        FloatLimits::FlushToZero ? FloatLimits::MinNormal.Get() : FloatLimits::MinDenormal.Get();
}

float OrvixEngine::Mathf::Log(float f, float p)
{
    const double quotient = std::log(static_cast<double>(f)) / std::log(static_cast<double>(p));
    // Log(1, 0.5) divides 0 by a negative logarithm and gets -0, which compares equal to 0.0 and
    // is returned as +0.
    return quotient == 0.0 ? 0.0f : static_cast<float>(quotient);
}

std::int32_t OrvixEngine::Mathf::CeilToInt(float f)
{
    return ScriptSaturatingInt32(std::ceil(f));
}

std::int32_t OrvixEngine::Mathf::FloorToInt(float f)
{
    // Rounds down before converting, so -2.1 gives -3, where a plain cast would give -2.
    return ScriptSaturatingInt32(std::floor(f));
}

float OrvixEngine::Mathf::Min(ScriptArray<float>* values)
{
    // The null check must come before Length. The unchecked reads below stay in range because an
    // empty array has returned by then and i stops at count.
    const std::int32_t count = ScriptNullCheck(values)->Length();
    if (count == 0)
        return 0.0f;
    float result = values->AtUnchecked(0);
    for (std::int32_t i = 1; i < count; ++i)
    {
        // Comparisons with NaN are false, so a NaN after the first element is skipped, but one in
        // first place stays the result: {1, NaN} gives 1 and {NaN, 1} gives NaN. Max behaves the
        // same way.
        if (values->AtUnchecked(i) < result)
            result = values->AtUnchecked(i);
    }
    return result;
}

float OrvixEngine::Mathf::Max(ScriptArray<float>* values)
{
    const std::int32_t count = ScriptNullCheck(values)->Length();
    if (count == 0)
        return 0.0f;
    float result = values->AtUnchecked(0);
    for (std::int32_t i = 1; i < count; ++i)
    {
        if (values->AtUnchecked(i) > result)
            result = values->AtUnchecked(i);
    }
    return result;
}

float OrvixEngine::Mathf::Round(float f)
{
    return static_cast<float>(RoundHalfToEven(f));
}

std::int32_t OrvixEngine::Mathf::RoundToInt(float f)
{
    // Converts the double result directly instead of going through Round, which would narrow it to
    // float first.
    return ScriptSaturatingInt32(RoundHalfToEven(f));
}

float OrvixEngine::Mathf::SmoothDamp(float current, float target, float& currentVelocity,
                                     float smoothTime, float maxSpeed, float deltaTime)
{
    // The spring's decay exp(-omega dt) is taken as 1 / p(omega dt), with p
    // a cubic fit of exp: cheap, and never negative for any step.
    if (smoothTime < 0.0001f)
        smoothTime = 0.0001f;
    const float omega = 2.0f / smoothTime;
    const float step = omega * deltaTime;
    // With smoothTime 0.5 and deltaTime 0.1, omega is 4 and step 0.4, so decay is 1 / 1.49184,
    // about 0.670, close to exp(-0.4).
    const float decay = 1.0f / (1.0f + step + 0.48f * step * step + 0.235f * step * step * step);
    const float maxChange = maxSpeed * smoothTime;
    // Limits the distance the spring sees, and so its speed. With maxSpeed 10 and smoothTime 0.5
    // the limit is 5: from 0 toward 20, change is -5 and adjustedTarget 5.
    const float change = Clamp(current - target, -maxChange, maxChange);
    const float adjustedTarget = current - change;
    // Continuing from rest with omega 4 and deltaTime 0.1, temp is -2, output is 5 - 7 * 0.670,
    // about 0.31, and the new velocity is 8 * 0.670, about 5.36.
    const float temp = (currentVelocity + omega * change) * deltaTime;
    float output = adjustedTarget + (change + temp) * decay;
    // Never past the target: a step that would cross it lands on it.
    if ((target - current > 0.0f) == (output > target))
    {
        output = target;
        currentVelocity = (output - target) / deltaTime;
    }
    else
    {
        currentVelocity = (currentVelocity - omega * temp) * decay;
    }
    return output;
}

float OrvixEngine::Mathf::SmoothDamp(float current, float target, float& currentVelocity,
                                     float smoothTime)
{
    const float deltaTime = Time::get_deltaTime();
    // An infinite maxSpeed makes maxChange infinite, so Clamp leaves the distance alone. The lower
    // limit on smoothTime keeps that product from being infinity times zero, which is NaN.
    return SmoothDamp(current, target, currentVelocity, smoothTime,
                      std::numeric_limits<float>::infinity(), deltaTime);
}

float OrvixEngine::Mathf::PerlinNoise(float x, float y)
{
    // A binding wrapper of a class with an initialiser runs it first.
    ScriptRunClassConstructor(ScriptClassOf<Mathf>());
    return s_PerlinNoise(x, y);
}

namespace
{
constexpr const char* kMathfImage = "OrvixEngine.dll";
// Abstract and sealed together are how the script type system marks a static class: it can be
// neither instantiated nor derived from.
constexpr std::uint32_t kStaticClassFlags =
    kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed;

ORVIX_SCRIPT_CLASS(OrvixEngine::FloatLimits, kMathfImage, "OrvixEngine")
{
    builder.Flags(kStaticClassFlags);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(MinNormal, MinDenormal, FlushToZero);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Mathf, kMathfImage, "OrvixEngine")
{
    using M = OrvixEngine::Mathf;
    builder.Flags(kStaticClassFlags);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(Epsilon);
    ORVIX_METHODS(Sin, Cos, Tan, Acos, Atan, Atan2, Pow, Exp);
    // The casts pick one overload each; members with a single overload go through ORVIX_METHODS by
    // name.
    builder.Method<static_cast<float (*)(float)>(&M::Log)>("Log");
    builder.Method<static_cast<float (*)(float, float)>(&M::Log)>("Log");
    ORVIX_METHODS(Log10, Sqrt);
    builder.Method<static_cast<float (*)(float)>(&M::Abs)>("Abs");
    builder.Method<static_cast<std::int32_t (*)(std::int32_t)>(&M::Abs)>("Abs");
    ORVIX_METHODS(Ceil, Floor, CeilToInt, FloorToInt);
    builder.Method<static_cast<float (*)(float, float)>(&M::Min)>("Min");
    builder.Method<static_cast<std::int32_t (*)(std::int32_t, std::int32_t)>(&M::Min)>("Min");
    builder.Method<static_cast<float (*)(ScriptArray<float>*)>(&M::Min)>("Min");
    builder.Method<static_cast<float (*)(float, float)>(&M::Max)>("Max");
    builder.Method<static_cast<std::int32_t (*)(std::int32_t, std::int32_t)>(&M::Max)>("Max");
    builder.Method<static_cast<float (*)(ScriptArray<float>*)>(&M::Max)>("Max");
    builder.Method<static_cast<float (*)(float, float, float)>(&M::Clamp)>("Clamp");
    builder
        .Method<static_cast<std::int32_t (*)(std::int32_t, std::int32_t, std::int32_t)>(&M::Clamp)>(
            "Clamp");
    ORVIX_METHODS(Clamp01, Sign, Round, RoundToInt, Lerp, InverseLerp, Repeat, DeltaAngle,
                  LerpAngle, MoveTowards);
    builder
        .Method<static_cast<float (*)(float, float, float&, float, float, float)>(&M::SmoothDamp)>(
            "SmoothDamp");
    builder.Method<static_cast<float (*)(float, float, float&, float)>(&M::SmoothDamp)>(
        "SmoothDamp");
    ORVIX_METHODS(Approximately, PerlinNoise);
}
} // namespace
