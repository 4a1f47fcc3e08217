/*
 * Builds a shader name from a material's enabled keywords and looks that shader up. The static
 * constructor fills a table of tags with their keywords; FindVariantShader picks a base name from
 * the current shader, walks the table to append tags, then chooses the prefix by whether the name
 * grew. Adding a row or moving one changes the names produced, so the shaders must be named to
 * match.
 */
#include "Scripts/Game/Utility/Tools/ShaderVariantTable.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Tools/ShaderFeatureNames.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/Shader.h"

#include <cstdint>
#include <initializer_list>

namespace Kelvandor
{
using OrvixEngine::Material;
using OrvixEngine::Shader;
using System::String;

namespace
{
ScriptArray<String*>* Entry(std::initializer_list<String*> texts)
{
    auto* entry = ScriptArrayNew<String*>(static_cast<std::int64_t>(texts.size()));
    std::int32_t i = 0;
    for (String* text : texts)
        entry->AtUnchecked(i++) = text;
    return entry;
}
} // namespace

void ShaderVariantTable::StaticCtor()
{
    namespace Names = ShaderFeatureNames;
    auto* table = ScriptNew<VariantList>();
    table->Add(Entry({Names::ShimmerTag(), Names::ShimmerKeyword()}));
    // Two keywords lead to the same tag, so soft and normal ripple share one variant name.
    table->Add(Entry({Names::RippleTag(), Names::SoftRippleKeyword(), Names::RippleKeyword()}));
    table->Add(Entry({Names::GrainTag(), Names::GrainKeyword()}));
    table->Add(Entry({Names::TintTag(), Names::TintKeyword()}));
    table->Add(Entry({Names::ShadeTag(), Names::ShadeKeyword()}));
    table->Add(Entry({Names::GlowTag(), Names::GlowKeyword()}));
    table->Add(Entry({Names::FadeTag(), Names::FadeKeyword()}));
    variants = table;
}

Shader* ShaderVariantTable::FindVariantShader(Material* material)
{
    namespace Names = ShaderFeatureNames;
    ScriptNullCheck(material);
    Shader* current = material->get_shader();
    // A material without a shader skips the name test and falls to the plain base name.
    const bool marked = OrvixEngine::Object::op_Inequality(current, nullptr) &&
                        current->get_name()->ToLower()->Contains(Names::CrystalMarker());
    String* name = marked ? Names::CrystalBaseName() : Names::PlainBaseName();
    String* const base = name;
    ScriptArray<String*>* keywords = ScriptNullCheck(material->get_shaderKeywords());
    VariantList* table = variants;
    // The table is the outer loop so that its order decides the tag order. A crystal material
    // listing GLOW_ON before SHIMMER_ON still gives "Crystal_Shimmer_Glow".
    for (std::int32_t e = 0; e < table->get_Count(); ++e)
    {
        ScriptArray<String*>* entry = table->get_Item(e);
        for (std::int32_t k = 0; k < keywords->Length(); ++k)
        {
            // Starts at 1 because element 0 is the tag itself, not a keyword.
            for (std::int32_t n = 1; n < entry->Length(); ++n)
            {
                if (String::Equals(keywords->AtUnchecked(k), entry->AtUnchecked(n)))
                    name = String::Concat(name, Names::TagSeparator(), entry->AtUnchecked(0));
            }
        }
    }
    name = name->TrimEnd();
    // An unchanged name means no keyword matched: "Surface" becomes "Materials/Surface", while
    // "Surface_Tint" becomes "Materials/Variants/Surface_Tint".
    String* prefix = String::Equals(name, base) ? Names::UntaggedPrefix() : Names::TaggedPrefix();
    return Shader::Find(String::Concat(prefix, name));
}

namespace
{
ORVIX_SCRIPT_CLASS(ShaderVariantTable, kGameImage, kGameNamespace)
{
    // Abstract and sealed together are how the runtime's metadata marks a static class, which can
    // be neither created nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(variants);
    ORVIX_METHODS(FindVariantShader);
}
} // namespace
} // namespace Kelvandor
