/*
 * Stands in for the engine calls that draw text and read the composition string and platform, with
 * bodies that share one record. Draws append their text to it, and the two getters answer from
 * values set in it. InstallTextFakes resets the record and registers the bodies.
 */
#include "TextFakes.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
using OrvixEngine::GUIContent;
using OrvixEngine::Rect;

// Null content and content with null text both give an empty string, so such a draw is still
// recorded.
std::string UTF8(void* content)
{
    System::String* text = content != nullptr ? static_cast<GUIContent*>(content)->m_Text : nullptr;
    return text != nullptr ? ScriptStringToUTF8(text) : std::string();
}

void Draw2(void*, const Rect*, void* content, std::int32_t, std::int32_t)
{
    Fakes().drawn.push_back({UTF8(content)});
}

// Read through a reference the caller passes, so field order and sizes must match the caller's
// struct. The flags are 32-bit integers; a one-byte bool would misplace them.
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

std::int32_t Platform()
{
    return Fakes().platform;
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
    // Runs on every call, so draws and settings from an earlier test do not carry over. Assignment
    // keeps the same object, which the bodies registered once below go on using.
    Fakes() = TextFakes{};
    static const bool s_Installed = []
    {
        Register(
            "OrvixEngine.GUIStyle::INTERNAL_CALL_Internal_Draw2(System.IntPtr,OrvixEngine.Rect&,"
            "OrvixEngine.GUIContent,System.Int32,System.Boolean)",
            reinterpret_cast<const void*>(&Draw2));
        Register("OrvixEngine.GUIStyle::Internal_DrawWithTextSelection(OrvixEngine.GUIContent,"
                 "OrvixEngine.Internal_DrawWithTextSelectionArguments&)",
                 reinterpret_cast<const void*>(&DrawWithSelection));
        Register("OrvixEngine.Input::get_compositionString()",
                 reinterpret_cast<const void*>(&Composition));
        Register("OrvixEngine.Application::get_platform()",
                 reinterpret_cast<const void*>(&Platform));
        return true;
    }();
    (void)s_Installed;
}
