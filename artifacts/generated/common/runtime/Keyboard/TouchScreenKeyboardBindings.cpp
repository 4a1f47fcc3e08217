// Native bodies of OrvixEngine.TouchScreenKeyboard. An instance keeps the
// address of its OnScreenKeyboard record in its first field; the state and
// text bodies ask the shell's single keyboard, not the record, and answer ""
// or false for an instance without one. Main thread (Destroy also from the
// finaliser).
#include "Classes/Shell/PlayerEntryPoints.h"
#include "Classes/UI/Keyboard.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptSerialization/Values/EngineValueMarshalling.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace
{
// The constructor's arguments as the managed side lays them out.
struct KeyboardConstructorArguments
{
    // Read straight from the managed struct: five 32-bit integers, 20 bytes, in this order. The
    // switches are full integers here and shrink to single bytes in OnScreenKeyboard.
    std::int32_t keyboardType;
    std::int32_t autocorrection;
    std::int32_t multiline;
    std::int32_t secure;
    std::int32_t alert;
};

// What the engine remembers of one opened keyboard. Deleting it does not
// close the keyboard.
struct OnScreenKeyboard
{
    std::int32_t keyboardType = 0;
    // An own copy of the text, so it does not depend on the managed string living on.
    std::string placeholder;
    // This and the three switches below hold 0 or 1, because KeyboardFlag normalises them on the
    // way in.
    std::uint8_t autocorrection = 0;
    std::uint8_t multiline = 0;
    std::uint8_t secure = 0;
    std::uint8_t alert = 0;
};

OnScreenKeyboard* KeyboardRecordOf(ScriptingObjectPtr self)
{
    // The cast is unchecked: it is right because SetKeyboardRecord stores nothing but an
    // OnScreenKeyboard address or null in that field.
    return static_cast<OnScreenKeyboard*>(GetWrappedEngineValue(self));
}

void SetKeyboardRecord(ScriptingObjectPtr self, OnScreenKeyboard* record)
{
    // Copies the pointer's own bytes, not the record it points to, hence &record and
    // sizeof(record). The offset must name the same field that KeyboardRecordOf reads, or the
    // other bodies would not find the record.
    std::memcpy(reinterpret_cast<char*>(self) + kEngineValuePointerOffset, &record, sizeof(record));
}

std::uint8_t KeyboardFlag(std::int32_t value)
{
    // Any non-zero value becomes 1, so 2 and -1 both count as set.
    return value != 0 ? 1 : 0;
}

void KeyboardConstructorHelperBody(ScriptingObjectPtr self, const KeyboardConstructorArguments* arguments,
                                   ICallString text, ICallString placeholder)
{
    // Without an instance there is nowhere to store the record, so no keyboard is opened at all.
    if (self == nullptr || arguments == nullptr)
        return;
    // Both copies are owned here and released on every path.
    const std::string textUTF8 = text.ToUTF8();
    const std::string placeholderUTF8 = placeholder.ToUTF8();
    // Held by a unique_ptr until the last line, so the record is freed if anything before that
    // throws.
    auto record = std::make_unique<OnScreenKeyboard>();
    record->keyboardType = arguments->keyboardType;
    record->placeholder = placeholderUTF8;
    record->autocorrection = KeyboardFlag(arguments->autocorrection);
    record->multiline = KeyboardFlag(arguments->multiline);
    record->secure = KeyboardFlag(arguments->secure);
    record->alert = KeyboardFlag(arguments->alert);
    // autocorrection is passed on as a number while the other switches become bool. The two text
    // pointers belong to the local strings and stop being valid when this body returns.
    OpenKeyboard(record->keyboardType, record->autocorrection, record->multiline != 0, record->secure != 0,
                 record->alert != 0, textUTF8.c_str(), placeholderUTF8.c_str());
    // Shown at the shell's next repaint, once however many openings come first.
    PlayerNoteDeferredKeyboard();
    // Ownership moves to the managed instance here, and KeyboardDestroyBody is what frees the
    // record. Storing it last means the instance has no record from this call until the keyboard
    // has been opened.
    SetKeyboardRecord(self, record.release());
}

void KeyboardDestroyBody(ScriptingObjectPtr self)
{
    // Takes the record back into a unique_ptr, which deletes it at the end of the body.
    std::unique_ptr<OnScreenKeyboard> record(KeyboardRecordOf(self));
    // Clearing the field makes a second Destroy harmless: it finds null and frees nothing. This
    // matters because a script call and the finaliser can both get here. Afterwards the other
    // instance bodies treat the object as having no keyboard.
    if (record != nullptr)
        SetKeyboardRecord(self, nullptr);
}

ScriptingStringPtr KeyboardGetTextBody(ScriptingObjectPtr self)
{
    // The record is tested for presence and its contents are not used. Two instances that both
    // have one therefore read the same text.
    if (KeyboardRecordOf(self) == nullptr)
        return ScriptingStringNew("");
    const std::string text = GetKeyboardText();
    // Built from pointer and length, so a NUL inside the text does not cut it short.
    return ScriptingStringNewLength(text.data(), text.size());
}

void KeyboardSetTextBody(ScriptingObjectPtr self, ICallString text)
{
    // An instance whose record was destroyed must not change the text of a keyboard that another
    // instance may be using.
    if (KeyboardRecordOf(self) == nullptr)
        return;
    const std::string textUTF8 = text.ToUTF8();
    SetKeyboardText(textUTF8.c_str());
}

void KeyboardSetHideInputBody(std::int32_t hidden)
{
    // Takes no instance, so it applies with or without an open keyboard record.
    SetKeyboardInputHidden(hidden != 0);
}

std::int32_t KeyboardGetActiveBody(ScriptingObjectPtr self)
{
    // The record test comes first, so after Destroy the answer is 0 even while the keyboard itself
    // is still active.
    return KeyboardRecordOf(self) != nullptr && IsKeyboardActive() ? 1 : 0;
}

void KeyboardSetActiveBody(ScriptingObjectPtr self, std::int32_t active)
{
    if (KeyboardRecordOf(self) == nullptr)
        return;
    // Any non-zero value shows the keyboard and 0 hides it. The record stays in place either way,
    // so a hidden keyboard can be shown again through the same instance.
    if (active != 0)
        ShowKeyboard();
    else
        HideKeyboard();
}

std::int32_t KeyboardGetDoneBody(ScriptingObjectPtr self)
{
    // Done is queried separately from canceled; this body does not combine the two.
    return KeyboardRecordOf(self) != nullptr && IsKeyboardDone() ? 1 : 0;
}

std::int32_t KeyboardGetWasCanceledBody(ScriptingObjectPtr self)
{
    // Reads 0 for an instance without a record, so a destroyed one does not report a cancel.
    return KeyboardRecordOf(self) != nullptr && IsKeyboardCanceled() ? 1 : 0;
}

void Register_OrvixEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper",
                    reinterpret_cast<const void*>(&KeyboardConstructorHelperBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_Destroy()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::Destroy", reinterpret_cast<const void*>(&KeyboardDestroyBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_get_text()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::get_text", reinterpret_cast<const void*>(&KeyboardGetTextBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_set_text()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::set_text", reinterpret_cast<const void*>(&KeyboardSetTextBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_set_hideInput()
{
    // The one entry in this group whose body takes no instance, so its managed method has to be
    // static.
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::set_hideInput",
                    reinterpret_cast<const void*>(&KeyboardSetHideInputBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_get_active()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::get_active",
                    reinterpret_cast<const void*>(&KeyboardGetActiveBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_set_active()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::set_active",
                    reinterpret_cast<const void*>(&KeyboardSetActiveBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_get_done()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::get_done", reinterpret_cast<const void*>(&KeyboardGetDoneBody));
}
void Register_OrvixEngine_TouchScreenKeyboard_get_wasCanceled()
{
    AddInternalCall("OrvixEngine.TouchScreenKeyboard::get_wasCanceled",
                    reinterpret_cast<const void*>(&KeyboardGetWasCanceledBody));
}

// The constructor helper and Destroy belong together: one stores the record and the other frees
// it, so dropping the Destroy entry would leave records without an owner to delete them.
const ScriptBindingRegistrationFunction kTouchScreenKeyboardBindings[] = {
    &Register_OrvixEngine_TouchScreenKeyboard_TouchScreenKeyboard_InternalConstructorHelper,
    &Register_OrvixEngine_TouchScreenKeyboard_Destroy,
    &Register_OrvixEngine_TouchScreenKeyboard_get_text,
    &Register_OrvixEngine_TouchScreenKeyboard_set_text,
    &Register_OrvixEngine_TouchScreenKeyboard_set_hideInput,
    &Register_OrvixEngine_TouchScreenKeyboard_get_active,
    &Register_OrvixEngine_TouchScreenKeyboard_set_active,
    &Register_OrvixEngine_TouchScreenKeyboard_get_done,
    &Register_OrvixEngine_TouchScreenKeyboard_get_wasCanceled,
};
// Passes the table on while static objects are being initialised, so the registration functions
// must not count on other files' statics being ready at that point.
const ScriptBindingRegistrationList s_TouchScreenKeyboardBindings(kTouchScreenKeyboardBindings);
} // namespace
