// Shared by the input field tests: a canvas with a field whose label uses a
// baked font (every glyph 8 pixels wide, lines 20 high), the platform code and
// the composition string the field reads, and key events for the field.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptGCHandle.h"
#include "Scripts/OrvixEngine.UI/Controls/InputField.h"
#include "Scripts/OrvixEngine.UI/Graphics/Text.h"
#include "Scripts/OrvixEngine/IMGUI/Event.h"
#include "tests/Scripts/OrvixEngine.UI/ControlTestSupport.h"

#include <cstdint>
#include <string>
#include <vector>

namespace UIInputFieldTests
{
// The platform code and the composition string the bindings report.
void SetPlatform(std::int32_t code);
void SetComposition(const char* text);

class InputFieldTest : public UIControlTests::ControlWorldTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A field of the given width with a label child filling it (a
    // 4-unit inset on the left), holding text.
    OrvixEngine::UI::InputField* MakeField(const char* text = "", float width = 200.0f,
                                           float height = 30.0f);
    // "change:<text>" and "submit:<text>" in the order the field raised them.
    std::vector<std::string>& Events() { return m_Log; }
    void Listen(OrvixEngine::UI::InputField* field);
    // Focus without the on-screen keyboard: the request, then the late update.
    void Focus(OrvixEngine::UI::InputField* field);
    static OrvixEngine::Event* Key(OrvixEngine::KeyCode code, char16_t character = 0,
                                   std::int32_t modifiers = 0);
    static std::string Utf8(System::String* s);

    OrvixEngine::Font* m_Font = nullptr;
    bool m_OwnsFontLibrary = false;
    std::vector<InstanceID> m_FontObjects;
    std::vector<std::string> m_Log;
    static inline InputFieldTest* s_Current = nullptr;
};
} // namespace UIInputFieldTests
