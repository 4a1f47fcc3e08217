// The default GUI skin as built-in resources made in code: 26 small RGBA32
// frames (an edge colour around a fill, sliced by the style borders) and the
// skin, a script object of the scripting API's GUISkin class whose slot
// styles are filled from one table. Light text for dark backgrounds; no
// font, so the built-in font serves. Main thread.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Registrar/StartupShutdownRegistrar.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Services/Resources/BuiltinResources.h"
#include "Runtime/Textures/Builtin/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D/Texture2D.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace
{
// Class ID and name together form the key of a built-in resource. Registration, lookup and removal
// have to pass the same pair, which is why both IDs and the skin's name are constants.
constexpr int kSkinTextureClassID = 28;
constexpr int kSkinClassID = 114;
constexpr const char* kSkinName = "GameSkin/GameSkin.guiskin";
// A 12-pixel frame with a 2-pixel edge has an 8x8 fill. The textured slots slice it with a border
// of 4, so each corner piece holds the whole edge plus 2 pixels of fill, and the middle 4x4 is
// plain fill that can stretch without a visible seam.
constexpr int kFrameSize = 12;
constexpr int kEdge = 2;

struct SkinTexture
{
    // Full resource name. SkinTextureID rebuilds the same string from a slot's short name, so the
    // two tables must agree letter for letter.
    const char* name;
    ColorRGBA32 fill;
    ColorRGBA32 edge;
};

// Frames for the resting state use the dark edge; hover and active frames use the light one, as do
// "window on" and "textfield on".
constexpr ColorRGBA32 kDarkEdge(20, 20, 24, 255);
constexpr ColorRGBA32 kLightEdge(150, 160, 190, 255);

// A row's position is the template argument of its pixel function and factory. Rows may be
// reordered freely, since name and colours move together, but renaming one also means changing
// kSlots.
const SkinTexture kTextures[] = {
    {"GameSkin/box.png", {40, 40, 48, 230}, kDarkEdge},
    {"GameSkin/button active.png", {30, 110, 200, 255}, kLightEdge},
    {"GameSkin/button hover.png", {90, 90, 104, 255}, kLightEdge},
    {"GameSkin/button on hover.png", {60, 120, 190, 255}, kLightEdge},
    {"GameSkin/button on.png", {50, 100, 160, 255}, kDarkEdge},
    {"GameSkin/button.png", {70, 70, 82, 255}, kDarkEdge},
    {"GameSkin/horizontal scrollbar thumb.png", {100, 100, 116, 255}, kDarkEdge},
    {"GameSkin/horizontal scrollbar.png", {30, 30, 36, 255}, kDarkEdge},
    {"GameSkin/horizontalslider.png", {30, 30, 36, 255}, kDarkEdge},
    {"GameSkin/slider thumb active.png", {30, 110, 200, 255}, kLightEdge},
    {"GameSkin/slider thumb.png", {100, 100, 116, 255}, kDarkEdge},
    {"GameSkin/slidert humb hover.png", {130, 130, 150, 255}, kLightEdge},
    {"GameSkin/toggle active.png", {30, 110, 200, 255}, kLightEdge},
    {"GameSkin/toggle hover.png", {90, 90, 104, 255}, kLightEdge},
    {"GameSkin/toggle on hover.png", {80, 170, 110, 255}, kLightEdge},
    {"GameSkin/toggle on.png", {60, 150, 90, 255}, kDarkEdge},
    {"GameSkin/toggle on active.png", {40, 190, 120, 255}, kLightEdge},
    {"GameSkin/toggle.png", {70, 70, 82, 255}, kDarkEdge},
    {"GameSkin/vertical scrollbar thumb.png", {100, 100, 116, 255}, kDarkEdge},
    {"GameSkin/vertical scrollbar.png", {30, 30, 36, 255}, kDarkEdge},
    {"GameSkin/verticalslider.png", {30, 30, 36, 255}, kDarkEdge},
    {"GameSkin/window on.png", {50, 50, 60, 245}, kLightEdge},
    {"GameSkin/window.png", {44, 44, 52, 245}, kDarkEdge},
    {"GameSkin/textfield.png", {24, 24, 28, 255}, kDarkEdge},
    {"GameSkin/textfield on.png", {24, 24, 28, 255}, kLightEdge},
    {"GameSkin/textfield hover.png", {32, 32, 38, 255}, kLightEdge},
};
constexpr int kTextureCount = sizeof(kTextures) / sizeof(kTextures[0]);
// Adding or removing a row stops the build here until the count is updated as well.
static_assert(kTextureCount == 26);

// The pixel callback receives coordinates and size but no user data, so the table row is baked in
// as a template argument, giving one function per texture.
template <int Index> std::uint32_t FramePixel(int x, int y, int width, int height)
{
    // With a width of 12, columns 0, 1, 10 and 11 are edge and 2 to 9 may be fill; rows work the
    // same way.
    const bool edge = x < kEdge || y < kEdge || x >= width - kEdge || y >= height - kEdge;
    return (edge ? kTextures[Index].edge : kTextures[Index].fill).GetWord();
}

// A factory is a plain function pointer too, so it gets its row the same way as FramePixel. The
// texture takes the instance ID passed in.
template <int Index> Object* MakeSkinTexture(int, InstanceID instanceID)
{
    constexpr int kGammaColorSpace = 1;
    return CreateBuiltinTexture2D(kTextures[Index].name, kFrameSize, kFrameSize, kTexFormatRGBA32,
                                  &FramePixel<Index>, kGammaColorSpace, false, instanceID);
}

// The look of one slot; texture names are short ("button hover"), null for
// none. States: normal, hover, active, focused, onNormal, onHover, onActive.
struct SlotLook
{
    // Name of the GUISkin script field holding the style; it is looked up by name at run time, so
    // the compiler cannot catch a misspelling.
    const char* field;
    // The order must match the states array in FillStyle. A slot written with {} has null in all
    // seven.
    const char* states[7];
    int border;
    RectOffset padding;
    float fixedWidth;
    float fixedHeight;
    int alignment;
};

constexpr RectOffset kTextPadding{6, 6, 3, 3};
constexpr RectOffset kNoPadding{0, 0, 0, 0};
// The values fit row * 3 + column counted from the upper left: middle left is 1 * 3 + 0 = 3,
// middle centre 1 * 3 + 1 = 4. The plain 0 of m_textArea is then upper left.
constexpr int kMiddleLeft = 3;
constexpr int kMiddleCenter = 4;
constexpr int kUpperCenter = 1;

// Slots without textures are still listed, so that they get the common text colour and their own
// padding, sizes and alignment.
const SlotLook kSlots[] = {
    {"m_box",
     {"box", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     4,
     kTextPadding,
     0,
     0,
     kUpperCenter},
    {"m_button",
     {"button", "button hover", "button active", nullptr, "button on", "button on hover", nullptr},
     4,
     kTextPadding,
     0,
     0,
     kMiddleCenter},
    {"m_toggle",
     {"toggle", "toggle hover", "toggle active", nullptr, "toggle on", "toggle on hover",
      "toggle on active"},
     4,
     RectOffset{16, 0, 3, 0},
     0,
     0,
     kMiddleLeft},
    {"m_label",
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     0,
     RectOffset{2, 2, 3, 3},
     0,
     0,
     kMiddleLeft},
    {"m_textField",
     {"textfield", "textfield hover", nullptr, "textfield on", nullptr, nullptr, nullptr},
     4,
     kTextPadding,
     0,
     0,
     kMiddleLeft},
    {"m_textArea",
     {"textfield", "textfield hover", nullptr, "textfield on", nullptr, nullptr, nullptr},
     4,
     kTextPadding,
     0,
     0,
     0},
    {"m_window",
     {"window", nullptr, nullptr, nullptr, "window on", nullptr, nullptr},
     4,
     RectOffset{8, 8, 20, 8},
     0,
     0,
     kUpperCenter},
    {"m_horizontalSlider",
     {"horizontalslider", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     4,
     kNoPadding,
     0,
     12,
     0},
    {"m_horizontalSliderThumb",
     {"slider thumb", "slidert humb hover", "slider thumb active", nullptr, nullptr, nullptr,
      nullptr},
     4,
     kNoPadding,
     12,
     12,
     0},
    {"m_verticalSlider",
     {"verticalslider", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     4,
     kNoPadding,
     12,
     0,
     0},
    {"m_verticalSliderThumb",
     {"slider thumb", "slidert humb hover", "slider thumb active", nullptr, nullptr, nullptr,
      nullptr},
     4,
     kNoPadding,
     12,
     12,
     0},
    {"m_horizontalScrollbar",
     {"horizontal scrollbar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     4,
     kNoPadding,
     0,
     12,
     0},
    {"m_horizontalScrollbarThumb",
     {"horizontal scrollbar thumb", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     4,
     kNoPadding,
     0,
     12,
     0},
    {"m_horizontalScrollbarLeftButton", {}, 0, kNoPadding, 0, 0, 0},
    {"m_horizontalScrollbarRightButton", {}, 0, kNoPadding, 0, 0, 0},
    {"m_verticalScrollbar",
     {"vertical scrollbar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     4,
     kNoPadding,
     12,
     0,
     0},
    {"m_verticalScrollbarThumb",
     {"vertical scrollbar thumb", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     4,
     kNoPadding,
     12,
     0,
     0},
    {"m_verticalScrollbarUpButton", {}, 0, kNoPadding, 0, 0, 0},
    {"m_verticalScrollbarDownButton", {}, 0, kNoPadding, 0, 0, 0},
    {"m_scrollView",
     {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
     0,
     kNoPadding,
     0,
     0,
     0},
};

// Turns a short name into the instance ID of its built-in texture. A null name and a failed lookup
// both give kInstanceIDNone, so a state without a texture needs no special case in the caller.
InstanceID SkinTextureID(const char* shortName)
{
    if (shortName == nullptr)
        return kInstanceIDNone;
    char name[96];
    // The longest name, "GameSkin/horizontal scrollbar thumb.png", takes 39 characters plus the
    // terminator. Past 95 characters snprintf would cut the name and the lookup would miss.
    std::snprintf(name, sizeof(name), "GameSkin/%s.png", shortName);
    Object* texture = GetBuiltinResources().GetResource(kSkinTextureClassID, name, false);
    return texture != nullptr ? texture->GetInstanceID() : kInstanceIDNone;
}

// Reads a script object's field straight from memory at the field's offset, running no script
// code. T must have the field's exact size and be trivially copyable, and the object must not be
// null. A missing field gives a zero value, which for the pointers read here is null and makes the
// caller skip the slot.
template <class T> T ReadField(ScriptingObjectPtr object, ScriptingClassPtr klass, const char* name)
{
    ScriptingFieldPtr field = ScriptingClassGetField(klass, name);
    if (field == nullptr)
        return T{};
    T value;
    std::memcpy(&value, reinterpret_cast<const char*>(object) + ScriptingFieldGetOffset(field),
                sizeof(T));
    return value;
}

// Overwrites the style's backgrounds, text colours, border, padding, fixed sizes and alignment;
// other members keep what they had.
void FillStyle(GUIStyle& style, const SlotLook& look)
{
    GUIStyleState* states[7] = {&style.m_Normal,  &style.m_Hover,    &style.m_Active,
                                &style.m_Focused, &style.m_OnNormal, &style.m_OnHover,
                                &style.m_OnActive};
    const ColorRGBAf text(0.92f, 0.92f, 0.95f, 1.0f);
    for (int i = 0; i < 7; ++i)
    {
        // For m_button, i = 5 is "button on hover", which becomes "GameSkin/button on hover.png"
        // and ends up in m_OnHover.
        states[i]->m_Background.instanceID = SkinTextureID(look.states[i]);
        states[i]->m_TextColor = text;
    }
    style.m_Border = RectOffset{look.border, look.border, look.border, look.border};
    style.m_Padding = look.padding;
    style.m_FixedWidth = look.fixedWidth;
    style.m_FixedHeight = look.fixedHeight;
    style.m_Alignment = look.alignment;
}

// Factory of the skin. It returns null when a script class or the object itself is not available,
// and an unfilled skin when there is no script instance to fill.
Object* MakeDefaultSkin(int, InstanceID instanceID)
{
    ScriptingClassPtr skinClass = FindScriptingClass("OrvixEngine.dll", "OrvixEngine", "GUISkin");
    ScriptingClassPtr styleClass = FindScriptingClass("OrvixEngine.dll", "OrvixEngine", "GUIStyle");
    // Both classes are checked before anything is created, so this exit leaves no half-made object
    // behind.
    if (skinClass == nullptr || styleClass == nullptr)
        return nullptr;
    auto* skin = dynamic_cast<MonoBehaviour*>(Object::CreateByClassID(
        MonoBehaviour::kClassID, instanceID, kMemScriptManager, kCreateObjectDefault));
    if (skin == nullptr)
        return nullptr;
    // The script class is set before the reset and load steps, and the instance is fetched after
    // them; keep this order.
    skin->SetScriptClass(skinClass, nullptr);
    skin->Reset();
    skin->ResetAndNotify();
    skin->OnAfterLoad(kAfterLoadCreatedAtRuntime);
    skin->SetName("GameSkin");
    ScriptingObjectPtr instance = skin->GetInstance();
    if (instance == nullptr)
        return skin;
    // The slots exist once the style table was built (OnEnable); build it
    // now if it was not.
    ScriptingExceptionPtr exception = nullptr;
    ScriptingMethodInvoke(ScriptingClassFindMethod(skinClass, "Apply", 0), instance, nullptr,
                          &exception);
    for (const SlotLook& look : kSlots)
    {
        // Two hops lead to the data: the skin's field gives the GUIStyle script object, and that
        // object's m_Ptr gives the native record. FillStyle writes into the record itself, so the
        // script object needs no update. A null at either hop skips that slot and the others are
        // still filled.
        ScriptingObjectPtr style = ReadField<ScriptingObjectPtr>(instance, skinClass, look.field);
        if (style == nullptr)
            continue;
        if (auto* record = ReadField<GUIStyle*>(style, styleClass, "m_Ptr"))
            FillStyle(*record, look);
    }
    return skin;
}

// The fold over the comma operator makes one registration call per index, 0 to 25. Removal passes
// the same keys with a null factory.
template <std::size_t... Index> void RegisterTextures(std::index_sequence<Index...>, bool install)
{
    (RegisterBuiltinResourceFactory(kSkinTextureClassID, kTextures[Index].name,
                                    install ? &MakeSkinTexture<int(Index)> : nullptr),
     ...);
}

// Hands over function pointers and creates no texture or skin itself. MakeDefaultSkin looks its
// textures up by name, so their factories are registered along with its own.
void InstallDefaultSkin(void*)
{
    RegisterTextures(std::make_index_sequence<kTextureCount>(), true);
    RegisterBuiltinResourceFactory(kSkinClassID, kSkinName, &MakeDefaultSkin);
}

void RemoveDefaultSkin(void*)
{
    RegisterTextures(std::make_index_sequence<kTextureCount>(), false);
    RegisterBuiltinResourceFactory(kSkinClassID, kSkinName, nullptr);
}

// Constructing this static object hands both functions to the registrar, so no other code has to
// name them.
StartupShutdownRegistrar s_DefaultSkinFactories(&InstallDefaultSkin, &RemoveDefaultSkin);
} // namespace
