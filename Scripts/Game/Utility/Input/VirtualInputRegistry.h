// One place for scripts to read named axes, named buttons and a pointer
// position, from the engine's input or from on-screen controls: a static
// registry over two backends, of which one is active. The virtual backend
// (active from the start) holds values that controls write and creates a
// name on its first read or write; the engine backend reads the engine's
// input and refuses writes. Main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Dictionary.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Scripts/OrvixEngine/Vector3.h"

#include <cstdint>

namespace Kelvandor
{
// The argument of `VirtualInputRegistry::SelectBackend`.
enum class InputSourceMode : std::int32_t
{
    Engine = 0,
    Virtual = 1,
};

// One named axis. A channel the virtual backend made itself on a read or a
// write is `madeByRegistry` until a control takes it over: a control's
// registration of that name then replaces it instead of being refused.
struct AxisChannel : System::Object
{
    System::String* name;
    float value;
    bool madeByRegistry;

    void Ctor(System::String* channelName) { name = channelName; }
    void SetValue(float newValue) { value = newValue; }
    float Value() { return value; }
    float RawValue() { return value; }
    // Removes whatever axis is registered under this name.
    void Remove();
};

// One named button; the frames are the engine's frame counts of the press
// that started the hold and of the last release.
struct ButtonChannel : System::Object
{
    // Lower than any frame count, so nothing went down or up before a press.
    static constexpr std::int32_t kNoFrame = -5;

    System::String* name;
    bool isHeld;
    std::int32_t pressedFrame;
    std::int32_t releasedFrame;
    bool madeByRegistry;

    void Ctor(System::String* channelName);
    void Press();
    void Release();
    bool Held() { return isHeld; }
    // True only in the frame after the press (and after the release).
    bool WentDown();
    bool WentUp();
    void Remove();
};

struct InputBackend : System::Object
{
    using AxisMap = System::Collections::Generic::Dictionary<System::String*, AxisChannel*>;
    using ButtonMap = System::Collections::Generic::Dictionary<System::String*, ButtonChannel*>;

    AxisMap* axes;
    ButtonMap* buttons;
    OrvixEngine::Vector3 virtualPointer;

    void Ctor();

    ORVIX_ABSTRACT(GetAxis, float(System::String*, bool))
    ORVIX_ABSTRACT(GetButton, bool(System::String*))
    ORVIX_ABSTRACT(GetButtonDown, bool(System::String*))
    ORVIX_ABSTRACT(GetButtonUp, bool(System::String*))
    ORVIX_ABSTRACT(PressButton, void(System::String*))
    ORVIX_ABSTRACT(ReleaseButton, void(System::String*))
    ORVIX_ABSTRACT(SetAxisToPositive, void(System::String*))
    ORVIX_ABSTRACT(SetAxisToNegative, void(System::String*))
    ORVIX_ABSTRACT(SetAxisToZero, void(System::String*))
    ORVIX_ABSTRACT(SetAxisValue, void(System::String*, float))
    ORVIX_ABSTRACT(GetPointerPosition, OrvixEngine::Vector3())

    bool HasAxis(System::String* name);
    bool HasButton(System::String* name);
    // A duplicate name is logged and the registered channel kept, unless
    // the registered one was made by the registry: then the new channel
    // replaces it and takes its state over.
    void AddAxis(AxisChannel* channel);
    void AddButton(ButtonChannel* channel);
    void RemoveAxis(System::String* name);
    void RemoveButton(System::String* name);
    // The channel counts as a control's from now on; null when absent.
    AxisChannel* FindAxis(System::String* name);
    void SetPointerX(float x) { virtualPointer.x = x; }
    void SetPointerY(float y) { virtualPointer.y = y; }
    void SetPointerZ(float z) { virtualPointer.z = z; }
    OrvixEngine::Vector3 get_VirtualPointer() { return virtualPointer; }
};

struct VirtualInputBackend : InputBackend
{
    void Ctor() { InputBackend::Ctor(); }
    // The registered channel, made (and registered) first when missing.
    AxisChannel* AxisNamed(System::String* name);
    ButtonChannel* ButtonNamed(System::String* name);

    float GetAxis_Impl(System::String* name, bool raw);
    bool GetButton_Impl(System::String* name);
    bool GetButtonDown_Impl(System::String* name);
    bool GetButtonUp_Impl(System::String* name);
    void PressButton_Impl(System::String* name);
    void ReleaseButton_Impl(System::String* name);
    void SetAxisToPositive_Impl(System::String* name);
    void SetAxisToNegative_Impl(System::String* name);
    void SetAxisToZero_Impl(System::String* name);
    void SetAxisValue_Impl(System::String* name, float value);
    OrvixEngine::Vector3 GetPointerPosition_Impl() { return virtualPointer; }
};

// Reads the engine's input; its dictionaries take registrations but its
// reads never look at them.
struct EngineInputBackend : InputBackend
{
    void Ctor() { InputBackend::Ctor(); }
    [[noreturn]] static void RefuseWrite();

    float GetAxis_Impl(System::String* name, bool raw);
    bool GetButton_Impl(System::String* name);
    bool GetButtonDown_Impl(System::String* name);
    bool GetButtonUp_Impl(System::String* name);
    void PressButton_Impl(System::String*) { RefuseWrite(); }
    void ReleaseButton_Impl(System::String*) { RefuseWrite(); }
    void SetAxisToPositive_Impl(System::String*) { RefuseWrite(); }
    void SetAxisToNegative_Impl(System::String*) { RefuseWrite(); }
    void SetAxisToZero_Impl(System::String*) { RefuseWrite(); }
    void SetAxisValue_Impl(System::String*, float) { RefuseWrite(); }
    OrvixEngine::Vector3 GetPointerPosition_Impl();
};

struct VirtualInputRegistry : System::Object
{
    static inline ScriptStatic<InputBackend*, VirtualInputRegistry> activeBackend;
    static inline ScriptStatic<VirtualInputBackend*, VirtualInputRegistry> virtualBackend;
    static inline ScriptStatic<EngineInputBackend*, VirtualInputRegistry> engineBackend;
    static void StaticCtor();

    // 0 the engine backend, 1 the virtual one; any other value changes nothing.
    static void SelectBackend(InputSourceMode mode);
    static bool HasAxis(System::String* name);
    static bool HasButton(System::String* name);
    static void AddAxis(AxisChannel* channel);
    static void AddButton(ButtonChannel* channel);
    static void RemoveAxis(System::String* name);
    static void RemoveButton(System::String* name);
    static AxisChannel* FindAxis(System::String* name);
    static float GetAxis(System::String* name);
    static float GetAxisRaw(System::String* name);
    static bool GetButton(System::String* name);
    static bool GetButtonDown(System::String* name);
    static bool GetButtonUp(System::String* name);
    static void PressButton(System::String* name);
    static void ReleaseButton(System::String* name);
    static void SetAxisToPositive(System::String* name);
    static void SetAxisToNegative(System::String* name);
    static void SetAxisToZero(System::String* name);
    static void SetAxisValue(System::String* name, float value);
    static OrvixEngine::Vector3 GetPointerPosition();
    static void SetPointerX(float x);
    static void SetPointerY(float y);
    static void SetPointerZ(float z);

private:
    static InputBackend* Active();
};
} // namespace Kelvandor
