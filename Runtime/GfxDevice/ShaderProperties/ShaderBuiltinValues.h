// The shader system's own built-in values: the fall-back texture records per
// texture dimension, the global maximum shader LOD, and the per-frame time
// vectors and colour-space constants every shader can read. Main thread.
#pragma once

#include <cstdint>

class BuiltinShaderParamValues;
namespace Glintform
{
class TexEnv;
}

// Creates the six fall-back texture records and sets the global maximum LOD;
// later calls do nothing until CleanupShaderValueDefaults.
void InitShaderValueDefaults();
// Frees the fall-back records (the shader system's clean-up).
void CleanupShaderValueDefaults();
// The fall-back record of a texture dimension (0 to 5), made on first use.
Glintform::TexEnv* GetDefaultTexEnv(int dimension);
std::int32_t GetGlobalMaximumShaderLOD();
void SetGlobalMaximumShaderLOD(std::int32_t lod);

// Writes "_Time", "_SinTime", "_CosTime", "_PiTime", "orvix_DeltaTime" and the
// colour-space constants into the current device's built-in vectors. A
// negative time takes the time manager's current time.
void SetBuiltinTimeValues(float time);
// The arithmetic of SetBuiltinTimeValues: delta times are clamped to
// [0.005, 0.2]; colour space 1 is linear, 0 gamma.
void WriteShaderTimeValues(BuiltinShaderParamValues& values, float time, float deltaTime, float smoothDeltaTime,
                           int colorSpace);
