// The constants through which receivers of a directional light's cascaded
// shadow map pick and read their cascade: the extra world-to-shadow
// matrices, the split distances and spheres, the cascade scales, and the
// single-cascade keyword. Main thread.
#pragma once

class GlobalShaderState;
class Matrix4x4f;
struct Vector4f;

// worldToShadow[0] ("_World2Shadow") is the render loop's; this writes
// matrices 1 to 3, "_LightSplitsNear" (distances 0..3), "_LightSplitsFar"
// (1..4), the spheres (centre, squared radius) and their squared radii, and
// "orvix_ShadowCascadeScales" = (1, s1, s2, s3) with sk the ratio of cascade
// 0's texel size to cascade k's. Sets "SHADOWS_SINGLE_CASCADE" below two
// cascades, clears it otherwise.
void WriteCascadeReceiverConstants(const Matrix4x4f worldToShadow[4], int cascadeCount,
                                   const float splitDistances[5], const Vector4f splitSpheres[4],
                                   GlobalShaderState& passContext);
