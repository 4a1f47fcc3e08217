// Vector4's out-of-line members and its registration.
#include "Scripts/OrvixEngine/Vector4.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

namespace
{
// The components in index order.
constexpr float OrvixEngine::Vector4::*const kVector4Components[] = {
    &OrvixEngine::Vector4::x, &OrvixEngine::Vector4::y, &OrvixEngine::Vector4::z,
    &OrvixEngine::Vector4::w};
} // namespace

float OrvixEngine::Vector4::get_Item(std::int32_t index)
{
    // The table order is the script-visible numbering: index 2 selects the member pointer to z, so
    // reordering the table would change what scripts read and write.
    return ScriptComponentAt(*this, kVector4Components, index, kVector4IndexMessage);
}

void OrvixEngine::Vector4::set_Item(std::int32_t index, float value)
{
    // The helper yields a reference into this vector, so the assignment stores straight into the
    // chosen field; a bad index raises before anything is written.
    ScriptComponentAt(*this, kVector4Components, index, kVector4IndexMessage) = value;
}

bool OrvixEngine::Vector4::Equals_Impl(System::Object* other)
{
    // The type test must come before the unbox, which reads the object as a Vector4. A boxed value
    // of another type gives false instead of an exception.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Vector4>()))
        return false;
    const Vector4 value = ScriptUnbox<Vector4>(other);
    // Stricter than Equality: (1, 0, 0, 0) and (1.000001, 0, 0, 0) are == because the squared
    // difference is about 1e-12, yet they are not Equals.
    return ScriptFourFloatsEqual(x, y, z, w, value.x, value.y, value.z, value.w);
}

std::int32_t OrvixEngine::Vector4::GetHashCode_Impl()
{
    // Hashes the four components that Equals_Impl compares. Vectors that are merely == can hash
    // differently.
    return ScriptFourFloatHash(x, y, z, w);
}

System::String* OrvixEngine::Vector4::ToString_Impl()
{
    return System::String::Format(kVector4Text, x, y, z, w);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Vector4, "OrvixEngine.dll", "OrvixEngine")
{
    using V = OrvixEngine::Vector4;
    builder.Flags(kScriptTypeAttrPublic);
    // The struct holds four floats and no object references.
    builder.SetHasReferences(false);
    ORVIX_FIELDS(x, y, z, w);
    ORVIX_CONSTRUCTOR(float, float, float, float);
    ORVIX_METHODS(get_zero, get_one, get_Item, set_Item, Add, Subtract);
    // Multiply is overloaded, so a cast picks each version; both share one script name and differ
    // by parameter order.
    builder.Method<static_cast<V (*)(V, float)>(&V::Multiply)>("Multiply");
    builder.Method<static_cast<V (*)(float, V)>(&V::Multiply)>("Multiply");
    ORVIX_METHODS(Divide, Lerp, Dot, get_sqrMagnitude, SqrMagnitude, get_magnitude, FromVector3,
                  FromVector2, Equality, NotEquals);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
}
} // namespace
