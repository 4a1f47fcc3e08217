// Quaternion's binding members, its object overrides and its registration.
// Every value reaches a binding as the address of a local copy, so no
// binding changes the caller's value.
#include "Scripts/OrvixEngine/Quaternion.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

namespace
{
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;

// In these signatures an ampersand marks a parameter passed by reference, which becomes a pointer
// in the C++ type; plain floats go by value. The text and the type have to be changed together.
ScriptBinding<Quaternion(float, Vector3*)> s_AngleAxis(
    "OrvixEngine.Quaternion::INTERNAL_CALL_AngleAxis(System.Single,OrvixEngine.Vector3&)");
ScriptBinding<Quaternion(Vector3*, Vector3*)>
    s_LookRotation("OrvixEngine.Quaternion::INTERNAL_CALL_LookRotation(OrvixEngine.Vector3&,"
                   "OrvixEngine.Vector3&)");
// Slerp and Lerp have identical C++ types, so the compiler would not notice if their signature
// texts were swapped.
ScriptBinding<Quaternion(Quaternion*, Quaternion*, float)>
    s_QuaternionSlerp("OrvixEngine.Quaternion::INTERNAL_CALL_Slerp(OrvixEngine.Quaternion&,"
                      "OrvixEngine.Quaternion&,System.Single)");
ScriptBinding<Quaternion(Quaternion*, Quaternion*, float)>
    s_QuaternionLerp("OrvixEngine.Quaternion::INTERNAL_CALL_Lerp(OrvixEngine.Quaternion&,"
                     "OrvixEngine.Quaternion&,System.Single)");
ScriptBinding<Quaternion(Quaternion*)>
    s_QuaternionInverse("OrvixEngine.Quaternion::INTERNAL_CALL_Inverse(OrvixEngine.Quaternion&)");
ScriptBinding<Vector3(Quaternion*)> s_ToEulerRad(
    "OrvixEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad(OrvixEngine.Quaternion&)");
ScriptBinding<Quaternion(Vector3*)> s_FromEulerRad(
    "OrvixEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad(OrvixEngine.Vector3&)");

// Degrees to radians and back, as the script API rounds them.
constexpr float kDegreesToRadians = 0.017453292f;
// Used only on the way out, in get_eulerAngles; the Euler forms use the other constant on the way
// in.
constexpr float kRadiansToDegrees = 57.29578f;
} // namespace

// The angle goes down in degrees as given, unlike the Euler forms, which convert to radians first.
Quaternion OrvixEngine::Quaternion::AngleAxis(float angleDegrees, Vector3 axis)
{
    return s_AngleAxis(angleDegrees, &axis);
}

Quaternion OrvixEngine::Quaternion::LookRotation(Vector3 forward, Vector3 upwards)
{
    return s_LookRotation(&forward, &upwards);
}

Quaternion OrvixEngine::Quaternion::LookRotation(Vector3 forward)
{
    // Needs a named local because the binding takes an address, and get_up returns a temporary.
    Vector3 upwards = Vector3::get_up();
    return s_LookRotation(&forward, &upwards);
}

Quaternion OrvixEngine::Quaternion::Slerp(Quaternion from, Quaternion to, float t)
{
    return s_QuaternionSlerp(&from, &to, t);
}

Quaternion OrvixEngine::Quaternion::Lerp(Quaternion from, Quaternion to, float t)
{
    return s_QuaternionLerp(&from, &to, t);
}

Quaternion OrvixEngine::Quaternion::Inverse(Quaternion rotation)
{
    return s_QuaternionInverse(&rotation);
}

// The binding expects radians, so all three angles are scaled first: Euler(0, 90, 0) sends (0,
// 1.5707963, 0). The order in which the axes turn is decided by the engine, not here.
Quaternion OrvixEngine::Quaternion::Euler(float x, float y, float z)
{
    Vector3 radians = Vector3::Multiply(Vector3{x, y, z}, kDegreesToRadians);
    return s_FromEulerRad(&radians);
}

Quaternion OrvixEngine::Quaternion::Euler(Vector3 euler)
{
    Vector3 radians = Vector3::Multiply(euler, kDegreesToRadians);
    return s_FromEulerRad(&radians);
}

Vector3 OrvixEngine::Quaternion::get_eulerAngles()
{
    Quaternion self = *this;
    // The inverse of the Euler path: the binding answers in radians, so 1.5707963 comes back as
    // about 90.
    return Vector3::Multiply(s_ToEulerRad(&self), kRadiansToDegrees);
}

// Stricter than operator !=, which works on the dot product with a tolerance. (0, 0, 0, 1) and
// (0.0001, 0, 0, 1) have a dot product of 1, so != is false for them, yet Equals is false too.
bool OrvixEngine::Quaternion::Equals_Impl(System::Object* other)
{
    // The type test has to come before the unboxing below, which reads the object's contents as a
    // Quaternion.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Quaternion>()))
        return false;
    const Quaternion value = ScriptUnbox<Quaternion>(other);
    return ScriptFourFloatsEqual(x, y, z, w, value.x, value.y, value.z, value.w);
}

// Hashes the same four components that Equals_Impl compares; a component added to one has to be
// added to the other, or equal values could hash apart.
std::int32_t OrvixEngine::Quaternion::GetHashCode_Impl()
{
    return ScriptFourFloatHash(x, y, z, w);
}

System::String* OrvixEngine::Quaternion::ToString_Impl()
{
    return System::String::Format(kVector4Text, x, y, z, w);
}

// The format applies to each component, not to the whole text: every float becomes a string first,
// and the strings then fill the same pattern that ToString_Impl uses.
System::String* OrvixEngine::Quaternion::ToString(System::String* format)
{
    return System::String::Format(kVector4Text, ScriptToString(x, format),
                                  ScriptToString(y, format), ScriptToString(z, format),
                                  ScriptToString(w, format));
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Quaternion, "OrvixEngine.dll", "OrvixEngine")
{
    using Q = OrvixEngine::Quaternion;
    builder.Flags(kScriptTypeAttrPublic);
    // Four floats hold no script references. A field that pointed to a script object would make
    // this false.
    builder.SetHasReferences(false);
    ORVIX_FIELDS(x, y, z, w);
    ORVIX_CONSTRUCTOR(float, float, float, float);
    ORVIX_METHODS(get_identity, Dot);
    // Multiply, LookRotation and Euler are overloaded, so each form is registered by a cast to its
    // exact type; the macro lists take only names that stand for one function.
    builder.Method<static_cast<Q (*)(Q, Q)>(&Q::Multiply)>("Multiply");
    builder.Method<static_cast<Vector3 (*)(Q, Vector3)>(&Q::Multiply)>("Multiply");
    ORVIX_METHODS(NotEquals, AngleAxis);
    builder.Method<static_cast<Q (*)(Vector3, Vector3)>(&Q::LookRotation)>("LookRotation");
    builder.Method<static_cast<Q (*)(Vector3)>(&Q::LookRotation)>("LookRotation");
    ORVIX_METHODS(Slerp, Lerp, Inverse);
    builder.Method<static_cast<Q (*)(float, float, float)>(&Q::Euler)>("Euler");
    builder.Method<static_cast<Q (*)(Vector3)>(&Q::Euler)>("Euler");
    ORVIX_METHODS(get_eulerAngles);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
    // The formatted ToString is an extra overload, kept apart from the override of the
    // parameterless one above. The Q::* in the cast marks it as an instance member.
    builder.Method<static_cast<System::String* (Q::*)(System::String*)>(&Q::ToString)>("ToString");
}
} // namespace
