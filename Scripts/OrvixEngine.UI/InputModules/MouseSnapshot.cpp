/*
 * Keeps one entry per mouse button in a list searched by button number, and answers whether any
 * button went down or up. SetButton goes through GetButton, so the first write for a button also
 * creates its entry and later writes overwrite it in place. The two queries walk the same list and
 * so report whatever was stored last. The blocks at the end register the types with the script
 * runtime.
 */
#include "Scripts/OrvixEngine.UI/InputModules/MouseSnapshot.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine.UI/EventSystem/PointerEventInfo.h"

namespace OrvixEngine::UI
{
void MouseSnapshot::Ctor()
{
    buttonEntries = ScriptNew<System::Collections::Generic::List<MouseButtonEntry*>>();
}

MouseButtonEntry* MouseSnapshot::GetButton(std::int32_t button)
{
    for (MouseButtonEntry* entry : *buttonEntries)
    {
        if (ScriptNullCheck(entry)->button == button)
            return entry;
    }
    // A button asked for before it was set still gets an entry with frame data, so callers can
    // read the result without a null test.
    auto* entry = ScriptNew<MouseButtonEntry>();
    entry->button = button;
    entry->frameData = ScriptNew<MouseButtonFrameData>();
    buttonEntries->Add(entry);
    return entry;
}

void MouseSnapshot::SetButton(std::int32_t button, ButtonFrameState frameState,
                              PointerEventInfo* record)
{
    // The frame data object is reused, so a pointer to it kept from an earlier call shows the new
    // state.
    MouseButtonFrameData* data = ScriptNullCheck(GetButton(button)->frameData);
    data->frameState = frameState;
    data->pointerRecord = record;
}

// A button in the state PressedAndReleased makes both this and AnyReleasedThisFrame true.
bool MouseSnapshot::AnyPressedThisFrame()
{
    for (MouseButtonEntry* entry : *buttonEntries)
    {
        if (ScriptNullCheck(ScriptNullCheck(entry)->frameData)->PressedThisFrame())
            return true;
    }
    return false;
}

bool MouseSnapshot::AnyReleasedThisFrame()
{
    for (MouseButtonEntry* entry : *buttonEntries)
    {
        if (ScriptNullCheck(ScriptNullCheck(entry)->frameData)->ReleasedThisFrame())
            return true;
    }
    return false;
}

namespace
{
constexpr const char* kMouseImage = "OrvixEngine.UI.dll";
constexpr const char* kMouseNamespace = "OrvixEngine.UI";

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::ButtonFrameState, kMouseImage, kMouseNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_ENUM_VALUES(Pressed, Released, PressedAndReleased, NotChanged);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::MouseButtonFrameData, kMouseImage, kMouseNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(frameState, pointerRecord);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(PressedThisFrame, ReleasedThisFrame);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::MouseButtonEntry, kMouseImage, kMouseNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(button, frameData);
    ORVIX_CONSTRUCTOR();
}

ORVIX_SCRIPT_CLASS(OrvixEngine::UI::MouseSnapshot, kMouseImage, kMouseNamespace)
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(buttonEntries);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(GetButton, SetButton, AnyPressedThisFrame, AnyReleasedThisFrame);
}
} // namespace
} // namespace OrvixEngine::UI
