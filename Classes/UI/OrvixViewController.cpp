/*
 * Announces the main view's appearing and disappearing, and walks the application controller, the
 * keyboard and the view through a rotation. RotateViewController picks one of two handler paths by
 * ios8OrNewer. Both set animations by the player settings, announce the change, lay the view out,
 * report the old orientation and then switch animations back on. Status-bar values come from the
 * property list on first use and stay cached in s_StatusBar.
 */
#include "Classes/UI/OrvixViewController.h"

#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/ShellFeatures.h"
#include "Classes/UI/ShellListeners.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Services/Settings/PlayerSettings.h"

#include <optional>

namespace
{
struct StatusBarSettings
{
    bool hidden = true;
    int style = 0;
};

// Empty until the first read; ResetStatusBarSettings empties it again, so the next read goes back
// to the property list.
std::optional<StatusBarSettings> s_StatusBar;

const StatusBarSettings& CachedStatusBar()
{
    if (!s_StatusBar.has_value())
    {
        StatusBarSettings settings;
        const PlistValue& info = GetInfoPropertyList();
        const PlistValue& hidden = info.Get("UIStatusBarHidden");
        if (hidden.IsNumber())
            settings.hidden = hidden.AsBool(true);
        if (const std::string* style = info.Get("UIStatusBarStyle").AsString())
        {
            settings.style =
                *style == "UIStatusBarStyleBlackOpaque" || *style == "UIStatusBarStyleBlackTranslucent" ? 1 : 0;
        }
        s_StatusBar = settings;
    }
    return *s_StatusBar;
}

// Without player settings the answer is true, so rotations animate.
bool UseOSAutorotation()
{
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    return settings == nullptr || settings->useOSAutorotation;
}
} // namespace

bool StatusBarHiddenSetting()
{
    return CachedStatusBar().hidden;
}

int StatusBarStyleSetting()
{
    return CachedStatusBar().style;
}

void ResetStatusBarSettings()
{
    s_StatusBar.reset();
}

void OrvixViewControllerBase::viewWillAppear(bool)
{
    NotifyViewControllerListeners(kOrvixViewWillAppear);
}

void OrvixViewControllerBase::viewDidAppear(bool)
{
    NotifyViewControllerListeners(kOrvixViewDidAppear);
}

void OrvixViewControllerBase::viewWillDisappear(bool)
{
    NotifyViewControllerListeners(kOrvixViewWillDisappear);
}

void OrvixViewControllerBase::viewDidDisappear(bool)
{
    NotifyViewControllerListeners(kOrvixViewDidDisappear);
}

int OrvixViewControllerBase::interfaceOrientation() const
{
    return m_App.statusBarOrientation();
}

void OrvixViewControllerBase::willRotateToInterfaceOrientation(int orientation, double)
{
    m_App.setAnimationsEnabled(UseOSAutorotation());
    m_App.interfaceWillChangeOrientationTo(orientation);
    KeyboardDelegate::StartReorientation();
    PostShellNotification(kOrvixInterfaceWillChangeOrientation, nullptr);
}

void OrvixViewControllerBase::didRotateFromInterfaceOrientation(int previous)
{
    if (view != nullptr)
        view->layoutSubviews();
    m_App.interfaceDidChangeOrientationFrom(previous);
    KeyboardDelegate::FinishReorientation();
    m_App.setAnimationsEnabled(true);
    PostShellNotification(kOrvixInterfaceDidChangeOrientation, nullptr);
}

void OrvixViewControllerBase::viewWillTransitionToSize(ViewSize, const TransitionCoordinator* coordinator)
{
    const int from = interfaceOrientation();
    const int to = OrientationAfterTransform(
        from, coordinator != nullptr ? coordinator->targetTransform : AffineTransform{0, 0, 0, 0, 0, 0});
    // A controller turns only to an orientation in its own mask: the fixed controller for code 3
    // has mask 8, so a transition to code 4, mask 16, ends here with nothing changed.
    if ((supportedInterfaceOrientations() & OrientationMask(to)) == 0)
        return;
    m_App.setAnimationsEnabled(UseOSAutorotation());
    m_App.interfaceWillChangeOrientationTo(to);
    KeyboardDelegate::StartReorientation();
    // Nothing animates here: the transition's completion runs at once.
    if (view != nullptr)
        view->layoutSubviews();
    m_App.interfaceDidChangeOrientationFrom(from);
    KeyboardDelegate::FinishReorientation();
    m_App.setAnimationsEnabled(true);
}

void OrvixFixedOrientationViewController::viewWillAppear(bool animated)
{
    // The orientation is passed on first, so listeners to the will-appear notification run after
    // the application controller has it.
    m_App.updateAppOrientation(m_Orientation);
    OrvixViewControllerBase::viewWillAppear(animated);
}

// Gathers the bits of the enabled codes 1 to 4. With only 3 and 4 enabled the mask is 8 | 16 = 24;
// with none it is 0, and viewWillTransitionToSize then refuses any target.
unsigned OrvixDefaultViewController::supportedInterfaceOrientations() const
{
    unsigned mask = 0;
    for (int orientation = 1; orientation <= 4; ++orientation)
    {
        if (IsOrientationEnabled(orientation))
            mask |= OrientationMask(orientation);
    }
    return mask;
}

void RotateViewController(OrvixViewControllerBase& controller, int to)
{
    const int from = controller.interfaceOrientation();
    if (ios8OrNewer)
    {
        TransitionCoordinator coordinator;
        // viewWillTransitionToSize is given no target code, only this transform, and works the
        // target back out from the same starting orientation. The coordinator is on the stack and
        // lives for this call only.
        coordinator.targetTransform = TransformBetweenOrientations(from, to);
        ViewSize size = controller.view != nullptr ? controller.view->bounds() : ViewSize();
        controller.viewWillTransitionToSize(size, &coordinator);
        return;
    }
    controller.willRotateToInterfaceOrientation(to, 0.0);
    controller.didRotateFromInterfaceOrientation(from);
}
