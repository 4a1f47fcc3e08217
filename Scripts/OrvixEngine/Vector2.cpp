// Vector2's out-of-line members and its registration.
#include "Scripts/OrvixEngine/Vector2.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

namespace
{
// The components in index order.
constexpr float OrvixEngine::Vector2::*const kVector2Components[] = {&OrvixEngine::Vector2::x,
                                                                     &OrvixEngine::Vector2::y};
} // namespace

// ScriptComponentAt picks the member pointer at this index and raises with the given message when
// the index is out of range.
float OrvixEngine::Vector2::get_Item(std::int32_t index)
{
    return ScriptComponentAt(*this, kVector2Components, index, kVector2IndexMessage);
}

void OrvixEngine::Vector2::set_Item(std::int32_t index, float value)
{
    // The helper yields a reference to the component, so the assignment writes straight into this
    // vector.
    ScriptComponentAt(*this, kVector2Components, index, kVector2IndexMessage) = value;
}

float OrvixEngine::Vector2::Angle(Vector2 from, Vector2 to)
{
    // Rounding can push the dot product of two unit vectors just past 1, where acos returns NaN;
    // the clamp prevents that.
    const float cosine = Mathf::Clamp(Dot(from.get_normalized(), to.get_normalized()), -1.0f, 1.0f);
    // 57.29578 is 180 / pi. For (1, 0) and (0, 1) the cosine is 0, acos gives 1.5708 and the
    // result is 90. The angle is unsigned, from 0 to 180.
    return std::acos(cosine) * 57.29578f;
}

bool OrvixEngine::Vector2::Equals_Impl(System::Object* other)
{
    // The type test must come before the unboxing, which assumes a boxed Vector2.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Vector2>()))
        return false;
    const Vector2 value = ScriptUnbox<Vector2>(other);
    // Stricter than operator==: (0, 0) and (0.000001, 0) are == because 1e-12 is below the
    // tolerance, but they are not Equals.
    return ScriptFloatEquals(x, value.x) && ScriptFloatEquals(y, value.y);
}

std::int32_t OrvixEngine::Vector2::GetHashCode_Impl()
{
    // The shift makes component order count; a plain xor would also cancel to 0 whenever x and y
    // hash alike.
    return ScriptFloatHash(x) ^ (ScriptFloatHash(y) << 2);
}

System::String* OrvixEngine::Vector2::ToString_Impl()
{
    return System::String::Format(kVector2Text, x, y);
}

System::String* OrvixEngine::Vector2::ToString(System::String* format)
{
    return System::String::Format(kVector2Text, ScriptToString(x, format),
                                  ScriptToString(y, format));
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Vector2, "OrvixEngine.dll", "OrvixEngine")
{
    using V = OrvixEngine::Vector2;
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_FIELDS(x, y);
    ORVIX_CONSTRUCTOR(float, float);
    ORVIX_METHODS(get_zero, get_one, get_up, get_right, get_Item, set_Item, Add, Subtract, Negate);
    // Multiply is overloaded, so each cast selects one signature; both register under the same
    // script name.
    builder.Method<static_cast<V (*)(V, float)>(&V::Multiply)>("Multiply");
    builder.Method<static_cast<V (*)(float, V)>(&V::Multiply)>("Multiply");
    ORVIX_METHODS(Divide, Lerp, Dot, Scale, get_sqrMagnitude, SqrMagnitude, get_magnitude,
                  Normalize, get_normalized, Angle, FromVector3, ToVector3, Equality, NotEquals);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
    builder.Method<static_cast<System::String* (V::*)(System::String*)>(&V::ToString)>("ToString");
}
} // namespace
