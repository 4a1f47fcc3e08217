#include "TextFakes.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <algorithm>
#include <cmath>

namespace
{
using OrvixEngine::GUIContent;
using OrvixEngine::Rect;
using OrvixEngine::Vector2;

std::u16string TextOf(void* content)
{
    System::String* text = content != nullptr ? static_cast<GUIContent*>(content)->m_Text : nullptr;
    if (text == nullptr)
        return {};
    return std::u16string(text->GetChars(), static_cast<std::size_t>(text->GetLength()));
}

std::string UTF8(void* content)
{
    System::String* text = content != nullptr ? static_cast<GUIContent*>(content)->m_Text : nullptr;
    return text != nullptr ? ScriptStringToUTF8(text) : std::string();
}

// Start index of each line.
std::vector<std::int32_t> LineStarts(const std::u16string& text)
{
    std::vector<std::int32_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i)
        if (text[i] == u'\n')
            starts.push_back(static_cast<std::int32_t>(i + 1));
    return starts;
}

std::int32_t LineEnd(const std::u16string& text, const std::vector<std::int32_t>& starts,
                     std::size_t row)
{
    return row + 1 < starts.size() ? starts[row + 1] - 1 : static_cast<std::int32_t>(text.size());
}

void PixelPosition(void*, const Rect* rect, void* content, std::int32_t index, Vector2* out)
{
    const std::u16string text = TextOf(content);
    index = std::clamp(index, 0, static_cast<std::int32_t>(text.size()));
    const std::vector<std::int32_t> starts = LineStarts(text);
    std::size_t row = 0;
    while (row + 1 < starts.size() && starts[row + 1] <= index)
        ++row;
    *out = Vector2{rect->x + static_cast<float>(index - starts[row]) * kFakeCharWidth,
                   rect->y + static_cast<float>(row) * kFakeLineHeight};
}

std::int32_t StringIndex(void*, const Rect* rect, void* content, const Vector2* point)
{
    const std::u16string text = TextOf(content);
    const std::vector<std::int32_t> starts = LineStarts(text);
    const float rowAt = std::floor((point->y - rect->y) / kFakeLineHeight);
    const std::size_t row =
        static_cast<std::size_t>(std::clamp(rowAt, 0.0f, static_cast<float>(starts.size() - 1)));
    const std::int32_t length = LineEnd(text, starts, row) - starts[row];
    const float column = std::nearbyint((point->x - rect->x) / kFakeCharWidth);
    return starts[row] +
           static_cast<std::int32_t>(std::clamp(column, 0.0f, static_cast<float>(length)));
}

void CalcSize(void*, void* content, Vector2* out)
{
    const std::u16string text = TextOf(content);
    const std::vector<std::int32_t> starts = LineStarts(text);
    std::int32_t widest = 0;
    for (std::size_t row = 0; row < starts.size(); ++row)
        widest = std::max(widest, LineEnd(text, starts, row) - starts[row]);
    *out = Vector2{static_cast<float>(widest) * kFakeCharWidth,
                   static_cast<float>(starts.size()) * kFakeLineHeight};
}

float CalcHeight(void*, void* content, float)
{
    return static_cast<float>(LineStarts(TextOf(content)).size()) * kFakeLineHeight;
}

float LineHeight(void*)
{
    return kFakeLineHeight;
}

void Draw2(void*, const Rect*, void* content, std::int32_t, std::int32_t)
{
    Fakes().drawn.push_back({UTF8(content)});
}

struct SelectionArguments
{
    void* target;
    Rect position;
    std::int32_t firstPos;
    std::int32_t lastPos;
    float colors[8];
    std::int32_t isHover;
    std::int32_t isActive;
    std::int32_t on;
    std::int32_t hasKeyboardFocus;
    std::int32_t drawSelectionAsComposition;
};

void DrawWithSelection(void* content, const SelectionArguments* arguments)
{
    Fakes().drawn.push_back({UTF8(content), true, arguments->firstPos, arguments->lastPos,
                             arguments->drawSelectionAsComposition != 0});
}

System::String* Composition()
{
    return ScriptStringNew(Fakes().composition.c_str());
}

void SetCompositionCursor(const Vector2* position)
{
    Fakes().compositionCursor = *position;
}

std::int32_t Platform()
{
    return Fakes().platform;
}

std::int32_t HasCharacter(void*, char16_t c)
{
    return c != kNoGlyph && c != 0 ? 1 : 0;
}

struct KeyboardArguments
{
    std::int32_t keyboardType;
    std::int32_t autocorrection;
    std::int32_t multiline;
    std::int32_t secure;
    std::int32_t alert;
};

void OpenKeyboard(void*, const KeyboardArguments* arguments, System::String* text, System::String*)
{
    Fakes().opened.push_back({text != nullptr ? ScriptStringToUTF8(text) : std::string(),
                              arguments->keyboardType, arguments->autocorrection != 0,
                              arguments->multiline != 0, arguments->secure != 0});
}

void DestroyKeyboard(void*) {}

System::String* KeyboardText(void*)
{
    return ScriptStringNew(Fakes().keyboardText.c_str());
}

std::int32_t KeyboardDone(void*)
{
    return Fakes().keyboardDone ? 1 : 0;
}

void SetTextFieldInput(std::int32_t active)
{
    Fakes().textFieldInput.push_back(active != 0);
}

void Register(const char* name, const void* body)
{
    AddInternalCall(name, body);
}
} // namespace

TextFakes& Fakes()
{
    static TextFakes s_Fakes;
    return s_Fakes;
}

void InstallTextFakes()
{
    Fakes() = TextFakes{};
    static const bool s_Installed = []
    {
        Register(
            "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorPixelPosition(System.IntPtr,"
            "OrvixEngine.Rect&,OrvixEngine.GUIContent,System.Int32,OrvixEngine.Vector2&)",
            reinterpret_cast<const void*>(&PixelPosition));
        Register("OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_GetCursorStringIndex(System.IntPtr,"
                 "OrvixEngine.Rect&,OrvixEngine.GUIContent,OrvixEngine.Vector2&)",
                 reinterpret_cast<const void*>(&StringIndex));
        Register("OrvixEngine.GUIStyle::Internal_CalcSize(System.IntPtr,OrvixEngine.GUIContent,"
                 "OrvixEngine.Vector2&)",
                 reinterpret_cast<const void*>(&CalcSize));
        Register("OrvixEngine.GUIStyle::Internal_CalcHeight(System.IntPtr,OrvixEngine.GUIContent,"
                 "System.Single)",
                 reinterpret_cast<const void*>(&CalcHeight));
        Register("OrvixEngine.GUIStyle::Internal_GetLineHeight(System.IntPtr)",
                 reinterpret_cast<const void*>(&LineHeight));
        Register(
            "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,OrvixEngine.Rect&,"
            "OrvixEngine.GUIContent,System.Int32,System.Boolean)",
            reinterpret_cast<const void*>(&Draw2));
        Register("OrvixEngine.GUIStyle::Internal_DrawWithTextSelection(OrvixEngine.GUIContent,"
                 "OrvixEngine.Internal_DrawWithTextSelectionArguments&)",
                 reinterpret_cast<const void*>(&DrawWithSelection));
        Register("OrvixEngine.Input::get_compositionString()",
                 reinterpret_cast<const void*>(&Composition));
        Register("OrvixEngine.Input::INTERNAL_set_compositionCursorPos(OrvixEngine.Vector2&)",
                 reinterpret_cast<const void*>(&SetCompositionCursor));
        Register("OrvixEngine.Application::get_platform()",
                 reinterpret_cast<const void*>(&Platform));
        Register("OrvixEngine.Font::HasCharacter(System.Char)",
                 reinterpret_cast<const void*>(&HasCharacter));
        Register(
            "OrvixEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
            "OrvixEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,"
            "System.String)",
            reinterpret_cast<const void*>(&OpenKeyboard));
        Register("OrvixEngine.TouchScreenKeyboard::Destroy()",
                 reinterpret_cast<const void*>(&DestroyKeyboard));
        Register("OrvixEngine.TouchScreenKeyboard::get_text()",
                 reinterpret_cast<const void*>(&KeyboardText));
        Register("OrvixEngine.TouchScreenKeyboard::get_done()",
                 reinterpret_cast<const void*>(&KeyboardDone));
        Register("OrvixEngine.GUIUtility::set_textFieldInput(System.Boolean)",
                 reinterpret_cast<const void*>(&SetTextFieldInput));
        return true;
    }();
    (void)s_Installed;
}
