/*
 * Lets animation curves drive a renderer's material slots and shader values. GenerateBinding packs
 * a curve's attribute text into a 32-bit word, BindValue turns that word into the form kept in the
 * BoundCurve, and the get and set calls decode it on each access. A slot curve's word is a plain
 * index, while a property curve's word packs name, component and value kind. Property reads try
 * the renderer's property block first and then its materials, but writes go to the block alone.
 * The binding objects and the emission ID are file-level state that
 * RegisterRendererAnimationBindings fills in.
 */
#include "Runtime/Camera/Renderer/RendererAnimationBinding.h"

#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Camera/Renderer/Renderer.h"
#include "Runtime/Core/Callbacks/IEnlighten.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyBlock.h"
#include "Runtime/Materials/Material/Material.h"

#include <memory>
#include <string>

namespace
{
constexpr std::string_view kMaterialSlotPrefix = "m_Materials.Array.data[";
constexpr std::string_view kMaterialPropertyPrefix = "material.";
// Dynamic lightmap indices above this mean "no real-time lightmap".
constexpr int kMaxRealtimeLightmapIndex = 0xFFFD;

// These values are the top two bits of the attribute word, so they must stay in step with the
// header's flag bits: 0x40000000 >> 30 is 1 (colour), 0x80000000 >> 30 is 2 (float), and neither
// bit set means a vector.
enum RendererBindingValueKind
{
    kRendererBindingVector = 0,
    kRendererBindingColor = 1,
    kRendererBindingFloat = 2,
};

std::unique_ptr<RendererAnimationBinding> s_MaterialSlotBinding;
std::unique_ptr<RendererMaterialAnimationBinding> s_MaterialPropertyBinding;
std::int32_t s_EmissionColorID = -1;

int ValueKindOf(std::uint32_t attribute)
{
    return static_cast<int>(attribute >> 30);
}

int ComponentOf(std::uint32_t attribute)
{
    return static_cast<int>((attribute >> kRendererBindingComponentShift) & 3u);
}

std::int32_t NameIDOf(std::uint32_t attribute)
{
    // Unbound names were stored as -1 masked to 28 bits.
    const std::uint32_t id = attribute & kRendererBindingNameMask;
    // All 28 bits set is reserved for "no property", so that pattern widens back to -1 and callers
    // can test for id < 0.
    return id == kRendererBindingNameMask ? -1 : static_cast<std::int32_t>(id);
}

// The signed decimal after the bracket: blanks skipped, stops at the first
// non-digit, no digits give 0.
long ParseSlotNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\f' || text[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10 + (text[i] - '0');
    return negative ? -value : value;
}

int ComponentOfLetter(char letter, bool& isColor)
{
    // Colour and vector letters share component numbers, so this flag is the only thing that tells
    // "r" from "x" afterwards. It is false for an unknown letter too.
    isColor = letter == 'r' || letter == 'g' || letter == 'b' || letter == 'a';
    switch (letter)
    {
    case 'r':
    case 'x':
        return 0;
    case 'g':
    case 'y':
        return 1;
    case 'b':
    case 'z':
        return 2;
    case 'a':
    case 'w':
        return 3;
    default:
        return -1;
    }
}

float ComponentOfColor(const ColorRGBAf& color, int component)
{
    const float values[4] = {color.r, color.g, color.b, color.a};
    return values[component];
}
} // namespace

void RendererAnimationBinding::SetPPtrValue(const BoundCurve& bound, InstanceID value) const
{
    auto* renderer = static_cast<Renderer*>(bound.targetObject);
    // The unsigned compare covers both ends: a slot parsed as -2 was stored as 0xFFFFFFFE and
    // fails here just like one past the last material. Such a write is dropped.
    if (bound.attribute < static_cast<std::uint32_t>(renderer->GetMaterialCount()))
        renderer->SetMaterialAt(value, static_cast<int>(bound.attribute));
}

InstanceID RendererAnimationBinding::GetPPtrValue(const BoundCurve& bound) const
{
    const auto* renderer = static_cast<const Renderer*>(bound.targetObject);
    if (bound.attribute < static_cast<std::uint32_t>(renderer->GetMaterialCount()))
        return renderer->GetMaterial(static_cast<int>(bound.attribute));
    return kInstanceIDNone;
}

bool RendererAnimationBinding::GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                                               std::uint32_t& outAttribute) const
{
    if (attribute.find(']') == std::string_view::npos || !attribute.starts_with(kMaterialSlotPrefix))
        return false;
    // For "m_Materials.Array.data[2]" the remaining text is "2]", and parsing stops at the bracket
    // with 2.
    const long slot = ParseSlotNumber(attribute.substr(kMaterialSlotPrefix.size()));
    // Slots hold object references, so a float curve on the same path is refused.
    if (slot == -1 || !isReferenceCurve)
        return false;
    outAttribute = static_cast<std::uint32_t>(slot);
    return true;
}

int RendererAnimationBinding::BindValue(std::uint32_t attribute, BoundCurve& bound) const
{
    bound.attribute = attribute;
    return Orvix::Material::kClassID;
}

bool RendererMaterialAnimationBinding::GenerateBinding(std::string_view attribute, bool isReferenceCurve,
                                                       std::uint32_t& outAttribute) const
{
    if (isReferenceCurve || !attribute.starts_with(kMaterialPropertyPrefix))
        return false;
    const std::string_view rest = attribute.substr(kMaterialPropertyPrefix.size());
    const std::size_t dot = rest.find('.');
    // No dot after the prefix means a whole float property. For "material._Glossiness" the word is
    // the float bit plus the low 28 bits of the name's hash, with component 0.
    if (dot == std::string_view::npos)
    {
        const std::string name(rest);
        GetPropertyNameID(name.c_str());
        outAttribute = kRendererBindingFloatBit | (PropertyNameHash(name.c_str()) & kRendererBindingNameMask);
        return true;
    }
    const std::string name(rest.substr(0, dot));
    // The returned ID is dropped because the generated word carries the hash; BindValue does the
    // change from hash to ID.
    GetPropertyNameID(name.c_str());
    // Exactly one character must follow the first dot. "_Color.r" has its dot at 6 and size 8, so
    // it passes; "_Color.rg" has size 9 and is refused. The check also guarantees that rest[dot +
    // 1] exists.
    if (dot + 2 != rest.size())
        return false;
    bool isColor = false;
    const int component = ComponentOfLetter(rest[dot + 1], isColor);
    if (component < 0)
        return false;
    // "material._Color.g" gives component 1 with the colour bit, so the top four bits are 0x5;
    // ".y" on the same name gives 0x1.
    outAttribute = (PropertyNameHash(name.c_str()) & kRendererBindingNameMask) |
                   (static_cast<std::uint32_t>(component) << kRendererBindingComponentShift) |
                   (isColor ? kRendererBindingColorBit : 0u);
    return true;
}

int RendererMaterialAnimationBinding::BindValue(std::uint32_t attribute, BoundCurve& bound) const
{
    const std::int32_t id = FindPropertyIDByHash(attribute & kRendererBindingNameMask);
    // Only the name bits are replaced; component and kind pass through unchanged. An ID of -1
    // becomes 0x0FFFFFFF here, which NameIDOf reads back as -1.
    bound.attribute = (attribute & ~kRendererBindingNameMask) | (static_cast<std::uint32_t>(id) & kRendererBindingNameMask);
    return kBoundValueKind;
}

float RendererMaterialAnimationBinding::GetFloatValue(const BoundCurve& bound) const
{
    const auto* renderer = static_cast<const Renderer*>(bound.targetObject);
    const std::int32_t id = NameIDOf(bound.attribute);
    const int component = ComponentOf(bound.attribute);
    const int kind = ValueKindOf(bound.attribute);
    if (id < 0)
        return 0.0f;
    // The block is asked first because SetFloatValue writes there, so an animated value is read
    // back in preference to the material's own. A property absent from the block falls through to
    // the materials.
    if (const ShaderPropertyBlock* block = renderer->GetCustomPropertyBlock())
    {
        if (kind == kRendererBindingColor)
        {
            ColorRGBAf color;
            if (block->GetColor(id, color))
                return ComponentOfColor(color, component);
        }
        else if (kind == kRendererBindingFloat)
        {
            if (const float* value = block->GetFloat(id))
                return *value;
        }
        else if (const float* vector = block->GetVector(id))
        {
            return vector[component];
        }
    }
    for (int i = 0; i < renderer->GetMaterialCount(); ++i)
    {
        Orvix::Material* material = PPtr<Orvix::Material>(renderer->GetMaterial(i)).Get();
        // The first loaded material that has the property answers for the whole renderer; empty
        // slots and materials without it are passed over.
        if (material == nullptr || !material->HasProperty(id))
            continue;
        if (kind == kRendererBindingFloat)
            return material->GetFloat(id);
        // Vector properties take this path as well, with x, y, z, w read as r, g, b, a.
        return ComponentOfColor(material->GetColor(id), component);
    }
    return 0.0f;
}

void RendererMaterialAnimationBinding::SetFloatValue(const BoundCurve& bound, float value) const
{
    auto* renderer = static_cast<Renderer*>(bound.targetObject);
    const std::int32_t id = NameIDOf(bound.attribute);
    if (id < 0)
        return;
    const int component = ComponentOf(bound.attribute);
    const int kind = ValueKindOf(bound.attribute);
    ShaderPropertyBlock& block = renderer->GetOrCreatePropertyBlock();
    // Each call writes one component, so a colour animated in four channels arrives as four
    // separate calls. Red, green and blue go through the gamma setter, while alpha and vector
    // components are stored as plain numbers.
    if (kind == kRendererBindingFloat)
        block.SetFloat(id, value);
    else if (kind == kRendererBindingColor && component < 3)
        block.SetFloatGamma(id, 4, component, value);
    else
        block.SetFloatComponent(id, 4, component, value);
    // The hash is refreshed before the early returns below, so it follows every write and not just
    // emission ones.
    block.ComputeHash();

    // The real-time GI follows an animated emission once per colour (b is
    // written after r and g).
    if (component != 2 || id != s_EmissionColorID || kind == kRendererBindingFloat)
        return;
    // Two values mean no real-time lightmap: a negative index, and one above the limit, such as
    // 0xFFFE (65534 against 65533).
    const int dynamicLightmap = renderer->GetLightmapIndex(1);
    if (dynamicLightmap < 0 || dynamicLightmap > kMaxRealtimeLightmapIndex)
        return;
    // The colour is read back from the block, not built from value, because this call supplied
    // only one of its components.
    const float* emission = block.GetVector(id);
    IEnlighten* enlighten = GetIEnlighten();
    if (emission == nullptr || enlighten == nullptr)
        return;
    enlighten->WriteRendererEmissionColor(
        *renderer, ColorRGBAf(emission[0], emission[1], emission[2], emission[3]));
}

void RegisterRendererAnimationBindings()
{
    s_EmissionColorID = GetPropertyNameID("_EmissionColor");
    IAnimation* animation = GetIAnimation();
    if (animation == nullptr)
        return;
    // The animation module receives raw pointers while these statics keep ownership, so the
    // objects must outlive its use of them.
    s_MaterialSlotBinding = std::make_unique<RendererAnimationBinding>();
    s_MaterialPropertyBinding = std::make_unique<RendererMaterialAnimationBinding>();
    animation->RegisterBinding(Renderer::kClassID, RendererAnimationBinding::kBindingKind, s_MaterialSlotBinding.get());
    animation->RegisterBinding(Renderer::kClassID, RendererMaterialAnimationBinding::kBindingKind,
                               s_MaterialPropertyBinding.get());
}

void UnregisterRendererAnimationBindings()
{
    s_MaterialSlotBinding.reset();
    s_MaterialPropertyBinding.reset();
}
