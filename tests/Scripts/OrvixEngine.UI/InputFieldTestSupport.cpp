#include "tests/Scripts/OrvixEngine.UI/InputFieldTestSupport.h"

#include "Platform/ScriptRuntime/InternalCalls.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/IMGUI/GUIEventManager.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontFaces.h"
#include "Scripts/OrvixEngine/Canvas.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"

#include <gtest/gtest.h>

namespace UIInputFieldTests
{
namespace
{
std::int32_t s_Platform = 7;
std::string s_Composition;

// The bindings are registered as plain function addresses and can carry no state of their own, so
// they report file statics that the setters change at any time during a test.
std::int32_t PlatformBody()
{
    return s_Platform;
}

System::String* CompositionBody()
{
    return ScriptStringNew(s_Composition.c_str());
}
} // namespace

void SetPlatform(std::int32_t code)
{
    s_Platform = code;
}

void SetComposition(const char* text)
{
    // The text is copied, so the caller's buffer may go away afterwards. It must not be null; an
    // empty string stands for no composition.
    s_Composition = text;
}

void InputFieldTest::SetUp()
{
    ControlWorldTest::SetUp();
    RegisterInternalCall("OrvixEngine.Application::get_platform",
                         reinterpret_cast<const void*>(&PlatformBody));
    RegisterInternalCall("OrvixEngine.Input::get_compositionString",
                         reinterpret_cast<const void*>(&CompositionBody));
    SetPlatform(7);
    SetComposition("");
    // The queue is shared beyond this fixture. It is emptied here and again in TearDown, so that
    // events left by one test do not reach the next.
    GetInputEventQueue().Clear();
    RecordingGfxDevice::SetTextureCaps(2, false, 4096);
    m_Device.recordUploadPixels = false;
    // Asked before the library is started, and remembered, so that TearDown shuts it down only if
    // this fixture started it.
    m_OwnsFontLibrary = !IsFreeTypeLibraryReady();
    if (m_OwnsFontLibrary)
        TextRenderingPrivate::FontClassInitialize();
    m_Canvas->set_renderMode(OrvixEngine::RenderMode::ScreenSpaceOverlay);

    auto* font = NewObjectOfClass<TextRenderingPrivate::Font>(kMemBaseObject, kCreateObjectDefault);
    // The instance ID has to exist before the IDs are collected further down, as TearDown finds
    // the font through it.
    font->AllocateInstanceID();
    font->Reset();
    font->m_FontSize = 16;
    font->m_LineSpacing = 20.0f;
    font->m_Ascent = 12.0f;
    std::vector<CharacterInfo> records;
    // Covers the codes 32 to 126, which makes 95 printable ASCII characters including the space.
    // Each is 8 wide, so a text of three such characters measures 24. All of them share one uv
    // rectangle, so glyphs cannot be told apart by their texture coordinates.
    for (int c = 32; c < 127; ++c)
    {
        CharacterInfo record;
        record.index = c;
        record.width = 8.0f;
        record.vert = Rectf(0.0f, 0.0f, 8.0f, -16.0f);
        record.uv = Rectf(0.0f, 0.5f, 0.0625f, 0.25f);
        records.push_back(record);
    }
    font->SetCharacterRects(records);
    // IDs are kept instead of pointers, so an object that is already gone by TearDown is simply
    // not found. The reverse walk there destroys the material first, then the texture, then the
    // font.
    m_FontObjects = {font->GetInstanceID(), font->m_Texture.GetInstanceID(),
                     font->m_DefaultMaterial.GetInstanceID()};
    m_Font = reinterpret_cast<OrvixEngine::Font*>(GetOrCreateManagedWrapper(font));
    m_Log.clear();
    s_Current = this;
}

void InputFieldTest::TearDown()
{
    GetInputEventQueue().Clear();
    ControlWorldTest::TearDown();
    // Takes the font's wrapper, so it has to run before the loop below destroys the font.
    OrvixEngine::UI::FontRebuildWatcher::RebuildForFont(m_Font);
    for (auto it = m_FontObjects.rbegin(); it != m_FontObjects.rend(); ++it)
        if (Object* object = FindObjectInInstanceIDMap(*it))
            DestroyObjectNow(object);
    if (m_OwnsFontLibrary)
        TextRenderingPrivate::FontClassCleanup();
    SetPlatform(7);
    SetComposition("");
    s_Current = nullptr;
}

OrvixEngine::UI::InputField* InputFieldTest::MakeField(const char* text, float width, float height)
{
    OrvixEngine::RectTransform* rect = MakeImageRect("field", m_Root, width, height);
    // The object stays inactive until the label, its font and the starting text are in place, so
    // the field is first enabled with everything it needs.
    rect->get_gameObject()->SetActive(false);
    OrvixEngine::RectTransform* labelRect = MakeRect("label", rect);
    // Anchors at the parent's opposite corners with a zero size delta make the label as large as
    // the field, 200 by 30 with the default arguments.
    labelRect->set_anchorMin(OrvixEngine::Vector2{0.0f, 0.0f});
    labelRect->set_anchorMax(OrvixEngine::Vector2{1.0f, 1.0f});
    labelRect->set_sizeDelta(OrvixEngine::Vector2{0.0f, 0.0f});
    Add<OrvixEngine::CanvasRenderer>(labelRect);
    auto* label = Add<OrvixEngine::UI::Text>(labelRect);
    label->set_font(m_Font);
    label->set_alignment(OrvixEngine::TextAnchor::UpperLeft);
    auto* field = Add<OrvixEngine::UI::InputField>(rect);
    field->set_textComponent(label);
    field->m_Text = ScriptStringNew(text);
    rect->get_gameObject()->SetActive(true);
    return field;
}

void InputFieldTest::Listen(OrvixEngine::UI::InputField* field)
{
    // The callbacks capture nothing and reach the log through s_Current, so they write to
    // whichever fixture is running.
    field->get_onValueChange()->AddListener(
        ScriptLambda<OrvixEngine::Events::ScriptCallback<System::String*>>(
            [](System::String* s) { s_Current->m_Log.push_back("change:" + Utf8(s)); }));
    field->get_onSubmit()->AddListener(
        ScriptLambda<OrvixEngine::Events::ScriptCallback<System::String*>>(
            [](System::String* s) { s_Current->m_Log.push_back("submit:" + Utf8(s)); }));
}

// ActivateField only asks for focus; the late update grants it. A failed assertion here leaves
// this helper but not the calling test, which goes on with an unfocused field.
void InputFieldTest::Focus(OrvixEngine::UI::InputField* field)
{
    field->ActivateField();
    field->LateUpdate();
    ASSERT_TRUE(field->get_isFocused());
}

OrvixEngine::Event* InputFieldTest::Key(OrvixEngine::KeyCode code, char16_t character,
                                        std::int32_t modifiers)
{
    auto* key = ScriptNew<OrvixEngine::Event>();
    key->set_type(OrvixEngine::EventType::KeyDown);
    key->set_keyCode(code);
    key->set_character(character);
    key->set_modifiers(static_cast<OrvixEngine::EventModifiers>(modifiers));
    return key;
}

std::string InputFieldTest::Utf8(System::String* s)
{
    // The marker keeps a null string distinguishable from an empty one in the log and in
    // comparisons.
    return s == nullptr ? std::string("<null>") : ScriptStringToUTF8(s);
}
} // namespace UIInputFieldTests
