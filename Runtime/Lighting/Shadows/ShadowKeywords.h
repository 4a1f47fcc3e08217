// The shadow keywords through which receiver shaders learn how to read
// shadows: bits 5 to 12 of the pass's keyword set ("SHADOWS_OFF" ..
// "SHADOWS_SINGLE_CASCADE"). The render loop decides when to set and when to
// clear them. Main thread.
#pragma once

class GlobalShaderState;

enum ShadowLightType
{
    kShadowLightSpot = 0,
    kShadowLightDirectional = 1,
    kShadowLightPoint = 2,
};

enum ShadowType
{
    kShadowNone = 0,
    kShadowHard = 1,
    kShadowSoft = 2,
};

// Rewrites the shadow keywords for a light: "SHADOWS_SCREEN" when the
// receivers read a screen-space mask, "SHADOWS_CUBE" for a point light,
// "SHADOWS_DEPTH" otherwise; "SHADOWS_NATIVE" where the device compares
// depths itself, "SHADOWS_SOFT" and "SHADOWS_SPLIT_SPHERES" as asked.
void ApplyShadowKeywordBits(GlobalShaderState& passContext, int lightType, int shadowType, bool screenSpace,
                            bool soft);
// Clears keywords 5 to 12 and sets "SHADOWS_OFF".
void ClearShadowKeywordBits(GlobalShaderState& passContext);
