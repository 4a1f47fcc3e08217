// OrvixEngine.Rendering.SphericalHarmonicsL2: second-order spherical
// harmonics of red, green and blue for ambient and probe lighting, and
// OrvixEngine.Rendering.ReflectionProbeBlendInfo, the engine's record of a
// reflection probe blend (no members here). The harmonics are 27 floats in
// the native layout: the nine coefficients of red, then green, then blue;
// coefficient c of channel k is element 9k + c. Pure script code apart from
// the three light bodies. Any attached thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace OrvixEngine::Rendering
{
struct SphericalHarmonicsL2
{
    static constexpr std::int32_t kCoefficientCount = 9;
    static constexpr std::int32_t kElementCount = 27;

    float r0, r1, r2, r3, r4, r5, r6, r7, r8;
    float g0, g1, g2, g3, g4, g5, g6, g7, g8;
    float b0, b1, b2, b3, b4, b5, b6, b7, b8;

    // All 27 elements 0.
    void Clear();
    static void INTERNAL_CALL_ClearInternal(SphericalHarmonicsL2& sh);
    // Adds r, g and b to coefficient 0 of each channel; alpha unused.
    void AddAmbientLight(Color color);
    static void INTERNAL_CALL_AddAmbientLightInternal(Color& color, SphericalHarmonicsL2& sh);
    // The light's colour is scaled by 2 x intensity (alpha too) first.
    void AddDirectionalLight(Vector3 direction, Color color, float intensity);
    static void INTERNAL_CALL_AddDirectionalLightInternal(Vector3& direction, Color& color,
                                                          SphericalHarmonicsL2& sh);

    // Element rgb x 9 + coefficient; only that flat index is checked (0..26),
    // anything else raises IndexOutOfRangeException.
    float get_Item(std::int32_t rgb, std::int32_t coefficient);
    void set_Item(std::int32_t rgb, std::int32_t coefficient, float value);

    static SphericalHarmonicsL2 Multiply(SphericalHarmonicsL2 lhs, float rhs);
    static SphericalHarmonicsL2 Multiply(float lhs, SphericalHarmonicsL2 rhs);
    static SphericalHarmonicsL2 Add(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs);
    // Exact comparison of all 27 elements: a NaN element is never equal.
    static bool Equality(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs);
    static bool NotEquals(SphericalHarmonicsL2 lhs, SphericalHarmonicsL2 rhs) { return !Equality(lhs, rhs); }

    // Only against a boxed SphericalHarmonicsL2, then as ==.
    bool Equals_Impl(System::Object* other);
    // h = 17, then h = h x 23 + bits of each element, wrapping.
    std::int32_t GetHashCode_Impl();
};

struct ReflectionProbeBlendInfo
{
};
} // namespace OrvixEngine::Rendering
