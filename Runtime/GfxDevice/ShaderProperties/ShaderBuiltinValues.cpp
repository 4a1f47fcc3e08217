/*
 * Owns two pieces of shared state, the table of fall-back texture records and the maximum shader
 * LOD, and computes the time and colour-space vectors that shaders read. The records are built
 * together on the first request or by an explicit initialisation, and live until the clean-up. For
 * the vectors, SetBuiltinTimeValues collects the device, the clock and the colour space, then
 * passes plain numbers to WriteShaderTimeValues, which reads no global state itself.
 */
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr int kDimensionCount = 6;
constexpr std::int32_t kNoLODLimit = 2147483647;

// Indices of the built-in vector table.
enum
{
    kVecTime = 70,
    kVecSinTime = 71,
    kVecCosTime = 72,
    kVecPiTime = 73,
    kVecDeltaTime = 74,
    kVecColorSpaceGrey = 84,
    kVecColorSpaceDouble = 85,
    kVecColorSpaceLuminance = 86,
    kVecLightGammaCorrectionConsts = 87,
    kVecColorSpaceDielectricSpec = 98,
};

std::unique_ptr<Glintform::TexEnv> s_DefaultTexEnvs[kDimensionCount];
std::int32_t s_GlobalMaximumLOD = kNoLODLimit;

// The lower bound keeps the reciprocals written for the delta times finite: a delta of 0 becomes
// 0.005, so its reciprocal is 200. A one-second hitch becomes 0.2, with reciprocal 5.
float ClampDelta(float value)
{
    return std::min(std::max(value, 0.005f), 0.2f);
}
} // namespace

void InitShaderValueDefaults()
{
    // Slot 0 stands for the whole table, because the loop below fills all six slots and the
    // clean-up empties all six.
    if (s_DefaultTexEnvs[0] != nullptr)
        return;
    for (int dimension = 0; dimension < kDimensionCount; ++dimension)
    {
        auto texEnv = std::make_unique<Glintform::TexEnv>();
        // No texture, no "_ST" slot, no default name: a record of the
        // dimension that binds the dimension's default texture.
        texEnv->InitFromParsed("", dimension);
        s_DefaultTexEnvs[dimension] = std::move(texEnv);
    }
    // Reached only when the table was empty, so a limit set before the first initialisation is
    // replaced here, while one set afterwards survives later calls.
    s_GlobalMaximumLOD = kNoLODLimit;
}

// Pointers handed out by GetDefaultTexEnv dangle after this. The LOD limit is left alone, but the
// next initialisation resets it.
void CleanupShaderValueDefaults()
{
    for (std::unique_ptr<Glintform::TexEnv>& texEnv : s_DefaultTexEnvs)
        texEnv.reset();
}

Glintform::TexEnv* GetDefaultTexEnv(int dimension)
{
    InitShaderValueDefaults();
    // An unknown dimension falls back to 2D, so the index stays in range. The table keeps
    // ownership of the record returned.
    if (dimension < 0 || dimension >= kDimensionCount)
        dimension = Glintform::kTexDim2D;
    return s_DefaultTexEnvs[dimension].get();
}

std::int32_t GetGlobalMaximumShaderLOD()
{
    return s_GlobalMaximumLOD;
}

void SetGlobalMaximumShaderLOD(std::int32_t lod)
{
    s_GlobalMaximumLOD = lod;
}

void SetBuiltinTimeValues(float t)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
    {
        ReportLogMessageOnce("Shader time values need a graphics device", kLogModeError, 0);
        return;
    }
    const TimeManager* time = GetTimeManager();
    // Only the time can be overridden by the caller; both deltas come from the time manager.
    // Without a manager they are 0, which the clamp turns into 0.005.
    if (t < 0.0f)
        t = time != nullptr ? static_cast<float>(time->GetTimeSinceSceneLoad()) : 0.0f;
    WriteShaderTimeValues(device->GetBuiltinParamValues(), t, time != nullptr ? time->GetDeltaTime() : 0.0f,
                          time != nullptr ? time->GetSmoothDeltaTime() : 0.0f, ShaderServices::GetActiveColorSpace());
}

void WriteShaderTimeValues(BuiltinShaderParamValues& values, float t, float deltaTime, float smoothDeltaTime,
                           int colorSpace)
{
    const float dt = ClampDelta(deltaTime);
    const float sdt = ClampDelta(smoothDeltaTime);
    // For t = 2 this is (0.1, 2, 4, 6).
    values.SetVectorParam(kVecTime, Vector4f(t * 0.05f, t, t * 2.0f, t * 3.0f));
    const float angles[4] = {t / 8.0f, t / 4.0f, t / 2.0f, t};
    values.SetVectorParam(kVecSinTime,
                          Vector4f(std::sin(angles[0]), std::sin(angles[1]), std::sin(angles[2]), std::sin(angles[3])));
    values.SetVectorParam(kVecCosTime,
                          Vector4f(std::cos(angles[0]), std::cos(angles[1]), std::cos(angles[2]), std::cos(angles[3])));
    const float pi = 3.1415927f;
    // The remainder keeps each component within one span of pi however long the player runs: t = 4
    // gives about 0.858 in x.
    values.SetVectorParam(kVecPiTime, Vector4f(std::fmod(t, pi), std::fmod(t * 2.0f, pi), std::fmod(t * 3.0f, pi),
                                               std::fmod(t * 4.0f, pi)));
    values.SetVectorParam(kVecDeltaTime, Vector4f(dt, 1.0f / dt, sdt, 1.0f / sdt));

    // Every value other than 1 takes the else branch, but the last vector below tests for 0. A
    // value such as -1 therefore gets the 0.5 grey together with the non-gamma light constants.
    if (colorSpace == 1)
    {
        values.SetVectorParam(kVecColorSpaceGrey, Vector4f(0.21404114f, 0.21404114f, 0.21404114f, 0.5f));
        values.SetVectorParam(kVecColorSpaceDouble, Vector4f(4.5947938f, 4.5947938f, 4.5947938f, 2.0f));
        values.SetVectorParam(kVecColorSpaceDielectricSpec,
                              Vector4f(0.04000205f, 0.04000205f, 0.04000205f, 1.0f - 0.04000205f));
        values.SetVectorParam(kVecColorSpaceLuminance, Vector4f(0.039681915f, 0.45802179f, 0.0060965396f, 1.0f));
    }
    else
    {
        values.SetVectorParam(kVecColorSpaceGrey, Vector4f(0.5f, 0.5f, 0.5f, 0.5f));
        values.SetVectorParam(kVecColorSpaceDouble, Vector4f(2.0f, 2.0f, 2.0f, 2.0f));
        values.SetVectorParam(kVecColorSpaceDielectricSpec,
                              Vector4f(0.22092226f, 0.22092226f, 0.22092226f, 1.0f - 0.22092226f));
        values.SetVectorParam(kVecColorSpaceLuminance, Vector4f(0.22f, 0.707f, 0.071f, 0.0f));
    }
    // Only an explicit gamma space (0) takes the gamma constants.
    values.SetVectorParam(kVecLightGammaCorrectionConsts,
                          colorSpace == 0 ? Vector4f(0.57937318f, 0.021774162f, 97.005867f, 0.60024792f)
                                          : Vector4f(0.78539819f, 0.15915494f, 8.0f, 0.79788452f));
}
