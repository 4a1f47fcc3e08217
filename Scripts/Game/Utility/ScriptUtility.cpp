/*
 * Implements stateless helpers for lookup, paths, number ranges, colours, textures and tweens,
 * plus a shuffle that keeps one shared random generator. Colours travel in three forms, the
 * engine's float and byte types and the serializable ColorRecord, with hexadecimal text as a
 * fourth way in and out. The layout tweens start from what SnapshotRegistry recorded, so a
 * transform has to be recorded there before they are called. The alpha tweens share
 * TweenColorAlpha, which sets the start colour at once and leaves the rest to the tween kit.
 */
#include "Scripts/Game/Utility/ScriptUtility.h"

#include "Platform/ScriptRuntime/BaseLibrary/Encoding.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/TweenKit/TweenKit.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/Tools/TransformSnapshots.h"
#include "Scripts/OrvixEngine/Application.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/Material.h"
#include "Scripts/OrvixEngine/Mathf.h"
#include "Scripts/OrvixEngine/Random.h"
#include "Scripts/OrvixEngine/Renderer.h"
#include "Scripts/OrvixEngine/Sprite.h"
#include "Scripts/OrvixEngine/TextComponents.h"
#include "Scripts/OrvixEngine/Texture.h"
#include "Scripts/OrvixEngine/Transform.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace Kelvandor
{
using OrvixEngine::Application;
using OrvixEngine::Color;
using OrvixEngine::Color32;
using OrvixEngine::Transform;
using System::String;

namespace
{
// Folder texts of the two path layouts and the file suffix.
constexpr const char* kEditorFolder = "/Data/";
constexpr const char* kPlayerFolder = "/GameData/";
// Steps out of the data path into a sibling folder: a data path of "X/App" gives
// "X/App/../GameData/" followed by the name.
constexpr const char* kDesktopFolder = "/../GameData/";
constexpr const char* kSuffix = "";

// The parts are joined as they are, so the folder text must bring its own leading and trailing
// slash.
String* InDataFolder(const char* folder, String* name)
{
    return String::Concat(Application::get_dataPath(), folder, name, kSuffix);
}

// One byte of two hexadecimal digits, white space around them allowed.
std::uint8_t ParseHexByte(String* pair)
{
    // The trim is what admits a pair such as " 7", since from_chars skips no white space itself.
    const std::string digits = ScriptStringToUTF8(pair->Trim());
    unsigned value = 0;
    const char* end = digits.data() + digits.size();
    // Parsing stops at the first character that is no digit: "1G" yields 1 with the pointer short
    // of the end, which is why the pointer is compared as well as the error code.
    const auto parsed = std::from_chars(digits.data(), end, value, 16);
    // from_chars takes a leading minus sign, which the number style refuses.
    if (digits.empty() || digits[0] == '-' || parsed.ec != std::errc() || parsed.ptr != end)
        ScriptRaise<System::FormatException>("Input string was not in the correct format.");
    // The callers pass two characters, so the value is at most FF, or 255, and the cast loses
    // nothing.
    return static_cast<std::uint8_t>(value);
}
} // namespace

void ColorRecord::Ctor(Color32 color)
{
    r = color.r;
    g = color.g;
    b = color.b;
    a = color.a;
}

Transform* ScriptUtility::FindDescendant(Transform* parent, String* name)
{
    if (!OrvixEngine::Object::op_Implicit(parent))
        return nullptr;
    const std::int32_t count = parent->get_childCount();
    for (std::int32_t i = 0; i < count; ++i)
    {
        Transform* child = parent->GetChild(i);
        if (String::Equals(ScriptNullCheck(child)->get_name(), name))
            return child;
        // The child's whole subtree is searched before its next sibling. With children A and X,
        // where A also holds an X, the one inside A is returned.
        if (Transform* found = FindDescendant(child, name); found != nullptr)
            return found;
    }
    return nullptr;
}

String* ScriptUtility::DataFilePath(String* name)
{
    switch (Application::get_platform())
    {
    case 1:
        return InDataFolder(kEditorFolder, name);
    case 0:
    case 2:
    case 7:
        return InDataFolder(kPlayerFolder, name);
    default:
        return String::get_Empty();
    }
}

// Codes 0 and 7 are where this departs from DataFilePath: they leave the data path through
// kDesktopFolder, while DataFilePath stays inside it. Codes 1 and 2 use the same folders in both,
// so a change to one method's layout usually needs a look at the other.
String* ScriptUtility::DataFileUrl(String* name, bool withPrefix)
{
    String* path = String::get_Empty();
    switch (Application::get_platform())
    {
    case 0:
    case 7:
        path = InDataFolder(kDesktopFolder, name);
        break;
    case 2:
        path = InDataFolder(kPlayerFolder, name);
        break;
    case 1:
        path = InDataFolder(kEditorFolder, name);
        break;
    default:
        break;
    }
    return withPrefix ? String::Concat(kUrlPrefix, path) : path;
}

float ScriptUtility::Remap(float inMin, float inMax, float outMin, float outMax, float value)
{
    // Remap(0, 10, 100, 200, 2.5) takes the fraction 0.25 and gives 125; a value of 15 gives 250,
    // beyond the output range. An output range that runs downwards works the same way.
    return (value - inMin) / (inMax - inMin) * (outMax - outMin) + outMin;
}

std::int32_t ScriptUtility::RandomSign()
{
    // The rounded draw is 0 or 1, and doubling it less one maps 0 to -1 and 1 to 1.
    return 2 * OrvixEngine::Mathf::RoundToInt(OrvixEngine::Random::Range(0.0f, 1.0f)) - 1;
}

System::Object* ScriptUtility::GetValueByPath(System::Object* root, String* path)
{
    // An empty path still splits into one empty name, which matches no property, so the result is
    // null rather than the root.
    ScriptArray<String*>* parts = ScriptNullCheck(path)->Split(u'.');
    System::Object* current = root;
    for (std::int32_t i = 0; i < parts->Length(); ++i)
    {
        if (current == nullptr)
            return nullptr;
        // The type is taken from the value at hand, not from the declared type of the property
        // that led to it, so properties of a derived class are found too.
        System::Type* type = ScriptClassGetSystemType(current->GetClass());
        System::Reflection::PropertyInfo* property = type->GetProperty(parts->AtUnchecked(i));
        if (property == nullptr)
            return nullptr;
        current = property->GetValue(current);
    }
    return current;
}

Color ScriptUtility::HexToColor(String* hex)
{
    ScriptNullCheck(hex);
    // "FF8000" gives 255, 128 and 0. The pairs sit at fixed positions, so a leading "#" is not
    // skipped: "#FF8000" makes "#F" the first pair, which raises FormatException.
    const Color32 color{ParseHexByte(hex->Substring(0, 2)), ParseHexByte(hex->Substring(2, 2)),
                        ParseHexByte(hex->Substring(4, 2)), 255};
    return Color32::ToColor(color);
}

String* ScriptUtility::ColorToHex(Color32 color)
{
    // X2 pads to two digits, 5 becoming "05", which keeps each pair at the position HexToColor
    // reads. Alpha is not written, so a colour that goes through both methods comes back opaque.
    return String::Concat(ScriptToString(color.r, "X2"), ScriptToString(color.g, "X2"),
                          ScriptToString(color.b, "X2"));
}

// Gives one new record per colour in the same order, and an empty array for an empty one; a null
// array raises.
ScriptArray<ColorRecord*>* ScriptUtility::ToColorRecords(ScriptArray<Color32>* colors)
{
    const std::int32_t count = ScriptNullCheck(colors)->Length();
    auto* records = ScriptArrayNew<ColorRecord*>(count);
    for (std::int32_t i = 0; i < count; ++i)
        records->AtUnchecked(i) = ScriptNew<ColorRecord>(colors->AtUnchecked(i));
    return records;
}

// The inverse of ToColorRecords, alpha included. Both arrays have count elements, so the loop
// bound covers the unchecked accesses.
ScriptArray<Color32>* ScriptUtility::FromColorRecords(ScriptArray<ColorRecord*>* records)
{
    const std::int32_t count = ScriptNullCheck(records)->Length();
    auto* colors = ScriptArrayNew<Color32>(count);
    for (std::int32_t i = 0; i < count; ++i)
        colors->AtUnchecked(i) = ScriptNullCheck(records->AtUnchecked(i))->ToColor32();
    return colors;
}

OrvixEngine::Texture2D* ScriptUtility::ScaleTextureBilinear(OrvixEngine::Texture2D* source,
                                                            std::int32_t targetWidth,
                                                            std::int32_t targetHeight)
{
    const std::int32_t sourceWidth = ScriptNullCheck(source)->get_width();
    const std::int32_t sourceHeight = source->get_height();
    auto* result =
        ScriptNew<OrvixEngine::Texture2D>(targetWidth, targetHeight, source->get_format(), true);
    // Read only to get an array of the right length for level 0; the loop overwrites its contents.
    ScriptArray<Color>* pixels = result->GetPixels(0);
    // The source width cancels out, leaving 1 / targetWidth: from 8 to 4 texels, 0.125 * 2 is
    // 0.25, so column 3 samples at 0.75. The sampling coordinates are therefore fractions of the
    // texture, not texel numbers.
    const float stepX = (1.0f / static_cast<float>(sourceWidth)) *
                        (static_cast<float>(sourceWidth) / static_cast<float>(targetWidth));
    const float stepY = (1.0f / static_cast<float>(sourceHeight)) *
                        (static_cast<float>(sourceHeight) / static_cast<float>(targetHeight));
    for (std::int32_t i = 0; i < pixels->Length(); ++i)
    {
        const float column = std::fmod(static_cast<float>(i), static_cast<float>(targetWidth));
        // The division is done on integers before the cast, which drops the remainder: at width 4,
        // index 5 is column 1 of row 1.
        const auto row = static_cast<float>(i / targetWidth);
        pixels->At(i) = source->GetPixelBilinear(stepX * column, stepY * row);
    }
    result->SetPixels(pixels, 0);
    // Has to follow SetPixels, as it commits the pixels just written to the texture.
    result->Apply();
    return result;
}

namespace
{
// The tween kit's registered property names.
System::String* LocalPositionProperty()
{
    return ORVIX_STR("localPosition");
}
System::String* LocalScaleProperty()
{
    return ORVIX_STR("localScale");
}
System::String* ColorProperty()
{
    return ORVIX_STR("color");
}

OrvixEngine::Vector3 Offset(OrvixEngine::Vector3 v, float x, float y, float z)
{
    return OrvixEngine::Vector3{v.x + x, v.y + y, v.z + z};
}

// The setter comes in as a function because the target is only known as an object here. With
// fromZero the alpha drops to 0 at once, so the target stays invisible during the delay as well.
// The end colour takes r, g and b from the start colour as it was at the call.
TweenKit::Tween* TweenColorAlpha(System::Object* target, Color start, bool fromZero,
                                 TweenKit::EaseType ease, float alpha, float duration, float delay,
                                 void (*set)(System::Object*, Color))
{
    if (fromZero)
        set(target, Color{start.r, start.g, start.b, 0.0f});
    return TweenKit::Tweens::To(target, duration,
                                ScriptNew<TweenKit::TweenParams>()
                                    ->Prop(ColorProperty(), Color{start.r, start.g, start.b, alpha})
                                    ->Ease(ease)
                                    ->Delay(delay));
}
} // namespace

TweenKit::Tween* ScriptUtility::TweenLocalPosition(OrvixEngine::Transform* transform,
                                                   bool fromOffset, TweenKit::EaseType ease,
                                                   float x, float y, float z, float duration,
                                                   float delay)
{
    TransformSnapshot* record = ScriptNullCheck(SnapshotRegistry::Find(transform));
    // Both ends are computed from the record, not from the present position, so repeated calls do
    // not add up their offsets. With a recorded x of 10 and an offset of 5, fromOffset jumps to 15
    // at once, before the delay, and tweens to 10; otherwise the part tweens from where it stands
    // to 15.
    const OrvixEngine::Vector3 saved = record->localPosition;
    OrvixEngine::Vector3 end = saved;
    if (fromOffset)
        record->target->set_localPosition(Offset(saved, x, y, z));
    else
        end = Offset(saved, x, y, z);
    return TweenKit::Tweens::To(record->target, duration,
                                ScriptNew<TweenKit::TweenParams>()
                                    ->Prop(LocalPositionProperty(), end)
                                    ->Ease(ease)
                                    ->Delay(delay));
}

TweenKit::Tween* ScriptUtility::TweenLocalScale(OrvixEngine::Transform* transform, bool fromOffset,
                                                TweenKit::EaseType ease, float x, float y, float z,
                                                float duration, float delay)
{
    TransformSnapshot* record = ScriptNullCheck(SnapshotRegistry::Find(transform));
    // The offset is added to the recorded scale, not multiplied with it: a recorded 1 with an
    // offset of -1 starts from 0 under fromOffset and grows back to 1.
    const OrvixEngine::Vector3 saved = record->localScale;
    OrvixEngine::Vector3 end = saved;
    if (fromOffset)
        transform->set_localScale(Offset(saved, x, y, z));
    else
        end = Offset(saved, x, y, z);
    return TweenKit::Tweens::To(transform, duration,
                                ScriptNew<TweenKit::TweenParams>()
                                    ->Prop(LocalScaleProperty(), end)
                                    ->Ease(ease)
                                    ->Delay(delay));
}

TweenKit::Tween* ScriptUtility::TweenTextAlpha(OrvixEngine::TextMesh* mesh, bool fromZero,
                                               TweenKit::EaseType ease, float alpha, float duration,
                                               float delay)
{
    // The lambda's cast holds because TweenColorAlpha passes it the same mesh that is given here
    // as target.
    return TweenColorAlpha(mesh, ScriptNullCheck(mesh)->get_color(), fromZero, ease, alpha,
                           duration, delay,
                           [](System::Object* target, Color c)
                           { static_cast<OrvixEngine::TextMesh*>(target)->set_color(c); });
}

TweenKit::Tween* ScriptUtility::TweenSpriteAlpha(OrvixEngine::Component* component, bool fromZero,
                                                 TweenKit::EaseType ease, float alpha,
                                                 float duration, float delay)
{
    // The tween's target is the renderer, not the component passed in, since the renderer is what
    // has the colour property.
    auto* sprite =
        ScriptNullCheck(ScriptNullCheck(component)->GetComponent<OrvixEngine::SpriteRenderer>());
    return TweenColorAlpha(sprite, sprite->get_color(), fromZero, ease, alpha, duration, delay,
                           [](System::Object* target, Color c)
                           { static_cast<OrvixEngine::SpriteRenderer*>(target)->set_color(c); });
}

void ScriptUtility::SetTextAlpha(OrvixEngine::Component* component, float alpha)
{
    // The colour is read and written back whole, as alpha is only one part of its value. The
    // second lookup goes unchecked because the first has already raised if the text mesh is
    // missing.
    const Color c =
        ScriptNullCheck(ScriptNullCheck(component)->GetComponent<OrvixEngine::TextMesh>())
            ->get_color();
    component->GetComponent<OrvixEngine::TextMesh>()->set_color(Color{c.r, c.g, c.b, alpha});
}

void ScriptUtility::SetSpriteAlpha(OrvixEngine::Component* component, float alpha)
{
    const Color c =
        ScriptNullCheck(ScriptNullCheck(component)->GetComponent<OrvixEngine::SpriteRenderer>())
            ->get_color();
    component->GetComponent<OrvixEngine::SpriteRenderer>()->set_color(Color{c.r, c.g, c.b, alpha});
}

void ScriptUtility::SetMaterialAlpha(OrvixEngine::Component* component, float alpha)
{
    auto* renderer =
        ScriptNullCheck(ScriptNullCheck(component)->GetComponent<OrvixEngine::Renderer>());
    // The colour belongs to the material rather than the renderer, so a renderer without a
    // material raises here, before anything is written.
    const Color c = ScriptNullCheck(renderer->get_material())->get_color();
    component->GetComponent<OrvixEngine::Renderer>()->get_material()->set_color(
        Color{c.r, c.g, c.b, alpha});
}

ScriptArray<String*>* ShuffleUtility::Shuffle(ScriptArray<String*>* items)
{
    const std::int32_t count = ScriptNullCheck(items)->Length();
    // Created once and kept, so that successive shuffles continue one random sequence instead of
    // each starting a new one.
    if (s_Random == nullptr)
        s_Random = ScriptNew<System::Random>();
    // Keys and positions only: no managed reference on the native heap.
    std::vector<ShuffleEntry> entries;
    entries.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        entries.push_back({s_Random->Next(), i});
    // Sorting by random keys makes the order: texts A, B, C with keys 50, 10, 30 come out as B, C,
    // A.
    std::stable_sort(entries.begin(), entries.end(),
                     [](ShuffleEntry a, ShuffleEntry b) { return KeyOf(a) < KeyOf(b); });
    auto* shuffled = ScriptArrayNew<String*>(count);
    // The entries carry input positions, and each position occurs once, so every text, repeated
    // ones included, appears as often as in the input.
    for (std::int32_t i = 0; i < count; ++i)
        shuffled->AtUnchecked(i) = items->AtUnchecked(entries[static_cast<std::size_t>(i)].index);
    return shuffled;
}

namespace
{
ORVIX_SCRIPT_CLASS(ColorRecord, kGameImage, kGameNamespace)
{
    // Serializable: colour arrays go through the byte helpers as records.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    ORVIX_FIELDS(r, g, b, a);
    ORVIX_CONSTRUCTOR(Color32);
    ORVIX_METHODS(ToColor32);
}
// Overriding get_Encoding lets code that holds the object as a plain string writer receive the
// encoding given to the constructor.
ORVIX_SCRIPT_CLASS(EncodedStringWriter, kGameImage, kGameNamespace)
{
    builder.Parent<System::IO::StringWriter>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(encoding);
    ORVIX_CONSTRUCTOR(System::Text::Encoding*);
    ORVIX_OVERRIDES(get_Encoding);
}
// Abstract and sealed together are how the runtime's metadata marks a static class: it can be
// neither instantiated nor derived from.
ORVIX_SCRIPT_CLASS(ScriptUtility, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
}
ORVIX_SCRIPT_CLASS(ShuffleUtility, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    // The generator is a managed object kept between calls, so its static field is declared to the
    // runtime here.
    ORVIX_STATIC_FIELDS(s_Random);
}
} // namespace
} // namespace Kelvandor
