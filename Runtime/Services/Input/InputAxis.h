// InputAxis: one named, configured input source whose value lies between -1
// and 1: a pair of keys integrated over time (type 0), a mouse movement
// (type 1) or a joystick axis (type 2). Several axes may share a name; the
// InputManager's queries combine them. Main thread.
#pragma once

#include "Runtime/Core/Transfer/TransferFlags.h"

#include <cstdint>
#include <string>
#include <string_view>

class InputManager;

enum InputAxisType : int
{
    kAxisKeyOrButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystick = 2,
};

// Sources of a mouse-movement axis (its m_Axis).
enum InputMouseAxis : int
{
    kMouseAxisX = 0,
    kMouseAxisY = 1,
    kMouseAxisScrollY = 2,
    kMouseAxisScrollX = 3,
};

// The hash of an axis name; only a shortcut before comparing the texts.
std::int32_t HashAxisName(std::string_view name);

// Meta flag the stored layout carries on "m_Axes", the key names,
// "sensitivity" and "type"; kept for tools, the runtime does not read it.
constexpr TransferMetaFlags kMetaFlagInputField = 0x800;

struct InputAxis
{
    // Stores the name and its hash.
    void SetName(std::string_view name);
    const std::string& GetName() const { return m_Name; }
    std::int32_t GetNameHash() const { return m_NameHash; }
    // After the name was written directly (a loader): recomputes the hash.
    void UpdateNameHash();
    bool HasName(std::string_view name, std::int32_t nameHash) const
    {
        return m_NameHash == nameHash && m_Name == name;
    }

    // The per-frame update over deltaTime seconds, reading the input's keys,
    // mouse movement or joystick rows.
    void Update(const InputManager& input, float deltaTime);
    // Moves a key axis towards 0 at m_Gravity units per second.
    void ApplyGravity(float deltaTime);

    // Serialized as "InputAxis" version 3: keys are stored by name
    // (KeyNames.h), value and raw value not at all. Readers recompute the
    // name hash, as does the reference-remapping pass. Instantiated in
    // InputAxis.cpp for the six transfer kinds.
    static const char* GetTypeString() { return "InputAxis"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    std::string m_Name;
    std::int32_t m_NameHash = HashAxisName("");
    // Display texts: only stored, copied and serialized.
    std::string m_DescriptiveName;
    std::string m_DescriptiveNegativeName;
    // Key codes (KeyNames.h); 0 is no key.
    int m_PositiveKey = 0;
    int m_NegativeKey = 0;
    int m_AltPositiveKey = 0;
    int m_AltNegativeKey = 0;
    // Joystick row: 0 all joysticks merged, 1 to 11 one joystick.
    int m_JoyNum = 0;
    int m_Type = kAxisKeyOrButton;
    float m_Value = 0.0f;
    float m_RawValue = 0.0f;
    // Mouse axes: InputMouseAxis; joystick axes: the axis index 0 to 19.
    int m_Axis = 0;
    float m_Gravity = 0.0f;
    float m_Dead = 0.001f;
    float m_Sensitivity = 0.1f;
    // A key axis jumps to 0 when the opposite direction is pressed.
    bool m_Snap = false;
    // The axis reports the negated value; between updates m_Value is kept in
    // the inverted sense.
    bool m_Invert = false;
};
