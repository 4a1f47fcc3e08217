// Vector3's out-of-line members and its registration.
#include "Scripts/OrvixEngine/Vector3.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

#include <limits>

namespace
{
using OrvixEngine::Vector3;

// The signature text takes both vectors by reference, which is why the native type has pointers
// for them and a plain float for t.
ScriptBinding<Vector3(Vector3*, Vector3*, float)> s_Vector3Slerp(
    "OrvixEngine.Vector3::INTERNAL_CALL_Slerp(OrvixEngine.Vector3&,OrvixEngine.Vector3&,"
    "System.Single)");

// The components in index order.
constexpr float OrvixEngine::Vector3::*const kVector3Components[] = {
    &OrvixEngine::Vector3::x, &OrvixEngine::Vector3::y, &OrvixEngine::Vector3::z};
} // namespace

float OrvixEngine::Vector3::get_Item(std::int32_t index)
{
    return ScriptComponentAt(*this, kVector3Components, index, kVector3IndexMessage);
}

void OrvixEngine::Vector3::set_Item(std::int32_t index, float value)
{
    ScriptComponentAt(*this, kVector3Components, index, kVector3IndexMessage) = value;
}

float OrvixEngine::Vector3::Angle(Vector3 from, Vector3 to)
{
    // The clamp keeps rounding from handing acos a value outside -1 to 1, which would give NaN.
    // Opposite unit vectors give -1 and so 180 degrees.
    const float cosine = Mathf::Clamp(Dot(Normalize(from), Normalize(to)), -1.0f, 1.0f);
    return std::acos(cosine) * 57.29578f;
}

// Advances a critically damped spring by one step and returns the new position. currentVelocity
// carries the state between calls, so the caller must keep it and pass it back each time. With
// deltaTime 0 the step is 0 and decay is 1, so the result is current, up to rounding, and the
// velocity is unchanged.
OrvixEngine::Vector3 OrvixEngine::Vector3::SmoothDamp(Vector3 current, Vector3 target,
                                                      Vector3& currentVelocity, float smoothTime,
                                                      float maxSpeed, float deltaTime)
{
    // The scalar spring of Mathf.SmoothDamp on the vector between current and
    // target, its length limited instead of each axis.
    if (smoothTime < 0.0001f)
        smoothTime = 0.0001f;
    // The floor on smoothTime keeps this division finite, at most about 20000. It also keeps an
    // infinite maxSpeed times smoothTime from becoming NaN below.
    const float omega = 2.0f / smoothTime;
    const float step = omega * deltaTime;
    const float decay = 1.0f / (1.0f + step + 0.48f * step * step + 0.235f * step * step * step);
    // Points from target to current. With maxSpeed 10 and smoothTime 0.5 its length is limited to
    // 5.
    const Vector3 change = ClampMagnitude(Subtract(current, target), maxSpeed * smoothTime);
    // Equals target when nothing was limited; otherwise it is a nearer point on the line to the
    // target, which the spring aims for in this step.
    const Vector3 adjustedTarget = Subtract(current, change);
    // Must read the old velocity, so it comes before the update below. In one dimension, with
    // current 0, target 10, velocity 0, smoothTime 0.5 and deltaTime 0.25: omega is 4, change -10
    // and temp -10. The velocity becomes 40 * 0.3683 = 14.73 and output 10 - 20 * 0.3683 = 2.63.
    const Vector3 temp = Multiply(Add(currentVelocity, Multiply(omega, change)), deltaTime);
    currentVelocity = Multiply(Subtract(currentVelocity, Multiply(omega, temp)), decay);
    Vector3 output = Add(adjustedTarget, Multiply(Add(change, temp), decay));
    // Never past the target: a step that would cross it lands on it.
    if (Dot(Subtract(target, current), Subtract(output, target)) > 0.0f)
    {
        output = target;
        // output already equals target here, so the difference is zero and the spring comes to
        // rest instead of carrying speed past the target.
        currentVelocity = Divide(Subtract(output, target), deltaTime);
    }
    return output;
}

OrvixEngine::Vector3 OrvixEngine::Vector3::SmoothDamp(Vector3 current, Vector3 target,
                                                      Vector3& currentVelocity, float smoothTime)
{
    const float deltaTime = Time::get_deltaTime();
    // Infinity as maxSpeed lifts the length limit, so the spring aims at the real target whatever
    // the distance.
    return SmoothDamp(current, target, currentVelocity, smoothTime,
                      std::numeric_limits<float>::infinity(), deltaTime);
}

OrvixEngine::Vector3 OrvixEngine::Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    // a and b are this function's own copies, so the native side gets addresses that do not reach
    // the caller's vectors.
    return s_Vector3Slerp(&a, &b, t);
}

bool OrvixEngine::Vector3::Equals_Impl(System::Object* other)
{
    // Null or another boxed type must be turned away before the unboxing below.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Vector3>()))
        return false;
    const Vector3 value = ScriptUnbox<Vector3>(other);
    return ScriptFloatEquals(x, value.x) && ScriptFloatEquals(y, value.y) &&
           ScriptFloatEquals(z, value.z);
}

std::int32_t OrvixEngine::Vector3::GetHashCode_Impl()
{
    // y shifts left and z right, so the three hashes are placed differently and swapping
    // components normally changes the result.
    return ScriptFloatHash(x) ^ (ScriptFloatHash(y) << 2) ^ (ScriptFloatHash(z) >> 2);
}

System::String* OrvixEngine::Vector3::ToString_Impl()
{
    return System::String::Format(kVector3Text, x, y, z);
}

System::String* OrvixEngine::Vector3::ToString(System::String* format)
{
    // Each component becomes a string in the caller's format first; the shared text only adds the
    // brackets and commas.
    return System::String::Format(kVector3Text, ScriptToString(x, format),
                                  ScriptToString(y, format), ScriptToString(z, format));
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Vector3, "OrvixEngine.dll", "OrvixEngine")
{
    using V = OrvixEngine::Vector3;
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_FIELDS(x, y, z);
    ORVIX_CONSTRUCTOR(float, float, float);
    ORVIX_CONSTRUCTOR(float, float);
    ORVIX_METHODS(get_zero, get_one, get_forward, get_back, get_up, get_down, get_right, get_left,
                  get_Item, set_Item, Add, Subtract, Negate);
    builder.Method<static_cast<V (*)(V, float)>(&V::Multiply)>("Multiply");
    builder.Method<static_cast<V (*)(float, V)>(&V::Multiply)>("Multiply");
    ORVIX_METHODS(Divide, Lerp, Dot, Cross);
    // The casts tell the static form, which returns a new vector, from the instance form, which
    // returns nothing; Normalize below is split the same way.
    builder.Method<static_cast<V (*)(V, V)>(&V::Scale)>("Scale");
    builder.Method<static_cast<void (V::*)(V)>(&V::Scale)>("Scale");
    ORVIX_METHODS(get_sqrMagnitude, SqrMagnitude, get_magnitude, Magnitude, Distance);
    builder.Method<static_cast<V (*)(V)>(&V::Normalize)>("Normalize");
    builder.Method<static_cast<void (V::*)()>(&V::Normalize)>("Normalize");
    ORVIX_METHODS(get_normalized, Min, Max, ClampMagnitude, Project, Angle, MoveTowards);
    // currentVelocity stays a reference in both signatures, since SmoothDamp writes the new
    // velocity back through it.
    builder.Method<static_cast<V (*)(V, V, V&, float, float, float)>(&V::SmoothDamp)>("SmoothDamp");
    builder.Method<static_cast<V (*)(V, V, V&, float)>(&V::SmoothDamp)>("SmoothDamp");
    ORVIX_METHODS(Slerp, Equality, NotEquals);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
    builder.Method<static_cast<System::String* (V::*)(System::String*)>(&V::ToString)>("ToString");
}
} // namespace
