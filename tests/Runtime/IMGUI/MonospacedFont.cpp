/*
 * Builds one real font on a headless device, publishes it as the GUI default and measures it
 * through a GUI style. Create goes from device to text module, font, managed wrapper and
 * measurement, and returns false at the first step that fails. Destroy takes these down in
 * reverse, finding the native font by its stored ID.
 */
#include "MonospacedFont.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextRenderingModule.h"
#include "Scripts/OrvixEngine/Font.h"
#include "Scripts/OrvixEngine/IMGUI/GUIContent.h"
#include "Scripts/OrvixEngine/IMGUI/GUIStyle.h"
#include "tests/Platform/ScriptRuntime/ScriptTestHelpers.h"
#include "tests/Support/MesaTestDevice.h"

#include <gtest/gtest.h>

bool MonospacedFont::Create()
{
    // The font's glyph texture lives on a device.
    m_Device = CreateMesaDeviceForTests(64) != nullptr;
    EXPECT_TRUE(m_Device) << "no headless GL context";
    if (!m_Device)
        return false;
    TextRenderingModule::Create();
    TextRenderingPrivate::Font* font =
        TextRenderingPrivate::CreateDynamicFont({"DejaVu Sans Mono"}, 16);
    EXPECT_NE(nullptr, font) << "DejaVu Sans Mono (fonts-dejavu-core)";
    if (font == nullptr)
        return false;
    // Kept as an ID rather than a pointer, so Destroy can look the font up and skip the deletion
    // when none is found.
    m_Native = font->GetInstanceID();
    m_Managed = reinterpret_cast<OrvixEngine::Font*>(GetOrCreateManagedWrapper(font));
    EXPECT_NE(nullptr, m_Managed);
    if (m_Managed == nullptr)
        return false;
    m_Keep = ScriptStrongHandle(reinterpret_cast<System::Object*>(m_Managed));
    OrvixEngine::GUIStyle::SetDefaultFont(m_Managed);

    // Measured as the editor measures: a fresh style on the default font.
    auto* style = ScriptNew<OrvixEngine::GUIStyle>();
    ScriptStrongHandle keepStyle(style);
    auto* two = ScriptNew<OrvixEngine::GUIContent>(ScriptStringNew("ww"));
    const OrvixEngine::Rect area{0, 0, 1000, 1000};
    // Subtracting the position after one character from that after two cancels any offset common
    // to both, such as padding, and leaves the step of a single w.
    m_Advance = style->GetCursorPixelPosition(area, two, 2).x -
                style->GetCursorPixelPosition(area, two, 1).x;
    m_LineHeight = style->get_lineHeight();
    EXPECT_GT(m_Advance, 4.0f);
    EXPECT_GT(m_LineHeight, 8.0f);
    return m_Advance > 4.0f && m_LineHeight > 8.0f;
}

void MonospacedFont::Destroy()
{
    // Cleared before the font is destroyed, so that the default never refers to a dead font.
    OrvixEngine::GUIStyle::SetDefaultFont(nullptr);
    m_Keep.Reset();
    m_Managed = nullptr;
    if (TextRenderingPrivate::Font* font = PPtr<TextRenderingPrivate::Font>(m_Native).Get())
    {
        // The glyph texture lives on the device, so it goes before it.
        if (Object* texture = PPtr<Object>(font->GetMainTexture()).Get())
            DestroyObjectNow(texture);
        DestroyObjectNow(font);
    }
    m_Native = kInstanceIDNone;
    TextRenderingModule::Destroy();
    if (m_Device)
        DestroyMesaDeviceForTests();
    m_Device = false;
}
