/*
 * Keeps named axis and button channels and answers input queries through one of two
 * interchangeable backends. The static registry forwards each call to the active backend: the
 * virtual one stores what controls write, while the other reads the engine's own input. Controls
 * add channel objects and write to them, and game code reads by name; a name unknown to the
 * virtual backend gets a channel on first use, marked madeByRegistry. That mark lets a control
 * added later take the name over with its state, whereas a second control under one name is
 * refused.
 */
#include "Scripts/Game/Utility/Input/VirtualInputRegistry.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Input.h"
#include "Scripts/OrvixEngine/Time.h"

namespace Kelvandor
{
using System::String;

// Removal goes by name and through the active backend, so it drops whichever channel is registered
// under that name at the time, even if that is not this object.
void AxisChannel::Remove()
{
    VirtualInputRegistry::RemoveAxis(name);
}

// Both frames start at a marker for no event. Starting them at 0 would make WentDown and WentUp
// true in frame 1 without any press or release.
void ButtonChannel::Ctor(String* channelName)
{
    name = channelName;
    pressedFrame = kNoFrame;
    releasedFrame = kNoFrame;
}

// A press while already held is ignored; recording its frame would make WentDown report the same
// hold a second time.
void ButtonChannel::Press()
{
    if (isHeld)
        return;
    isHeld = true;
    pressedFrame = OrvixEngine::Time::get_frameCount();
}

// Has no held check, unlike Press: every call records the frame, so a release without a press
// still makes WentUp true in the next frame.
void ButtonChannel::Release()
{
    isHeld = false;
    releasedFrame = OrvixEngine::Time::get_frameCount();
}

// True for the whole frame after the press: pressed in frame 10, it reads true in frame 11 only.
// The delay gives all readers in that frame the same answer, whether they run before or after the
// control that pressed. Reading does not use the press up.
bool ButtonChannel::WentDown()
{
    return OrvixEngine::Time::get_frameCount() == pressedFrame + 1;
}

bool ButtonChannel::WentUp()
{
    return OrvixEngine::Time::get_frameCount() == releasedFrame + 1;
}

void ButtonChannel::Remove()
{
    VirtualInputRegistry::RemoveButton(name);
}

void InputBackend::Ctor()
{
    axes = ScriptNew<AxisMap>();
    buttons = ScriptNew<ButtonMap>();
}

bool InputBackend::HasAxis(String* name)
{
    return ScriptNullCheck(axes)->ContainsKey(name);
}

bool InputBackend::HasButton(String* name)
{
    return ScriptNullCheck(buttons)->ContainsKey(name);
}

// A new name is simply added. For a taken name, the newcomer wins only if the registered channel
// was made by the registry and the newcomer was not; otherwise an error is logged and the
// registered channel stays.
void InputBackend::AddAxis(AxisChannel* channel)
{
    String* name = ScriptNullCheck(channel)->name;
    AxisChannel* registered = nullptr;
    if (ScriptNullCheck(axes)->TryGetValue(name, registered))
    {
        // A name a reader made before its control was enabled belongs to
        // the control: refusing it would lose the control's input.
        if (registered == nullptr || !registered->madeByRegistry || channel->madeByRegistry)
        {
            OrvixEngine::Debug::LogError(String::Concat(UtilityNames::DuplicateAxisPrefix(), name,
                                                        UtilityNames::DuplicateSuffix()));
            return;
        }
        // Carrying the value over keeps the axis from jumping for readers when the control takes
        // the name.
        channel->value = registered->value;
        axes->set_Item(name, channel);
        return;
    }
    axes->Add(name, channel);
}

// Follows the same takeover rule as AddAxis.
void InputBackend::AddButton(ButtonChannel* channel)
{
    String* name = ScriptNullCheck(channel)->name;
    ButtonChannel* registered = nullptr;
    if (ScriptNullCheck(buttons)->TryGetValue(name, registered))
    {
        if (registered == nullptr || !registered->madeByRegistry || channel->madeByRegistry)
        {
            OrvixEngine::Debug::LogError(String::Concat(UtilityNames::DuplicateButtonPrefix(), name,
                                                        UtilityNames::DuplicateSuffix()));
            return;
        }
        // The frames move along with the held state, so a press recorded in frame 10 still reads
        // as WentDown in frame 11 if the control takes the name in between.
        channel->isHeld = registered->isHeld;
        channel->pressedFrame = registered->pressedFrame;
        channel->releasedFrame = registered->releasedFrame;
        buttons->set_Item(name, channel);
        return;
    }
    buttons->Add(name, channel);
}

// An unknown name is ignored, so two buttons sharing one axis can both remove it on being
// disabled: the second call finds nothing.
void InputBackend::RemoveAxis(String* name)
{
    if (ScriptNullCheck(axes)->ContainsKey(name))
        axes->Remove(name);
}

void InputBackend::RemoveButton(String* name)
{
    if (ScriptNullCheck(buttons)->ContainsKey(name))
        buttons->Remove(name);
}

// Unlike AxisNamed it never makes a channel, and returns null for an unknown name. Clearing the
// mark gives the channel an owner: a later AddAxis under this name is then refused as a duplicate
// instead of replacing the channel the caller holds.
AxisChannel* InputBackend::FindAxis(String* name)
{
    AxisChannel* channel = nullptr;
    if (!ScriptNullCheck(axes)->TryGetValue(name, channel) || channel == nullptr)
        return nullptr;
    // Handed to a control (a button sharing its partner's axis).
    channel->madeByRegistry = false;
    return channel;
}

// Looks up the name and makes its channel if there is none, so a reader may ask before any control
// is enabled. Making one requires this backend to be the active one, since the add goes through
// the registry; otherwise the second lookup finds nothing and the null check fails.
AxisChannel* VirtualInputBackend::AxisNamed(String* name)
{
    AxisChannel* channel = nullptr;
    if (!ScriptNullCheck(axes)->TryGetValue(name, channel))
    {
        channel = ScriptNew<AxisChannel>(name);
        channel->madeByRegistry = true;
        VirtualInputRegistry::AddAxis(channel);
        // The registry adds to the active backend, which is this one.
        axes->TryGetValue(name, channel);
    }
    return ScriptNullCheck(channel);
}

// Works as AxisNamed does, with the same need to be active when the name is new. Presses sent by
// name also come through here, so a button needs no control to register it.
ButtonChannel* VirtualInputBackend::ButtonNamed(String* name)
{
    ButtonChannel* channel = nullptr;
    if (!ScriptNullCheck(buttons)->TryGetValue(name, channel))
    {
        channel = ScriptNew<ButtonChannel>(name);
        channel->madeByRegistry = true;
        VirtualInputRegistry::AddButton(channel);
        buttons->TryGetValue(name, channel);
    }
    return ScriptNullCheck(channel);
}

// The raw flag is ignored: a channel holds one value, so GetAxis and GetAxisRaw agree on this
// backend.
float VirtualInputBackend::GetAxis_Impl(String* name, bool)
{
    return AxisNamed(name)->Value();
}

bool VirtualInputBackend::GetButton_Impl(String* name)
{
    return ButtonNamed(name)->Held();
}

bool VirtualInputBackend::GetButtonDown_Impl(String* name)
{
    return ButtonNamed(name)->WentDown();
}

bool VirtualInputBackend::GetButtonUp_Impl(String* name)
{
    return ButtonNamed(name)->WentUp();
}

void VirtualInputBackend::PressButton_Impl(String* name)
{
    ButtonNamed(name)->Press();
}

void VirtualInputBackend::ReleaseButton_Impl(String* name)
{
    ButtonNamed(name)->Release();
}

// The value stays at 1 until something writes the axis again; nothing here lets it drift back to
// 0.
void VirtualInputBackend::SetAxisToPositive_Impl(String* name)
{
    AxisNamed(name)->SetValue(1.0f);
}

void VirtualInputBackend::SetAxisToNegative_Impl(String* name)
{
    AxisNamed(name)->SetValue(-1.0f);
}

void VirtualInputBackend::SetAxisToZero_Impl(String* name)
{
    AxisNamed(name)->SetValue(0.0f);
}

void VirtualInputBackend::SetAxisValue_Impl(String* name, float value)
{
    AxisNamed(name)->SetValue(value);
}

// Always raises. This backend reads the engine's axes and buttons and keeps no values of its own
// for a write to change.
void EngineInputBackend::RefuseWrite()
{
    ScriptRaise<System::Exception>(UtilityNames::kEngineBackendRefusal);
}

// The one place where the raw flag makes a difference, choosing between the engine's two axis
// queries.
float EngineInputBackend::GetAxis_Impl(String* name, bool raw)
{
    return raw ? OrvixEngine::Input::GetAxisRaw(name) : OrvixEngine::Input::GetAxis(name);
}

bool EngineInputBackend::GetButton_Impl(String* name)
{
    return OrvixEngine::Input::GetButton(name);
}

bool EngineInputBackend::GetButtonDown_Impl(String* name)
{
    return OrvixEngine::Input::GetButtonDown(name);
}

bool EngineInputBackend::GetButtonUp_Impl(String* name)
{
    return OrvixEngine::Input::GetButtonUp(name);
}

// Returns the engine's mouse position, not the virtualPointer field that the base class declares.
OrvixEngine::Vector3 EngineInputBackend::GetPointerPosition_Impl()
{
    return OrvixEngine::Input::get_mousePosition();
}

// Both backends are made once and kept, so switching between them loses no channels. The virtual
// one is active from the start, and must exist before it can be assigned.
void VirtualInputRegistry::StaticCtor()
{
    virtualBackend = ScriptNew<VirtualInputBackend>();
    engineBackend = ScriptNew<EngineInputBackend>();
    activeBackend = static_cast<InputBackend*>(virtualBackend.Get());
}

InputBackend* VirtualInputRegistry::Active()
{
    return ScriptNullCheck(activeBackend.Get());
}

// Channels are not moved across: each backend has its own maps, and adding, finding and removing
// act on whichever is active at the time of the call. A mode other than these two leaves the
// choice unchanged.
void VirtualInputRegistry::SelectBackend(InputSourceMode mode)
{
    if (mode == InputSourceMode::Engine)
        activeBackend = static_cast<InputBackend*>(engineBackend.Get());
    else if (mode == InputSourceMode::Virtual)
        activeBackend = static_cast<InputBackend*>(virtualBackend.Get());
}

bool VirtualInputRegistry::HasAxis(String* name)
{
    return Active()->HasAxis(name);
}

bool VirtualInputRegistry::HasButton(String* name)
{
    return Active()->HasButton(name);
}

void VirtualInputRegistry::AddAxis(AxisChannel* channel)
{
    Active()->AddAxis(channel);
}

void VirtualInputRegistry::AddButton(ButtonChannel* channel)
{
    Active()->AddButton(channel);
}

// A null name is turned away here with an argument exception, before the backend is asked;
// RemoveButton passes its name on unchecked.
void VirtualInputRegistry::RemoveAxis(String* name)
{
    if (name == nullptr)
        ScriptRaiseArgumentNull(UtilityNames::kNameParameter);
    Active()->RemoveAxis(name);
}

void VirtualInputRegistry::RemoveButton(String* name)
{
    Active()->RemoveButton(name);
}

AxisChannel* VirtualInputRegistry::FindAxis(String* name)
{
    return Active()->FindAxis(name);
}

// The second argument is the raw flag, so this and GetAxisRaw share one backend operation.
float VirtualInputRegistry::GetAxis(String* name)
{
    return Active()->GetAxis(name, false);
}

float VirtualInputRegistry::GetAxisRaw(String* name)
{
    return Active()->GetAxis(name, true);
}

bool VirtualInputRegistry::GetButton(String* name)
{
    return Active()->GetButton(name);
}

bool VirtualInputRegistry::GetButtonDown(String* name)
{
    return Active()->GetButtonDown(name);
}

bool VirtualInputRegistry::GetButtonUp(String* name)
{
    return Active()->GetButtonUp(name);
}

void VirtualInputRegistry::PressButton(String* name)
{
    Active()->PressButton(name);
}

void VirtualInputRegistry::ReleaseButton(String* name)
{
    Active()->ReleaseButton(name);
}

void VirtualInputRegistry::SetAxisToPositive(String* name)
{
    Active()->SetAxisToPositive(name);
}

void VirtualInputRegistry::SetAxisToNegative(String* name)
{
    Active()->SetAxisToNegative(name);
}

void VirtualInputRegistry::SetAxisToZero(String* name)
{
    Active()->SetAxisToZero(name);
}

void VirtualInputRegistry::SetAxisValue(String* name, float value)
{
    Active()->SetAxisValue(name, value);
}

OrvixEngine::Vector3 VirtualInputRegistry::GetPointerPosition()
{
    return Active()->GetPointerPosition();
}

void VirtualInputRegistry::SetPointerX(float x)
{
    Active()->SetPointerX(x);
}

void VirtualInputRegistry::SetPointerY(float y)
{
    Active()->SetPointerY(y);
}

void VirtualInputRegistry::SetPointerZ(float z)
{
    Active()->SetPointerZ(z);
}

namespace
{
ORVIX_SCRIPT_CLASS(InputSourceMode, kGameImage, kGameNamespace)
{
    ORVIX_ENUM_VALUES(Engine, Virtual);
}
ORVIX_SCRIPT_CLASS(AxisChannel, kGameImage, kGameNamespace)
{
    ORVIX_PRIVATE_FIELDS(name, value, madeByRegistry);
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_METHODS(SetValue, Value, RawValue, Remove);
}
ORVIX_SCRIPT_CLASS(ButtonChannel, kGameImage, kGameNamespace)
{
    ORVIX_PRIVATE_FIELDS(name, isHeld, pressedFrame, releasedFrame, madeByRegistry);
    ORVIX_CONSTRUCTOR(String*);
    ORVIX_METHODS(Press, Release, Held, WentDown, WentUp, Remove);
}
ORVIX_SCRIPT_CLASS(InputBackend, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
    ORVIX_FIELDS(axes, buttons, virtualPointer);
    ORVIX_CONSTRUCTOR();
    // Both backends override this whole list, so a new operation has to be added here and to both
    // override lists below. The methods after it are declared once and serve both backends.
    ORVIX_ABSTRACTS(GetAxis, GetButton, GetButtonDown, GetButtonUp, PressButton, ReleaseButton,
                    SetAxisToPositive, SetAxisToNegative, SetAxisToZero, SetAxisValue,
                    GetPointerPosition);
    ORVIX_METHODS(HasAxis, HasButton, AddAxis, AddButton, RemoveAxis, RemoveButton, FindAxis,
                  SetPointerX, SetPointerY, SetPointerZ, get_VirtualPointer);
}
ORVIX_SCRIPT_CLASS(VirtualInputBackend, kGameImage, kGameNamespace)
{
    builder.Parent<InputBackend>();
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(AxisNamed, ButtonNamed);
    ORVIX_OVERRIDES(GetAxis, GetButton, GetButtonDown, GetButtonUp, PressButton, ReleaseButton,
                    SetAxisToPositive, SetAxisToNegative, SetAxisToZero, SetAxisValue,
                    GetPointerPosition);
}
ORVIX_SCRIPT_CLASS(EngineInputBackend, kGameImage, kGameNamespace)
{
    builder.Parent<InputBackend>();
    ORVIX_CONSTRUCTOR();
    ORVIX_OVERRIDES(GetAxis, GetButton, GetButtonDown, GetButtonUp, PressButton, ReleaseButton,
                    SetAxisToPositive, SetAxisToNegative, SetAxisToZero, SetAxisValue,
                    GetPointerPosition);
}
ORVIX_SCRIPT_CLASS(VirtualInputRegistry, kGameImage, kGameNamespace)
{
    // Abstract and sealed together are how .NET metadata marks a static class: it can be neither
    // instantiated nor derived from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(activeBackend, virtualBackend, engineBackend);
    ORVIX_METHODS(SelectBackend, HasAxis, HasButton, AddAxis, AddButton, RemoveAxis, RemoveButton,
                  FindAxis, GetAxis, GetAxisRaw, GetButton, GetButtonDown, GetButtonUp, PressButton,
                  ReleaseButton, SetAxisToPositive, SetAxisToNegative, SetAxisToZero, SetAxisValue,
                  GetPointerPosition, SetPointerX, SetPointerY, SetPointerZ);
}
} // namespace
} // namespace Kelvandor
