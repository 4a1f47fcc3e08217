/*
 * Fills the device's built-in shader values with the data of up to four cascades and sets or
 * clears the single-cascade keyword on the pass. All four slots are written whatever the cascade
 * count, so the caller's arrays must be filled to their full length even for one cascade.
 */
#include "Runtime/Lighting/Shadows/ShadowReceiverConstants.h"

#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"

#include <cmath>

namespace
{
// The built-in keyword index, fixed by its registration order.
constexpr int kKeywordShadowsSingleCascade = 12;

// Length of the matrix's first column: how far one world unit along x moves a point in shadow
// space, so a cascade that covers more ground gives a smaller value.
float ReceiverAxisXLength(const Matrix4x4f& matrix)
{
    const float x = matrix.Get(0, 0);
    const float y = matrix.Get(1, 0);
    const float z = matrix.Get(2, 0);
    return std::sqrt(x * x + y * y + z * z);
}
} // namespace

void WriteCascadeReceiverConstants(const Matrix4x4f worldToShadow[4], int cascadeCount,
                                   const float splitDistances[5], const Vector4f splitSpheres[4],
                                   GlobalShaderState& passContext)
{
    BuiltinShaderParamValues& values = GetGfxDevice().GetBuiltinParamValues();
    // 1.
    SetBuiltinMatrixByName(values, "_World2Shadow1", worldToShadow[1]);
    SetBuiltinMatrixByName(values, "_World2Shadow2", worldToShadow[2]);
    SetBuiltinMatrixByName(values, "_World2Shadow3", worldToShadow[3]);
    // 2.
    SetBuiltinVectorByName(values, "_LightSplitsNear",
                           Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]));
    // Shares its inner values with the near set: with distances 0, 10, 25, 50 and 100, cascade 1
    // runs from 10 to 25.
    SetBuiltinVectorByName(values, "_LightSplitsFar",
                           Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]));
    // 3.
    static const char* const kSphereNames[4] = {"orvix_ShadowSplitSpheres0", "orvix_ShadowSplitSpheres1",
                                                "orvix_ShadowSplitSpheres2", "orvix_ShadowSplitSpheres3"};
    for (int k = 0; k < 4; ++k)
        SetBuiltinVectorByName(values, kSphereNames[k], splitSpheres[k]);
    SetBuiltinVectorByName(values, "orvix_ShadowSplitSqRadii",
                           Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w));
    // 4. How much larger cascade k's texels are than cascade 0's; the small
    // term keeps a zero matrix from dividing by zero.
    const float first = ReceiverAxisXLength(worldToShadow[0]) + 1e-6f;
    // Entry 0 stays 1 as the reference. With axis lengths 0.1 for cascade 0 and 0.05 for cascade
    // 1, scale 1 comes out as about 2.
    float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (int k = 1; k < 4; ++k)
        scales[k] = first / (ReceiverAxisXLength(worldToShadow[k]) + 1e-6f);
    SetBuiltinVectorByName(values, "orvix_ShadowCascadeScales", Vector4f(scales[0], scales[1], scales[2], scales[3]));
    // 5.
    if (cascadeCount < 2)
        passContext.m_Keywords.Enable(kKeywordShadowsSingleCascade);
    else
        passContext.m_Keywords.Disable(kKeywordShadowsSingleCascade);
}
