/*
 * Computes an axis's value and raw value from the current keys, mouse movement or joystick rows.
 * Update takes m_Value back to its plain sense, works out the new one by axis type, then negates
 * the results again for an inverted axis. Key axes build on the value of the update before, while
 * mouse and joystick axes compute theirs afresh. Transfer stores the settings but neither value,
 * and the name hash follows each change of the name made here.
 */
#include "Runtime/Services/Input/InputAxis.h"

#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Services/Input/InputManager.h"
#include "Runtime/Services/Input/KeyNames.h"
#include "Runtime/Base/Strings/MurmurHash.h"

#include <cmath>
#include <string>
#include <type_traits>

namespace
{
constexpr std::uint32_t kAxisNameHashSeed = 0;

// Gives 1 for 0 too, so multiplying by it never wipes out a magnitude.
float Sign(float value)
{
    return value < 0.0f ? -1.0f : 1.0f;
}

// A key code stored as its name; a code without a name is stored as "",
// and a name not in the table reads back as 0 (no key).
template <class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int& key, const char* name)
{
    std::string text;
    if constexpr (TransferFunction::IsWriting())
        text = KeyCodeToKeyName(key);
    transfer.Transfer(text, name, kMetaFlagInputField);
    // A kind that neither writes nor reads passes both branches and leaves the key alone.
    if constexpr (std::is_same_v<TransferFunction, ConvertingReader>)
    {
        // Only a name the stored data holds replaces the key.
        if (transfer.DidReadLastField())
            key = KeyNameToKeyCode(text);
    }
    else if constexpr (TransferFunction::IsReading())
    {
        key = KeyNameToKeyCode(text);
    }
}
} // namespace

template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(3);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_DescriptiveName, "descriptiveName");
    transfer.Transfer(m_DescriptiveNegativeName, "descriptiveNegativeName");
    // The order of these calls is the stored order; the negative key comes before the positive
    // one, unlike in the struct.
    TransferKeyName(transfer, m_NegativeKey, "negativeButton");
    TransferKeyName(transfer, m_PositiveKey, "positiveButton");
    TransferKeyName(transfer, m_AltNegativeKey, "altNegativeButton");
    TransferKeyName(transfer, m_AltPositiveKey, "altPositiveButton");
    transfer.Transfer(m_Gravity, "gravity");
    transfer.Transfer(m_Dead, "dead");
    transfer.Transfer(m_Sensitivity, "sensitivity", kMetaFlagInputField);
    transfer.Transfer(m_Snap, "snap");
    transfer.Transfer(m_Invert, "invert");
    transfer.Align();
    transfer.Transfer(m_Type, "type", kMetaFlagInputField);
    transfer.Transfer(m_Axis, "axis");
    transfer.Transfer(m_JoyNum, "joyNum");
    // Reading fills m_Name directly, without SetName, so the hash has to catch up here.
    if constexpr (!TransferFunction::IsWriting())
        UpdateNameHash();
}

// The template's body is visible only in this source file, so a transfer kind missing here fails
// to link.
template void InputAxis::Transfer(BinaryWriter&);
template void InputAxis::Transfer(BinaryReader&);
template void InputAxis::Transfer(PPtrRemapper&);
template void InputAxis::Transfer(TypeTreeGenerator&);
template void InputAxis::Transfer(SwappedBinaryReader&);
template void InputAxis::Transfer(ConvertingReader&);

std::int32_t HashAxisName(std::string_view name)
{
    return static_cast<std::int32_t>(MurmurHash2(name.data(), name.size(), kAxisNameHashSeed));
}

void InputAxis::SetName(std::string_view name)
{
    m_Name.assign(name.data(), name.size());
    // HasName compares the hash before the text, so a stale one would hide the axis from queries
    // by name.
    UpdateNameHash();
}

void InputAxis::UpdateNameHash()
{
    m_NameHash = HashAxisName(m_Name);
}

void InputAxis::ApplyGravity(float deltaTime)
{
    // Without gravity a released key axis holds its last value.
    if (m_Gravity == 0.0f)
        return;
    const float step = m_Gravity * deltaTime;
    if (m_Value > 0.0f)
    {
        // A step past 0 stops at 0: 0.05 at gravity 3 over 0.02 s would become -0.01.
        m_Value -= step;
        if (m_Value < 0.0f)
            m_Value = 0.0f;
    }
    else if (m_Value < 0.0f)
    {
        m_Value += step;
        if (m_Value > 0.0f)
            m_Value = 0.0f;
    }
}

void InputAxis::Update(const InputManager& input, float deltaTime)
{
    // The key branch compares the sign of m_Value with the pressed direction, so the negation left
    // by the last update must be undone first.
    if (m_Invert)
        m_Value = -m_Value;

    switch (m_Type)
    {
    case kAxisJoystick:
    {
        m_RawValue = input.GetJoystickAxis(m_JoyNum, m_Axis);
        // With sensitivity 1 and a dead zone of 0.19, a reading of 0.1 gives 0, and 0.595 gives
        // (0.595 - 0.19) / 0.81 = 0.5.
        const float v = m_Sensitivity * m_RawValue;
        if (v > 1.0f)
            m_Value = 1.0f;
        else if (v < -1.0f)
            m_Value = -1.0f;
        else if (v > -m_Dead && v < m_Dead)
            m_Value = 0.0f;
        else if (m_Dead >= 1.0f)
            // A dead zone of 1 or more leaves nothing to rescale (0 / 0).
            m_Value = Sign(v);
        else
            // Rescaled so the value leaves the dead zone at 0 and still
            // reaches 1 at full deflection.
            m_Value = Sign(v) * (std::fabs(v) - m_Dead) / (1.0f - m_Dead);
        break;
    }
    case kAxisMouseMovement:
    {
        switch (m_Axis)
        {
        case kMouseAxisX:
            m_RawValue = input.GetMouseDelta().x;
            break;
        case kMouseAxisY:
            m_RawValue = input.GetMouseDelta().y;
            break;
        case kMouseAxisScrollX:
            m_RawValue = input.GetMouseScrollDelta().x;
            break;
        default:
            m_RawValue = input.GetMouseScrollDelta().y;
            break;
        }
        // The movement is already a per-frame amount, so deltaTime plays no part; the product is
        // not clamped.
        m_Value = m_Sensitivity * m_RawValue;
        break;
    }
    case kAxisKeyOrButton:
    {
        const bool positive = input.GetKey(m_PositiveKey) || input.GetKey(m_AltPositiveKey);
        const bool negative = input.GetKey(m_NegativeKey) || input.GetKey(m_AltNegativeKey);
        m_RawValue = 0.0f;
        // Opposite keys cancel out: the raw value is 0 and m_Value stays put, without gravity. The
        // break leaves only the switch, so the inversion below still runs.
        if (positive && negative)
            break;
        if (positive)
        {
            // Snapping uses up this update; the climb from 0 starts with the next one.
            if (m_Snap && m_Value < 0.0f)
            {
                m_Value = 0.0f;
            }
            else
            {
                // At sensitivity 3, gravity 3 and 0.02 s, -0.5 goes to -0.44 and then, still below
                // 0, to -0.38.
                m_Value += deltaTime * m_Sensitivity;
                // Coming back from the other side also falls with gravity.
                if (m_Value < 0.0f)
                    m_Value += deltaTime * m_Gravity;
            }
            if (m_Value > 1.0f)
                m_Value = 1.0f;
            m_RawValue = 1.0f;
        }
        else if (negative)
        {
            if (m_Snap && m_Value > 0.0f)
            {
                m_Value = 0.0f;
            }
            else
            {
                m_Value -= deltaTime * m_Sensitivity;
                if (m_Value > 0.0f)
                    m_Value -= deltaTime * m_Gravity;
            }
            if (m_Value < -1.0f)
                m_Value = -1.0f;
            m_RawValue = -1.0f;
        }
        else
        {
            ApplyGravity(deltaTime);
        }
        break;
    }
    default:
        break;
    }

    if (m_Invert)
    {
        m_Value = -m_Value;
        m_RawValue = -m_RawValue;
    }
}
