// The combo theme: follows RaceContext.combo and moves a theme level 0-3
// (one level per comboStep of combo, back to 0 when the combo falls to 0),
// broadcasting each change and tweening a two-second blend value that the
// scene's ThemeSwappers cross-fade their textures with. Presentation code
// asks it for the level's colours. One per race scene, reached through
// `instance`; main thread only.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/List.h"
#include "Scripts/OrvixEngine/Color.h"
#include "Scripts/OrvixEngine/MonoBehaviour.h"

#include <cstdint>

namespace OrvixEngine
{
struct Texture;
}

namespace Kelvandor
{
struct ThemeSwapper;

struct ThemeManager : OrvixEngine::MonoBehaviour
{
    using Color = OrvixEngine::Color;

    // A themed texture's asset name is the material name's first part, this,
    // its second part, this and the level digit: "Track_Floor_2".
    static System::String* ThemeNameSeparator() { return ORVIX_STR("_"); }
    // The tween kit's name of the manager's `blend` field.
    static System::String* BlendTweenProperty() { return ORVIX_STR("blend"); }
    // The theme shader's property names.
    static System::String* MainTextureProperty() { return ORVIX_STR("_MainTex"); }
    static System::String* SecondTextureProperty() { return ORVIX_STR("_SecondTex"); }
    static System::String* ExtraTextureProperty() { return ORVIX_STR("_ExtraTex"); }
    static System::String* BlendFloatProperty() { return ORVIX_STR("_Blend"); }
    static System::String* RacerPositionProperty() { return ORVIX_STR("_RacerPosition"); }
    static System::String* TintColorProperty() { return ORVIX_STR("_TintColor"); }
    // A renderer whose name holds this is translucent: its colour keeps a
    // low alpha.
    static System::String* TranslucentNameFragment() { return ORVIX_STR("Translucent"); }

    static constexpr std::int32_t kDefaultComboStep = 10;
    static constexpr float kBlendSeconds = 2.0f;
    // A rising blend past this ends at once, exactly at 1.
    static constexpr float kBlendFinishMark = 0.98f;

    static inline ThemeManager* instance;

    // Flips on every tweened level change.
    bool alternate;
    System::Collections::Generic::List<ThemeSwapper*>* swappers;
    // The cross-fade value 0..1, tweened.
    float blend;
    // Which end the blend was last sent to (true: 1).
    bool blendHigh;
    // 0..3.
    std::int32_t level;
    // 1 when the last change rose, 0 when it fell.
    std::int32_t direction;
    // The level before the last tweened change.
    std::int32_t previousLevel;
    // Emptied by ThemeSwapper::Cleanup before the unused assets are unloaded.
    System::Collections::Generic::List<OrvixEngine::Texture*>* releasedTextures;
    // The combo of the previous frame.
    std::int32_t lastCombo;
    // Combo per level; from the race tuning table's `themeStep` at Begin.
    std::int32_t comboStep;
    // The running blend's level and end value, for its callbacks.
    std::int32_t blendLevel;
    float blendTarget;

    void Ctor();
    void Awake();
    // The scene components' two operations first (overridable, so a
    // caller's calls can be recorded).
    ORVIX_VIRTUAL(Begin) void Begin_Impl();
    ORVIX_VIRTUAL(ResetComponent) void ResetComponent_Impl();
    // ResetMaterial on every swapper, then the list emptied.
    void ClearSwappers();
    // The combo rule, once per frame.
    void Update();
    // levelDirection: 1 rising, 0 falling.
    void SwitchLevel(std::int32_t newLevel, std::int32_t levelDirection);
    void StepUp();
    void StepDown();
    // The blend tween's update and completion.
    void OnBlendUpdate();
    void OnBlendComplete();

    // The race controller's colours for the level: level 0, level 1, levels
    // 2 and 3. White without a race controller or with a short colour list.
    Color GetTint();
    Color GetTextColor();
    // `level` clamped to 0..2.
    std::int32_t GetClampedLevel();
    std::int32_t GetPreviousLevel();
    // The text colour set's colour for any level; white outside 0..3.
    static Color TextColorForLevel(std::int32_t level);
};
} // namespace Kelvandor
