// OrvixEngine.TouchScreenKeyboard: the constructor's arguments record, the
// Open forms, the members over their bindings and the registration.
#include "Scripts/OrvixEngine/TouchScreenKeyboard.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
using OrvixEngine::TouchScreenKeyboard;
using OrvixEngine::TouchScreenKeyboard_InternalConstructorHelperArguments;
using System::String;

// The instance comes first in the template type but is absent from the parameter list in the
// string. The trailing & there marks the arguments record as passed by address.
ScriptBinding<void(TouchScreenKeyboard*, TouchScreenKeyboard_InternalConstructorHelperArguments*, String*, String*)>
    s_KeyboardConstructorHelper(
        "OrvixEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper("
        "OrvixEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)");
ScriptBinding<void(TouchScreenKeyboard*)> s_KeyboardDestroy("OrvixEngine.TouchScreenKeyboard::Destroy()");
ScriptBinding<String*(TouchScreenKeyboard*)> s_KeyboardGetText("OrvixEngine.TouchScreenKeyboard::get_text()");
ScriptBinding<void(TouchScreenKeyboard*, String*)>
    s_KeyboardSetText("OrvixEngine.TouchScreenKeyboard::set_text(System.String)");
// A static member, so no instance is passed. Booleans cross the binding as 32-bit integers
// although the signature says System.Boolean.
ScriptBinding<void(std::int32_t)>
    s_KeyboardSetHideInput("OrvixEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)");
ScriptBinding<std::int32_t(TouchScreenKeyboard*)>
    s_KeyboardGetActive("OrvixEngine.TouchScreenKeyboard::get_active()");
ScriptBinding<void(TouchScreenKeyboard*, std::int32_t)>
    s_KeyboardSetActive("OrvixEngine.TouchScreenKeyboard::set_active(System.Boolean)");
ScriptBinding<std::int32_t(TouchScreenKeyboard*)> s_KeyboardGetDone("OrvixEngine.TouchScreenKeyboard::get_done()");
ScriptBinding<std::int32_t(TouchScreenKeyboard*)>
    s_KeyboardGetWasCanceled("OrvixEngine.TouchScreenKeyboard::get_wasCanceled()");
} // namespace

// Packs the type and the four flags into one record and hands it to the engine with both strings.
// m_Ptr is not assigned here; the instance itself is passed along, and the engine's keyboard
// record is tied to it on that side.
void TouchScreenKeyboard::Ctor(String* text, OrvixEngine::TouchScreenKeyboardType keyboardType, bool autocorrection,
                               bool multiline, bool secure, bool alert, String* textPlaceholder)
{
    // Starts uninitialised, so each field has to be assigned before the call; a field added to the
    // record needs its own line below.
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments;
    // The enumeration's underlying value, as the boxed enum converts to int.
    arguments.keyboardType = static_cast<std::int32_t>(keyboardType);
    arguments.autocorrection = autocorrection ? 1 : 0;
    arguments.multiline = multiline ? 1 : 0;
    arguments.secure = secure ? 1 : 0;
    arguments.alert = alert ? 1 : 0;
    // The record lives on this stack frame, so its address is good only for the length of the
    // call.
    s_KeyboardConstructorHelper(this, &arguments, text, textPlaceholder);
}

// Does the work of a try/finally: the base finaliser runs after Destroy whether Destroy returns or
// raises a script exception.
void TouchScreenKeyboard::Finalize_Impl()
{
    try
    {
        Destroy();
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // Has to come before the rethrow, which leaves the function and would skip it.
        System::Object::Finalize_Impl();
        throw;
    }
    // Reached only when Destroy returned normally, since the handler above ends in a throw; the
    // two calls never both run.
    System::Object::Finalize_Impl();
}

// Can run twice on one instance: once from script code and again from Finalize_Impl, which calls
// it without looking at m_Ptr.
void TouchScreenKeyboard::Destroy()
{
    s_KeyboardDestroy(this);
}

// The full form, where the shorter ones end. Each call allocates a new instance and runs Ctor with
// the same seven arguments in the same order.
TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, OrvixEngine::TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure, bool alert,
                                               String* textPlaceholder)
{
    return ScriptNew<TouchScreenKeyboard>(text, keyboardType, autocorrection, multiline, secure, alert,
                                          textPlaceholder);
}

// Leaves out the alert flag and the placeholder: the flag goes in as false and the placeholder as
// a string literal, not as null.
TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, OrvixEngine::TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline, bool secure)
{
    return Open(text, keyboardType, autocorrection, multiline, secure, false, ORVIX_STR(""));
}

// Also turns secure off, and calls the seven-argument form directly instead of passing through the
// five-argument one.
TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, OrvixEngine::TouchScreenKeyboardType keyboardType,
                                               bool autocorrection, bool multiline)
{
    return Open(text, keyboardType, autocorrection, multiline, false, false, ORVIX_STR(""));
}

String* TouchScreenKeyboard::get_text()
{
    return s_KeyboardGetText(this);
}

void TouchScreenKeyboard::set_text(String* value)
{
    s_KeyboardSetText(this, value);
}

void TouchScreenKeyboard::set_hideInput(bool value)
{
    // With no instance in the call, the setting is not tied to one keyboard object.
    s_KeyboardSetHideInput(value ? 1 : 0);
}

bool TouchScreenKeyboard::get_active()
{
    // The engine answers with an integer; any non-zero value counts as true.
    return s_KeyboardGetActive(this) != 0;
}

void TouchScreenKeyboard::set_active(bool value)
{
    s_KeyboardSetActive(this, value ? 1 : 0);
}

bool TouchScreenKeyboard::get_done()
{
    return s_KeyboardGetDone(this) != 0;
}

bool TouchScreenKeyboard::get_wasCanceled()
{
    return s_KeyboardGetWasCanceled(this) != 0;
}

namespace
{
constexpr const char* kKeyboardImage = "OrvixEngine.dll";

ORVIX_SCRIPT_CLASS(OrvixEngine::TouchScreenKeyboardType, kKeyboardImage, "OrvixEngine")
{
    ORVIX_ENUM_VALUES(Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad,
                      EmailAddress);
}

// Registered with its fields alone, in the order of the struct; Ctor fills it by plain assignment.
ORVIX_SCRIPT_CLASS(TouchScreenKeyboard_InternalConstructorHelperArguments, kKeyboardImage, "OrvixEngine")
{
    ORVIX_FIELDS(keyboardType, autocorrection, multiline, secure, alert);
}

ORVIX_SCRIPT_CLASS(TouchScreenKeyboard, kKeyboardImage, "OrvixEngine")
{
    using K = TouchScreenKeyboard;
    using KeyboardType = OrvixEngine::TouchScreenKeyboardType;
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
    // Private to script code, but still registered as a field so that the runtime's layout of the
    // class includes it.
    builder.Field("m_Ptr", &K::m_Ptr, kScriptFieldPrivate);
    ORVIX_CONSTRUCTOR(String*, KeyboardType, bool, bool, bool, bool, String*);
    // Listed as an override and not as a new method, so the runtime's finalisation reaches
    // Finalize_Impl.
    ORVIX_OVERRIDES(Finalize);
    ORVIX_METHODS(Destroy);
    // The cast picks one overload, since the bare name Open is ambiguous. All three are registered
    // under the same name and differ only in their parameter lists.
    builder.Method<static_cast<K* (*)(String*, KeyboardType, bool, bool, bool, bool, String*)>(&K::Open)>("Open");
    builder.Method<static_cast<K* (*)(String*, KeyboardType, bool, bool, bool)>(&K::Open)>("Open");
    builder.Method<static_cast<K* (*)(String*, KeyboardType, bool, bool)>(&K::Open)>("Open");
    ORVIX_METHODS(get_text, set_text, set_hideInput, get_active, set_active, get_done, get_wasCanceled);
}
} // namespace
