/*
 * Turns the race combo into a theme level from 0 to 3 and tells listeners how to blend towards it.
 * Update compares the combo with multiples of comboStep and calls SwitchLevel, which either just
 * broadcasts the new level or also starts a tween on blend; the tween's callbacks then broadcast
 * the blend values and the finish. StepUp and StepDown enter SwitchLevel directly, without
 * touching the combo. Colours are looked up by level in the live race controller's arrays.
 */
#include "Scripts/Game/Race/ThemeManager.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Boot/BootLoader.h"
#include "Scripts/Game/Foundation/EventMessenger.h"
#include "Scripts/Game/Foundation/EventNames.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/GameStateSupport.h"
#include "Scripts/Game/Race/RaceContext.h"
#include "Scripts/Game/Race/RaceController.h"
#include "Scripts/Game/Race/SceneComponent.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"
#include "Scripts/Game/Race/ThemeSwapper.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Texture.h"

namespace Kelvandor
{
namespace
{
using OrvixEngine::Color;
using OrvixEngine::Vector3;
using TweenKit::EaseType;
using TweenKit::TweenCallback;
using TweenKit::TweenParams;
using TweenKit::Tweens;

// An immediate change: no blend, only the level and the broadcast.
bool IsImmediateChange(std::int32_t level, std::int32_t levelDirection)
{
    // These are the moves from 3 down to 2 and from 2 up to 3. Both levels share index 2 in
    // ThemeColourIndex, so their colours do not differ.
    return (level == 2 && levelDirection == 0) || (level == 3 && levelDirection == 1);
}

void BroadcastLevel(std::int32_t level, bool swap, std::int32_t levelDirection)
{
    EventMessenger<std::int32_t, bool, std::int32_t>::Broadcast(
        EventNames::ThemeLevelChanged(), level, swap, levelDirection,
        BroadcastMode::ListenerOptional);
}

void BroadcastBlend(std::int32_t level, float blend)
{
    EventMessenger<std::int32_t, float, Vector3>::Broadcast(
        EventNames::ThemeBlendChanged(), level, blend, RaceContext::racerPosition.Get(),
        BroadcastMode::ListenerOptional);
}

void BroadcastBlendFinished(std::int32_t level)
{
    EventMessenger<std::int32_t>::Broadcast(EventNames::ThemeBlendFinished(), level,
                                            BroadcastMode::ListenerOptional);
}

// Index 0 for level 0, 1 for level 1, 2 for levels 2 and 3; -1 otherwise.
std::int32_t ThemeColourIndex(std::int32_t level)
{
    if (level < 0 || level > 3)
        return -1;
    return level < 2 ? level : 2;
}

Color ThemeColourOf(ScriptArray<Color>* colours, std::int32_t level)
{
    const std::int32_t index = ThemeColourIndex(level);
    // White covers a missing controller, a null array and one too short for the level.
    if (colours == nullptr || index < 0 || index >= colours->Length())
        return Color::get_white();
    return colours->At(index);
}

ScriptArray<Color>* ThemeTintColours()
{
    RaceController* controller = LiveController();
    return controller != nullptr ? controller->tintColors : nullptr;
}

ScriptArray<Color>* ThemeTextColours()
{
    RaceController* controller = LiveController();
    return controller != nullptr ? controller->textColors : nullptr;
}
} // namespace

void ThemeManager::Ctor()
{
    swappers = ScriptNew<System::Collections::Generic::List<ThemeSwapper*>>();
    releasedTextures = ScriptNew<System::Collections::Generic::List<OrvixEngine::Texture*>>();
    direction = 1;
    // -1 differs from a starting combo of 0, so the first Update runs its checks instead of
    // returning early.
    lastCombo = -1;
    comboStep = kDefaultComboStep;
}

void ThemeManager::Awake()
{
    instance = this;
}

void ThemeManager::Begin_Impl()
{
    BootLoader* boot = Live(BootLoader::instance);
    RaceTuningTable* tuning = boot != nullptr ? boot->dataTable2 : nullptr;
    if (tuning == nullptr)
    {
        OrvixEngine::Debug::LogWarning(
            ORVIX_STR("No race tuning table: the theme keeps its combo step."));
        return;
    }
    // A step of 0 or less would meet the combo rule at combo 0 every frame.
    if (tuning->themeStep <= 0)
    {
        OrvixEngine::Debug::LogWarning(System::String::Concat(
            ORVIX_STR("The race tuning's theme step must be above 0, not "), tuning->themeStep));
        return;
    }
    comboStep = tuning->themeStep;
}

void ThemeManager::ResetComponent_Impl()
{
    blend = 0.0f;
    level = 0;
    previousLevel = 0;
    direction = 1;
    blendHigh = false;
    lastCombo = -1;
    // A tween left running would go on changing blend after it was set to 0.
    Tweens::KillTweensOf(this);
    ClearSwappers();
}

void ThemeManager::ClearSwappers()
{
    // ResetMaterial does not touch the list, so a copy is not needed.
    for (std::int32_t i = 0; i < swappers->get_Count(); ++i)
    {
        if (ThemeSwapper* swapper = Live(swappers->get_Item(i)))
            swapper->ResetMaterial();
    }
    swappers->Clear();
}

void ThemeManager::Update()
{
    const std::int32_t c = RaceContext::combo;
    const std::int32_t p = lastCombo;
    const std::int32_t s = comboStep;
    if (c == p)
        return;
    // With a step of 10, a combo rising to 10, 20 and 30 gives levels 1, 2 and 3, and one falling
    // to 30, 20 and 10 gives 2, 1 and 0. The tests are for equality, so a value between the marks
    // changes nothing.
    if (c == s)
    {
        if (c >= p)
            SwitchLevel(1, 1);
        else
            SwitchLevel(0, 0);
    }
    if (c == 2 * s)
    {
        if (c >= p)
            SwitchLevel(2, 1);
        else
            SwitchLevel(1, 0);
    }
    if (c == 3 * s)
    {
        if (c < p)
            SwitchLevel(2, 0);
        else if (c > p)
            SwitchLevel(3, 1);
    }
    // A combo lost outright, say from 25 to 0, meets none of the marks above and drops straight to
    // level 0.
    if (c == 0 && level != 0)
        SwitchLevel(0, 0);
    lastCombo = c;
}

void ThemeManager::SwitchLevel(std::int32_t newLevel, std::int32_t levelDirection)
{
    // This path leaves previousLevel, direction and any running blend alone.
    if (IsImmediateChange(newLevel, levelDirection))
    {
        level = newLevel;
        BroadcastLevel(newLevel, false, levelDirection);
        return;
    }
    alternate = !alternate;
    previousLevel = level;
    level = newLevel;
    direction = levelDirection;
    float target = 0.0f;
    EaseType ease = EaseType::EaseOutCubic;
    bool swap = false;
    if (levelDirection == 1)
    {
        target = 1.0f;
        // Two rises in a row: going 0 to 1 runs blend from 0 to 1 without a swap, but then 1 to 2
        // finds blendHigh set, so blend rewinds to 0 and listeners are told to swap.
        if (blendHigh)
        {
            blend = 0.0f;
            swap = true;
        }
        blendHigh = true;
    }
    else if (levelDirection == 0)
    {
        ease = EaseType::EaseInOutCubic;
        // The mirror case: 2 to 1 after a rise runs blend from 1 down to 0, and a following 1 to 0
        // starts again at 1 with a swap.
        if (!blendHigh)
        {
            blend = 1.0f;
            swap = true;
        }
        blendHigh = false;
    }
    // Sent before the new tween starts, so listeners know the level and the swap flag before the
    // first blend value for it.
    BroadcastLevel(newLevel, swap, levelDirection);
    Tweens::KillTweensOf(this);
    // The tween callbacks report blendLevel, not level, because an immediate change between 2 and
    // 3 can alter level while the blend still runs.
    blendLevel = newLevel;
    blendTarget = target;
    Tweens::To(this, kBlendSeconds,
               ScriptNew<TweenParams>()
                   ->Prop(BlendTweenProperty(), target)
                   ->Ease(ease)
                   ->OnUpdate(ScriptDelegateNew<TweenCallback, &ThemeManager::OnBlendUpdate>(this))
                   ->OnComplete(
                       ScriptDelegateNew<TweenCallback, &ThemeManager::OnBlendComplete>(this)));
}

void ThemeManager::OnBlendUpdate()
{
    // A rise is cut short once past the mark; killing the tween keeps OnBlendComplete from
    // announcing the finish a second time. A fall has target 0 and runs its full time.
    if (blendTarget != 0.0f && blend > kBlendFinishMark)
    {
        Tweens::KillTweensOf(this);
        blend = 1.0f;
        BroadcastBlend(blendLevel, 1.0f);
        BroadcastBlendFinished(blendLevel);
        return;
    }
    BroadcastBlend(blendLevel, blend);
}

void ThemeManager::OnBlendComplete()
{
    BroadcastBlendFinished(blendLevel);
}

void ThemeManager::StepUp()
{
    if (level == 0)
        SwitchLevel(1, 1);
    else if (level == 1)
        SwitchLevel(2, 1);
    else if (level == 2)
        SwitchLevel(3, 1);
}

void ThemeManager::StepDown()
{
    if (level == 1)
        SwitchLevel(0, 0);
    else if (level == 2)
        SwitchLevel(1, 0);
    else if (level >= 3)
        SwitchLevel(2, 0);
}

Color ThemeManager::GetTint()
{
    return ThemeColourOf(ThemeTintColours(), level);
}

Color ThemeManager::GetTextColor()
{
    return ThemeColourOf(ThemeTextColours(), level);
}

Color ThemeManager::TextColorForLevel(std::int32_t forLevel)
{
    return ThemeColourOf(ThemeTextColours(), forLevel);
}

std::int32_t ThemeManager::GetClampedLevel()
{
    // Level 3 counts as 2, matching the colour index.
    return level < 0 ? 0 : (level > 2 ? 2 : level);
}

std::int32_t ThemeManager::GetPreviousLevel()
{
    // Changes between 2 and 3 do not update this: after levels 0, 1, 2, 3 it is still 1.
    return previousLevel;
}

namespace
{
ORVIX_SCRIPT_CLASS(ThemeManager, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Interface<ISceneComponent>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(alternate, swappers, blend, blendHigh, level, direction, previousLevel,
                 releasedTextures, lastCombo, comboStep, blendLevel, blendTarget);
    ORVIX_CONSTRUCTOR();
    ORVIX_VIRTUALS(Begin, ResetComponent);
    ORVIX_METHODS(Awake, ClearSwappers, Update, SwitchLevel, StepUp, StepDown, OnBlendUpdate,
                  OnBlendComplete, GetTint, GetTextColor, GetClampedLevel, GetPreviousLevel,
                  TextColorForLevel);
}
} // namespace
} // namespace Kelvandor
