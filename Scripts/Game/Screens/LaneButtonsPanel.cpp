/*
 * Slides the two lane buttons in and out for players who steer with them. Open_Impl and Close_Impl
 * update the base panel first and then stop if ButtonsChosen says no, leaving the elements and
 * their root untouched. Both use Slide for the movement, and the root is hidden by HideRoot only
 * after the closing slide has ended.
 */
#include "Scripts/Game/Screens/LaneButtonsPanel.h"

#include "Platform/TweenKit/TweenParams.h"
#include "Platform/TweenKit/Tweens.h"
#include "Scripts/Game/Foundation/PlayerStore.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/GameObject.h"
#include "Scripts/OrvixEngine/RectTransform.h"
#include "Scripts/OrvixEngine/Vector2.h"

namespace Kelvandor
{
using OrvixEngine::Object;
using OrvixEngine::RectTransform;
using OrvixEngine::Vector2;

namespace
{
// Animates x only, as the target's y is the fixed row height. Without `done` no completion is set.
TweenKit::Tween* Slide(RectTransform* element, float x, float seconds, TweenKit::EaseType ease,
                       TweenKit::TweenCallback* done = nullptr)
{
    TweenKit::TweenParams* parameters =
        ScriptNew<TweenKit::TweenParams>()
            ->Prop(ORVIX_STR("anchoredPosition"), Vector2{x, LaneButtonsPanel::kRowY})
            ->Ease(ease);
    if (done != nullptr)
        parameters->OnComplete(done);
    return TweenKit::Tweens::To(element, seconds, parameters);
}
} // namespace

// A missing store or missing player data counts as not chosen.
bool LaneButtonsPanel::ButtonsChosen()
{
    // Without a player store (a scene of its own) swipes steer.
    PlayerStore* store = PlayerStore::Instance;
    return Object::op_Implicit(store) && store->data != nullptr && store->data->controlSetting;
}

void LaneButtonsPanel::Awake()
{
    Init();
    instance = this;
}

void LaneButtonsPanel::Open_Impl()
{
    PanelBase::Open_Impl();
    if (!ButtonsChosen())
        return;
    RectTransform* left = ScriptNullCheck(leftElement);
    RectTransform* right = ScriptNullCheck(rightElement);
    // Both start 220 outside their resting x of 0, and are placed before the root is shown so that
    // they don't flash at an old position.
    left->set_anchoredPosition(Vector2{-kOffsetX, kRowY});
    right->set_anchoredPosition(Vector2{kOffsetX, kRowY});
    ScriptNullCheck(buttonsRoot)->SetActive(true);
    for (RectTransform* element : {left, right})
    {
        // A closing slide still running would pull against this one, and the right element's
        // completion would hide the root just shown.
        TweenKit::Tweens::KillTweensOf(element);
        Slide(element, 0.0f, kOpenSeconds, TweenKit::EaseType::EaseOutCubic);
    }
}

void LaneButtonsPanel::Close_Impl()
{
    PanelBase::Close_Impl();
    if (!ButtonsChosen())
        return;
    RectTransform* left = ScriptNullCheck(leftElement);
    RectTransform* right = ScriptNullCheck(rightElement);
    TweenKit::Tweens::KillTweensOf(left);
    TweenKit::Tweens::KillTweensOf(right);
    // No start position is set, so closing during the opening slide continues from where the
    // elements are.
    Slide(left, -kOffsetX, kCloseSeconds, TweenKit::EaseType::EaseInCubic);
    // One completion is enough: both slides start together and last 0.4 s, so the left element is
    // out as well.
    Slide(right, kOffsetX, kCloseSeconds, TweenKit::EaseType::EaseInCubic,
          ScriptDelegateNew<TweenKit::TweenCallback, &LaneButtonsPanel::HideRoot>(this));
}

void LaneButtonsPanel::HideRoot()
{
    ScriptNullCheck(buttonsRoot)->SetActive(false);
}

namespace
{
ORVIX_SCRIPT_CLASS(LaneButtonsPanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(buttonsRoot, leftElement, rightElement);
    ORVIX_METHODS(Awake);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
    ORVIX_METHODS(HideRoot, ButtonsChosen);
}
} // namespace
} // namespace Kelvandor
