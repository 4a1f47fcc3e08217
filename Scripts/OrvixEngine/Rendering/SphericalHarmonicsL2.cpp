// SphericalHarmonicsL2's members and the registration of the two rendering
// value types.
#include "Scripts/OrvixEngine/Rendering/SphericalHarmonicsL2.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/NativeBindingMethod.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

using OrvixEngine::Color;
using OrvixEngine::Vector3;
using OrvixEngine::Rendering::SphericalHarmonicsL2;

namespace
{
using ScriptHarmonics = SphericalHarmonicsL2;

// The elements in storage order.
constexpr float ScriptHarmonics::*const kHarmonicsElements[ScriptHarmonics::kElementCount] = {
    &ScriptHarmonics::r0, &ScriptHarmonics::r1, &ScriptHarmonics::r2, &ScriptHarmonics::r3, &ScriptHarmonics::r4, &ScriptHarmonics::r5, &ScriptHarmonics::r6, &ScriptHarmonics::r7, &ScriptHarmonics::r8,
    &ScriptHarmonics::g0, &ScriptHarmonics::g1, &ScriptHarmonics::g2, &ScriptHarmonics::g3, &ScriptHarmonics::g4, &ScriptHarmonics::g5, &ScriptHarmonics::g6, &ScriptHarmonics::g7, &ScriptHarmonics::g8,
    &ScriptHarmonics::b0, &ScriptHarmonics::b1, &ScriptHarmonics::b2, &ScriptHarmonics::b3, &ScriptHarmonics::b4, &ScriptHarmonics::b5, &ScriptHarmonics::b6, &ScriptHarmonics::b7, &ScriptHarmonics::b8};

// The harmonics are changed in place through a pointer, which comes last, after the light's
// inputs. All three name static script methods, so the text lists every argument.
ScriptBinding<void(ScriptHarmonics*)> s_HarmonicsClear(
    "OrvixEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_ClearInternal("
    "OrvixEngine.Rendering.SphericalHarmonicsL2&)");
ScriptBinding<void(Color*, ScriptHarmonics*)> s_HarmonicsAddAmbient(
    "OrvixEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddAmbientLightInternal(OrvixEngine.Color&,"
    "OrvixEngine.Rendering.SphericalHarmonicsL2&)");
ScriptBinding<void(Vector3*, Color*, ScriptHarmonics*)> s_HarmonicsAddDirectional(
    "OrvixEngine.Rendering.SphericalHarmonicsL2::INTERNAL_CALL_AddDirectionalLightInternal("
    "OrvixEngine.Vector3&,OrvixEngine.Color&,OrvixEngine.Rendering.SphericalHarmonicsL2&)");

// The flat index in the script language's wrapping 32-bit arithmetic.
std::int32_t HarmonicsFlatIndex(std::int32_t rgb, std::int32_t coefficient)
{
    // Unsigned arithmetic wraps, where signed overflow would be undefined. Row 1, coefficient 2
    // gives 11, which is g2. The parts aren't checked singly: (0, 9) gives 9, which is g0, and (1,
    // -1) gives 8, which is r8. A huge row can wrap into range too: 477218589 x 9 is 2^32 + 5, so
    // with coefficient 0 it reaches r5.
    const std::uint32_t flat = static_cast<std::uint32_t>(rgb) * 9u + static_cast<std::uint32_t>(coefficient);
    // Back to signed, so that (-1, 0) becomes -9 and fails the range check.
    return static_cast<std::int32_t>(flat);
}

// Builds a new value by calling combine(a, b) on each pair of matching elements. The 27 elements
// are separate fields rather than an array, so the loop goes through the member pointers in
// kHarmonicsElements. Operations with one harmonics operand pass it as both a and b.
template <class F> ScriptHarmonics HarmonicsMap(const ScriptHarmonics& a, const ScriptHarmonics& b, F combine)
{
    ScriptHarmonics result{};
    for (float ScriptHarmonics::*element : kHarmonicsElements)
        result.*element = combine(a.*element, b.*element);
    return result;
}
} // namespace

void ScriptHarmonics::Clear()
{
    INTERNAL_CALL_ClearInternal(*this);
}

void ScriptHarmonics::INTERNAL_CALL_ClearInternal(ScriptHarmonics& sh)
{
    s_HarmonicsClear(&sh);
}

// Adds to what is already stored, so call Clear first when starting from a fresh value; the same
// goes for AddDirectionalLight.
void ScriptHarmonics::AddAmbientLight(Color color)
{
    INTERNAL_CALL_AddAmbientLightInternal(color, *this);
}

void ScriptHarmonics::INTERNAL_CALL_AddAmbientLightInternal(Color& color, ScriptHarmonics& sh)
{
    s_HarmonicsAddAmbient(&color, &sh);
}

void ScriptHarmonics::AddDirectionalLight(Vector3 direction, Color color, float intensity)
{
    // An intensity of 0.5 gives a factor of 1 and leaves the colour as it is; 1 doubles it. The
    // scaling is done only here, so a direct call to the INTERNAL_CALL_ method must pass a colour
    // already scaled. The result needs a name because that method takes a non-const reference. The
    // direction is passed on without being normalised.
    Color scaled = color * (2.0f * intensity);
    INTERNAL_CALL_AddDirectionalLightInternal(direction, scaled, *this);
}

void ScriptHarmonics::INTERNAL_CALL_AddDirectionalLightInternal(Vector3& direction, Color& color, ScriptHarmonics& sh)
{
    s_HarmonicsAddDirectional(&direction, &color, &sh);
}

float ScriptHarmonics::get_Item(std::int32_t rgb, std::int32_t coefficient)
{
    return ScriptComponentAt(*this, kHarmonicsElements, HarmonicsFlatIndex(rgb, coefficient),
                             kSphericalHarmonicsIndexMessage);
}

// ScriptComponentAt yields a reference into this object, and the assignment writes through it. A
// bad index raises before anything is stored, so the harmonics stay unchanged.
void ScriptHarmonics::set_Item(std::int32_t rgb, std::int32_t coefficient, float value)
{
    ScriptComponentAt(*this, kHarmonicsElements, HarmonicsFlatIndex(rgb, coefficient),
                      kSphericalHarmonicsIndexMessage) = value;
}

ScriptHarmonics ScriptHarmonics::Multiply(ScriptHarmonics lhs, float rhs)
{
    // The lambda ignores its second argument, so lhs is passed twice just to fill both places.
    return HarmonicsMap(lhs, lhs, [rhs](float a, float) { return a * rhs; });
}

ScriptHarmonics ScriptHarmonics::Multiply(float lhs, ScriptHarmonics rhs)
{
    return HarmonicsMap(rhs, rhs, [lhs](float a, float) { return a * lhs; });
}

ScriptHarmonics ScriptHarmonics::Add(ScriptHarmonics lhs, ScriptHarmonics rhs)
{
    return HarmonicsMap(lhs, rhs, [](float a, float b) { return a + b; });
}

bool ScriptHarmonics::Equality(ScriptHarmonics lhs, ScriptHarmonics rhs)
{
    for (float ScriptHarmonics::*element : kHarmonicsElements)
    {
        // Stops at the first difference. A NaN makes the comparison false, so harmonics that hold
        // one aren't equal even to themselves.
        if (!(lhs.*element == rhs.*element))
            return false;
    }
    return true;
}

bool ScriptHarmonics::Equals_Impl(System::Object* other)
{
    // The type test has to come first, because the unboxing below reads the object as a
    // SphericalHarmonicsL2.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<ScriptHarmonics>()))
        return false;
    return Equality(*this, ScriptUnbox<ScriptHarmonics>(other));
}

std::int32_t ScriptHarmonics::GetHashCode_Impl()
{
    // Unsigned so that overflow wraps instead of being undefined. The first round gives 17 x 23 =
    // 391 plus the hash of r0. Each round multiplies what came before, so the result depends on
    // the element order in kHarmonicsElements.
    std::uint32_t hash = 17;
    for (float ScriptHarmonics::*element : kHarmonicsElements)
        hash = hash * 23u + static_cast<std::uint32_t>(ScriptFloatHash(this->*element));
    return static_cast<std::int32_t>(hash);
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Rendering::SphericalHarmonicsL2, "OrvixEngine.dll", "OrvixEngine.Rendering")
{
    using T = OrvixEngine::Rendering::SphericalHarmonicsL2;
    builder.Flags(kScriptTypeAttrPublic);
    // All 27 fields are floats, so there are no object references to report; adding a reference
    // field would make this line false.
    builder.SetHasReferences(false);
    // Private to script code, which reads and writes elements through get_Item and set_Item.
    ORVIX_PRIVATE_FIELDS(r0, r1, r2, r3, r4, r5, r6, r7, r8, g0, g1, g2, g3, g4, g5, g6, g7, g8, b0, b1, b2, b3,
                         b4, b5, b6, b7, b8);
    ORVIX_METHODS(Clear);
    BindingMethod<&T::INTERNAL_CALL_ClearInternal>(builder, "INTERNAL_CALL_ClearInternal", kScriptMethodPrivate);
    ORVIX_METHODS(AddAmbientLight);
    BindingMethod<&T::INTERNAL_CALL_AddAmbientLightInternal>(builder, "INTERNAL_CALL_AddAmbientLightInternal",
                                                             kScriptMethodPrivate);
    ORVIX_METHODS(AddDirectionalLight);
    BindingMethod<&T::INTERNAL_CALL_AddDirectionalLightInternal>(
        builder, "INTERNAL_CALL_AddDirectionalLightInternal", kScriptMethodPrivate);
    ORVIX_METHODS(get_Item, set_Item);
    // The casts pick one overload each, since &T::Multiply alone is ambiguous. Both are registered
    // under the same name and differ only in parameter order.
    builder.Method<static_cast<T (*)(T, float)>(&T::Multiply)>("Multiply");
    builder.Method<static_cast<T (*)(float, T)>(&T::Multiply)>("Multiply");
    ORVIX_METHODS(Add, Equality, NotEquals);
    // The C++ bodies are Equals_Impl and GetHashCode_Impl; the names listed here leave out the
    // suffix.
    ORVIX_OVERRIDES(Equals, GetHashCode);
}

// A required row of the engine's class table; nothing reads its members.
ORVIX_SCRIPT_CLASS(OrvixEngine::Rendering::ReflectionProbeBlendInfo, "OrvixEngine.dll", "OrvixEngine.Rendering")
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
}
} // namespace
