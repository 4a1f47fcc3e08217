// Color's and Color32's object overrides and registrations.
#include "Scripts/OrvixEngine/Color.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

// Gives the two colour types their object overrides and registers them with the script runtime.
// Color compares and hashes its four float channels, while Color32 overrides only the text form.
bool OrvixEngine::Color::Equals_Impl(System::Object* other)
{
    // The type test must come before the unboxing, which reads the object as a Color; a boxed
    // Color32 gives false, not a converted comparison.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Color>()))
        return false;
    const Color value = ScriptUnbox<Color>(other);
    return ScriptFourFloatsEqual(r, g, b, a, value.r, value.g, value.b, value.a);
}

std::int32_t OrvixEngine::Color::GetHashCode_Impl()
{
    // Hashes the same four channels that Equals_Impl compares; keep the two in step, or equal
    // colours could land in different hash buckets.
    return ScriptFourFloatHash(r, g, b, a);
}

System::String* OrvixEngine::Color::ToString_Impl()
{
    return System::String::Format(kColorText, r, g, b, a);
}

System::String* OrvixEngine::Color32::ToString_Impl()
{
    return System::String::Format(kColor32Text, r, g, b, a);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Color, "OrvixEngine.dll", "OrvixEngine")
{
    using C = OrvixEngine::Color;
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_FIELDS(r, g, b, a);
    ORVIX_CONSTRUCTOR(float, float, float, float);
    ORVIX_CONSTRUCTOR(float, float, float);
    ORVIX_METHODS(get_red, get_green, get_blue, get_white, get_black, get_yellow, get_cyan,
                  get_magenta, get_gray, get_grey, get_clear, Add, Subtract);
    // The bare name Multiply is ambiguous as a template argument, so each cast picks one overload
    // by its parameter types. All three share one script name.
    builder.Method<static_cast<C (*)(C, C)>(&C::Multiply)>("Multiply");
    builder.Method<static_cast<C (*)(C, float)>(&C::Multiply)>("Multiply");
    builder.Method<static_cast<C (*)(float, C)>(&C::Multiply)>("Multiply");
    ORVIX_METHODS(Lerp, ToVector4, Equality, NotEquals);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Color32, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    ORVIX_FIELDS(r, g, b, a);
    ORVIX_CONSTRUCTOR(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t);
    ORVIX_METHODS(FromColor, ToColor);
    ORVIX_OVERRIDES(ToString);
}
} // namespace
