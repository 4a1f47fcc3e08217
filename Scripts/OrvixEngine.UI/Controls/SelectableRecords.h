// The value records every selectable carries: SelectableState (the shown
// state), TransitionKind (how a state is shown), TransitionColors (tint per
// state, multiplier and fade time), TransitionTriggers (animator trigger
// names per state), TransitionSprites (sprites per state) and, with
// NavigationMode, NavigationSettings (how the next selectable is found).
// Value records are copied on read and write; each reads data stored under
// its fields' earlier names. Main thread.
#pragma once

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Scripts/OrvixEngine/Color.h"

#include <cstdint>

namespace OrvixEngine
{
struct Sprite;
}

namespace OrvixEngine::UI
{
struct Selectable;

enum class SelectableState : std::int32_t
{
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    Disabled = 3,
};

enum class TransitionKind : std::int32_t
{
    NoTransition = 0,
    TintColor = 1,
    SwapSprite = 2,
    PlayTrigger = 3,
};

// Bit 0 allows the search left and right, bit 1 up and down; Explicit uses
// the four stored targets instead.
enum class NavigationMode : std::int32_t
{
    None = 0,
    Horizontal = 1,
    Vertical = 2,
    Automatic = 3,
    Explicit = 4,
};

struct TransitionColors
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_TintMultiplier;
    float m_FadeDuration;

    Color get_normalColor() { return m_NormalColor; }
    void set_normalColor(Color value) { m_NormalColor = value; }
    Color get_highlightedColor() { return m_HighlightedColor; }
    void set_highlightedColor(Color value) { m_HighlightedColor = value; }
    Color get_pressedColor() { return m_PressedColor; }
    void set_pressedColor(Color value) { m_PressedColor = value; }
    Color get_disabledColor() { return m_DisabledColor; }
    void set_disabledColor(Color value) { m_DisabledColor = value; }
    // Edited between 1 and 5; any value is stored and used as it is.
    float get_tintMultiplier() { return m_TintMultiplier; }
    void set_tintMultiplier(float value) { m_TintMultiplier = value; }
    float get_fadeDuration() { return m_FadeDuration; }
    void set_fadeDuration(float value) { m_FadeDuration = value; }

    // The 8-bit defaults divided by 255.
    static TransitionColors get_default();
    // Every field exactly.
    bool operator==(const TransitionColors& other) const;
};

struct TransitionTriggers : System::Object
{
    System::String* m_NormalTrigger;
    System::String* m_HighlightedTrigger;
    System::String* m_PressedTrigger;
    System::String* m_DisabledTrigger;

    // "Normal", "Highlighted", "Pressed", "Disabled".
    void Ctor();

    System::String* get_normalTrigger() { return m_NormalTrigger; }
    void set_normalTrigger(System::String* value) { m_NormalTrigger = value; }
    System::String* get_highlightedTrigger() { return m_HighlightedTrigger; }
    void set_highlightedTrigger(System::String* value) { m_HighlightedTrigger = value; }
    System::String* get_pressedTrigger() { return m_PressedTrigger; }
    void set_pressedTrigger(System::String* value) { m_PressedTrigger = value; }
    System::String* get_disabledTrigger() { return m_DisabledTrigger; }
    void set_disabledTrigger(System::String* value) { m_DisabledTrigger = value; }
};

// No sprite for the normal state: it shows the image's own sprite.
struct TransitionSprites
{
    OrvixEngine::Sprite* m_HighlightedSprite;
    OrvixEngine::Sprite* m_PressedSprite;
    OrvixEngine::Sprite* m_DisabledSprite;

    OrvixEngine::Sprite* get_highlightedSprite() { return m_HighlightedSprite; }
    void set_highlightedSprite(OrvixEngine::Sprite* value) { m_HighlightedSprite = value; }
    OrvixEngine::Sprite* get_pressedSprite() { return m_PressedSprite; }
    void set_pressedSprite(OrvixEngine::Sprite* value) { m_PressedSprite = value; }
    OrvixEngine::Sprite* get_disabledSprite() { return m_DisabledSprite; }
    void set_disabledSprite(OrvixEngine::Sprite* value) { m_DisabledSprite = value; }

    // Each sprite by engine-object equality.
    bool operator==(const TransitionSprites& other) const;
};

struct NavigationSettings
{
    NavigationMode m_Mode;
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;

    NavigationMode get_mode() { return m_Mode; }
    void set_mode(NavigationMode value) { m_Mode = value; }
    Selectable* get_selectOnUp() { return m_SelectOnUp; }
    void set_selectOnUp(Selectable* value) { m_SelectOnUp = value; }
    Selectable* get_selectOnDown() { return m_SelectOnDown; }
    void set_selectOnDown(Selectable* value) { m_SelectOnDown = value; }
    Selectable* get_selectOnLeft() { return m_SelectOnLeft; }
    void set_selectOnLeft(Selectable* value) { m_SelectOnLeft = value; }
    Selectable* get_selectOnRight() { return m_SelectOnRight; }
    void set_selectOnRight(Selectable* value) { m_SelectOnRight = value; }

    // Automatic, no explicit targets.
    static NavigationSettings Default();
    // The mode and the four targets by engine-object equality.
    bool operator==(const NavigationSettings& other) const;
};

// The set-if-changed forms of the three value records.
bool SetIfChanged(TransitionColors& stored, TransitionColors value);
bool SetIfChanged(TransitionSprites& stored, TransitionSprites value);
bool SetIfChanged(NavigationSettings& stored, NavigationSettings value);
} // namespace OrvixEngine::UI
