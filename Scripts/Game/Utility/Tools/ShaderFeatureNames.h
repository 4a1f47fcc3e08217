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

// MaterialFeatureMenu: its keywords outside the variant table, its property
// names, the material marker, the simple shader, and its texts and styles.
// The shimmer, ripple and glow toggles carry the tags above as labels.
namespace Kelvandor::ShaderFeatureNames
{
inline constexpr const char* kMenuRimKeyword = "RIM_ON";
inline constexpr const char* kMenuDetailKeyword = "DETAIL_ON";
inline constexpr const char* kMenuFacetKeyword = "FACET_ON";
inline constexpr const char* kMenuScaleProperty = "_DetailScale";
inline constexpr const char* kMenuTextureProperty = "_DetailTex";
inline constexpr const char* kMenuGlossProperty = "_Gloss";
inline constexpr const char* kMenuStrengthProperty = "_Strength";
// The lit shader's own colour, so a tint shows.
inline constexpr const char* kMenuColorProperty = "_Color";
// In the material's name, as written.
inline constexpr const char* kMenuMaterialMarker = "Crystal";
inline constexpr const char* kMenuSimpleShader = "Materials/Simple";
// The error of a variant with no shader: lead-in, keywords, middle, name, end.
inline constexpr const char* kMenuMissingVariantLead = "No shader variant for the keywords ";
inline constexpr const char* kMenuMissingVariantMiddle = " of the material ";
inline constexpr const char* kMenuMissingVariantEnd = "; it keeps its shader.";
inline constexpr const char* kMenuKeywordSeparator = ",";
inline constexpr const char* kMenuModelCaption = "Model:";
inline constexpr const char* kMenuModelBButton = "Stone";
inline constexpr const char* kMenuModelAButton = "Gem";
inline constexpr const char* kMenuSelectedStyle = "box";
inline constexpr const char* kMenuNormalStyle = "button";
inline constexpr const char* kMenuFacetCaption = "Facets:";
inline constexpr const char* kMenuFacetOff = "Smooth";
inline constexpr const char* kMenuFacetOn = "Faceted";
inline constexpr const char* kMenuNote = "Facets change the gem only.";
inline constexpr const char* kMenuNoteStyle = "label";
inline constexpr const char* kMenuNoteOverStyle = "box";
inline constexpr const char* kMenuQualityCaption = "Quality:";
inline constexpr const char* kMenuQualityPrevious = "<";
inline constexpr const char* kMenuQualityNext = ">";
inline constexpr const char* kMenuQualityStyle = "box";
inline constexpr const char* kMenuSimpleLead = "Simple shaders for the ";
inline constexpr const char* kMenuSimpleGem = "gem";
inline constexpr const char* kMenuSimpleStone = "stone";
inline constexpr const char* kMenuFeatureCaption = "Features:";
inline constexpr const char* kMenuRimToggle = "Rim";
inline constexpr const char* kMenuTintToggle = "Tint";
inline constexpr const char* kMenuDarkToggle = "Dark";
inline constexpr const char* kMenuGlossLabel = "Gloss";
inline constexpr const char* kMenuStrengthLabel = "Strength";
inline constexpr const char* kMenuDetailCaption = "Detail:";
inline constexpr const char* kMenuDetailToggle = "Detail texture";
inline constexpr const char* kMenuTexturePrevious = "<";
inline constexpr const char* kMenuTextureNext = ">";
inline constexpr const char* kMenuScaleLabel = "Detail scale";
inline constexpr const char* kMenuAngleCaption = "Turn the light:";
inline constexpr const char* kMenuHelp1 = "Drag to turn the model, right-drag to raise the camera.";
inline constexpr const char* kMenuHelp2 = "Scroll or use the arrows to move closer.";
inline constexpr const char* kMenuHelp3 = "Press R to reset the view.";
} // namespace Kelvandor::ShaderFeatureNames
