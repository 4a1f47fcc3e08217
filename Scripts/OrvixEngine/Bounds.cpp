// Bounds' binding members, object overrides and registration. Every value
// reaches a binding as the address of a local copy.
#include "Scripts/OrvixEngine/Bounds.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

namespace
{
using OrvixEngine::Bounds;
using OrvixEngine::Ray;
using OrvixEngine::Vector3;

// Script reference parameters (the & in the key) arrive as pointers, and the yes/no answer as a
// 32-bit integer.
ScriptBinding<std::int32_t(Bounds*, Vector3*)>
    s_BoundsContains("OrvixEngine.Bounds::INTERNAL_CALL_Internal_Contains(OrvixEngine.Bounds&,"
                     "OrvixEngine.Vector3&)");
ScriptBinding<float(Bounds*, Vector3*)> s_BoundsSqrDistance(
    "OrvixEngine.Bounds::INTERNAL_CALL_Internal_SqrDistance(OrvixEngine.Bounds&,"
    "OrvixEngine.Vector3&)");
// The ray comes first here, whereas the other three bindings start with the bounds.
ScriptBinding<std::int32_t(Ray*, Bounds*, float*)>
    s_BoundsIntersectRay("OrvixEngine.Bounds::INTERNAL_CALL_Internal_IntersectRay(OrvixEngine.Ray&,"
                         "OrvixEngine.Bounds&,System.Single&)");
ScriptBinding<Vector3(Bounds*, Vector3*)> s_BoundsClosestPoint(
    "OrvixEngine.Bounds::INTERNAL_CALL_Internal_GetClosestPoint(OrvixEngine.Bounds&,"
    "OrvixEngine.Vector3&)");

// Vector3.Equals of two unboxed values.
bool BoundsVectorsExactlyEqual(Vector3 a, Vector3 b)
{
    return ScriptFloatEquals(a.x, b.x) && ScriptFloatEquals(a.y, b.y) &&
           ScriptFloatEquals(a.z, b.z);
}
} // namespace

bool OrvixEngine::Bounds::Contains(Vector3 point)
{
    // The binding takes a non-const pointer, so it is given a copy and cannot alter this object.
    // The point was passed by value and is already a local of this call.
    Bounds self = *this;
    return s_BoundsContains(&self, &point) != 0;
}

float OrvixEngine::Bounds::SqrDistance(Vector3 point)
{
    Bounds self = *this;
    return s_BoundsSqrDistance(&self, &point);
}

bool OrvixEngine::Bounds::IntersectRay(Ray ray)
{
    Bounds self = *this;
    // The binding needs an address to write the distance to, even though this overload drops the
    // result.
    float distance = 0.0f;
    return s_BoundsIntersectRay(&ray, &self, &distance) != 0;
}

bool OrvixEngine::Bounds::IntersectRay(Ray ray, float& distance)
{
    Bounds self = *this;
    // The distance is the exception to passing copies: the caller's own variable is handed over,
    // so the engine writes straight into it.
    return s_BoundsIntersectRay(&ray, &self, &distance) != 0;
}

Vector3 OrvixEngine::Bounds::ClosestPoint(Vector3 point)
{
    Bounds self = *this;
    return s_BoundsClosestPoint(&self, &point);
}

bool OrvixEngine::Bounds::Equals_Impl(System::Object* other)
{
    // The class check has to come before the unboxing, which reads the object as a Bounds. An
    // object of another class is simply unequal.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Bounds>()))
        return false;
    const Bounds value = ScriptUnbox<Bounds>(other);
    // Compares the two stored vectors directly, without deriving corners or size first.
    return BoundsVectorsExactlyEqual(m_Center, value.m_Center) &&
           BoundsVectorsExactlyEqual(m_Extent, value.m_Extent);
}

std::int32_t OrvixEngine::Bounds::GetHashCode_Impl()
{
    // The shift makes the two halves count differently. With hashes 5 and 3 the result is 5 ^ 12 =
    // 9, and swapped it is 3 ^ 20 = 23; without the shift both orders would give 6, and two equal
    // hashes would cancel to 0. It covers the same fields as Equals_Impl, and the two must stay in
    // step.
    return m_Center.GetHashCode_Impl() ^ (m_Extent.GetHashCode_Impl() << 2);
}

System::String* OrvixEngine::Bounds::ToString_Impl()
{
    // Center goes first and extents second, the same argument order as in the overload with a
    // format.
    return System::String::Format(kBoundsText, m_Center, m_Extent);
}

System::String* OrvixEngine::Bounds::ToString(System::String* format)
{
    // The format applies to the vectors, so each is turned into text before the shared outer text
    // is filled in.
    return System::String::Format(kBoundsText, m_Center.ToString(format),
                                  m_Extent.ToString(format));
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Bounds, "OrvixEngine.dll", "OrvixEngine")
{
    using B = OrvixEngine::Bounds;
    builder.Flags(kScriptTypeAttrPublic);
    // Both fields are vectors of plain floats. Adding a field that refers to a script object would
    // make this statement false.
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_Center, m_Extent);
    ORVIX_CONSTRUCTOR(Vector3, Vector3);
    ORVIX_METHODS(get_center, set_center, get_extents, set_extents, get_size, set_size, get_min,
                  set_min, get_max, set_max, SetMinMax);
    // Encapsulate, Expand and IntersectRay each have two overloads under one script name; the
    // casts pick which one each line registers.
    builder.Method<static_cast<void (B::*)(Vector3)>(&B::Encapsulate)>("Encapsulate");
    builder.Method<static_cast<void (B::*)(B)>(&B::Encapsulate)>("Encapsulate");
    builder.Method<static_cast<void (B::*)(float)>(&B::Expand)>("Expand");
    builder.Method<static_cast<void (B::*)(Vector3)>(&B::Expand)>("Expand");
    // Contains and SqrDistance are ordinary methods here although they end in a binding: they copy
    // the bounds first, and their keys name separate INTERNAL_CALL forms.
    ORVIX_METHODS(Intersects, Contains, SqrDistance);
    builder.Method<static_cast<bool (B::*)(Ray)>(&B::IntersectRay)>("IntersectRay");
    builder.Method<static_cast<bool (B::*)(Ray, float&)>(&B::IntersectRay)>("IntersectRay");
    ORVIX_METHODS(ClosestPoint, Equality, NotEquals);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
    // The overload with a format is no object override, so it is registered on its own, next to
    // the parameterless ToString above.
    builder.Method<static_cast<System::String* (B::*)(System::String*)>(&B::ToString)>("ToString");
}
} // namespace
