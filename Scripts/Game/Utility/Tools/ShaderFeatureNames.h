// The texts the shader variant table and the material feature menu must
// agree on: each variant tag, the keywords that call for it, the family
// marker, the two base names, the separator and the two prefixes. A variant
// shader is named prefix + base name + separator + tag per enabled feature,
// so the data that builds the variants spells its names from these too.
// The tags of the shimmer, ripple and glow features are also the labels of
// the menu's toggles for them.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptString.h"

namespace Kelvandor::ShaderFeatureNames
{
// Tags, in the table's order.
inline System::String* ShimmerTag()
{
    return ORVIX_STR("Shimmer");
}
inline System::String* RippleTag()
{
    return ORVIX_STR("Ripple");
}
inline System::String* GrainTag()
{
    return ORVIX_STR("Grain");
}
inline System::String* TintTag()
{
    return ORVIX_STR("Tint");
}
inline System::String* ShadeTag()
{
    return ORVIX_STR("Shade");
}
inline System::String* GlowTag()
{
    return ORVIX_STR("Glow");
}
inline System::String* FadeTag()
{
    return ORVIX_STR("Fade");
}

// Keywords. The menu switches shimmer, ripple, tint, shade and glow; the
// soft ripple, grain and fade keywords only come from material data.
inline System::String* ShimmerKeyword()
{
    return ORVIX_STR("SHIMMER_ON");
}
inline System::String* SoftRippleKeyword()
{
    return ORVIX_STR("RIPPLE_SOFT");
}
inline System::String* RippleKeyword()
{
    return ORVIX_STR("RIPPLE_ON");
}
inline System::String* GrainKeyword()
{
    return ORVIX_STR("GRAIN_ON");
}
inline System::String* TintKeyword()
{
    return ORVIX_STR("TINT_ON");
}
inline System::String* ShadeKeyword()
{
    return ORVIX_STR("SHADE_ON");
}
inline System::String* GlowKeyword()
{
    return ORVIX_STR("GLOW_ON");
}
inline System::String* FadeKeyword()
{
    return ORVIX_STR("FADE_ON");
}

// Lower case: it is looked for in the lower-cased shader name.
inline System::String* CrystalMarker()
{
    return ORVIX_STR("crystal");
}
inline System::String* PlainBaseName()
{
    return ORVIX_STR("Surface");
}
inline System::String* CrystalBaseName()
{
    return ORVIX_STR("Crystal");
}
inline System::String* TagSeparator()
{
    return ORVIX_STR("_");
}
inline System::String* UntaggedPrefix()
{
    return ORVIX_STR("Materials/");
}
inline System::String* TaggedPrefix()
{
    return ORVIX_STR("Materials/Variants/");
}
} // namespace Kelvandor::ShaderFeatureNames
