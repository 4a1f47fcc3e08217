/*
 * Works out which launch nib or image fits the device and keeps a record of it while the splash is
 * up. ShowSplashScreen makes the controller, whose create computes the settings, makes the
 * SplashScreen, becomes the window's root and picks the first image. Rotation callbacks then
 * either pick a new image, on rotatable devices, or turn the view back to its fixed orientation.
 * HideSplashScreen detaches the controller from the window and destroys both objects. The activity
 * indicator is a separate record with its own show and hide calls.
 */
#include "Classes/UI/SplashScreen.h"

#include "Classes/UI/OrvixAppControllerViewHandling.h"
#include "Classes/UI/ShellFeatures.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Base/Log/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace
{
// Both pointers are null before ShowSplashScreen and after HideSplashScreen. The Instance methods
// return them unowned, so callers must not hold them across a hide.
std::unique_ptr<SplashScreen> s_SplashScreen;
std::unique_ptr<SplashScreenController> s_SplashController;
std::optional<ActivityIndicator> s_Indicator;
std::string s_ResourceFolder = ".";
std::optional<std::string> s_LaunchScreenInfo;
bool s_LaunchScreenInfoRead = false;
// updateOrientation reads this copy while the controller's callbacks read m_Settings, so create
// has to leave the two equal.
LaunchScreenSettings s_Settings;

// Either side may match, so 320x568 and 568x320 are the same screen to the callers. The comparison
// is exact, with no tolerance.
bool HasSide(const ViewSize& bounds, double side)
{
    return bounds.width == side || bounds.height == side;
}

const char* ScaleSuffix(double scale)
{
    if (scale <= 1.0)
        return "";
    return scale <= 2.0 ? "@2x" : "@3x";
}

bool ImageFileExists(const std::string& name)
{
    struct stat info;
    const std::string path = s_ResourceFolder + "/" + name + ".png";
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
} // namespace

LaunchScreenSettings ComputeLaunchScreenSettings(const PlistValue& info, bool isIPad, ViewSize bounds, double scale)
{
    LaunchScreenSettings settings;
    const PlistValue& orientations = info.Get("UISupportedInterfaceOrientations");
    for (std::size_t i = 0; i < orientations.Count(); ++i)
    {
        // Entries that are not strings are skipped. The flags are only ever or-ed in, so order and
        // duplicates in the list make no difference.
        const std::string* name = orientations.At(i).AsString();
        if (name == nullptr)
            continue;
        settings.portrait |= *name == "UIInterfaceOrientationPortrait";
        settings.portraitUpsideDown |= *name == "UIInterfaceOrientationPortraitUpsideDown";
        settings.landscapeRight |= *name == "UIInterfaceOrientationLandscapeRight";
        settings.landscapeLeft |= *name == "UIInterfaceOrientationLandscapeLeft";
    }
    settings.isIPad = isIPad;
    settings.screenBounds = bounds;
    settings.screenScale = scale;
    // Tablets and screens with a 736-point side may rotate the splash; other screens keep it in
    // one fixed orientation.
    settings.rotatable = isIPad || HasSide(bounds, 736.0);
    // The name comes from the cached global property list, not from info. Only an exact match with
    // the idiom's own name, on iOS 8 or newer, selects the storyboard; any other name leads to the
    // image lookup.
    const char* storyboard = PlayerLaunchScreenInfo();
    settings.usesStoryboard = storyboard != nullptr && ios8OrNewer &&
                              std::string(storyboard) == (isIPad ? "LaunchScreen-iPad" : "LaunchScreen-iPhone");
    settings.landscapeOnlyStoryboard = settings.usesStoryboard && !settings.portrait && !settings.portraitUpsideDown;
    return settings;
}

// Orientations 1 and 2 are the portrait pair, 3 and 4 the landscape pair. When the app does not
// support the pair asked for, the supported one is used: a landscape-only app asked for 1 gets
// "-Landscape". With neither supported the result is also "-Landscape".
const char* LaunchOrientationSuffix(const LaunchScreenSettings& settings, int orientation)
{
    if (!settings.rotatable)
        return "";
    const bool portrait = settings.portrait || settings.portraitUpsideDown;
    const bool landscape = settings.landscapeLeft || settings.landscapeRight;
    if ((orientation == 1 || orientation == 2) && portrait)
        return "-Portrait";
    if ((orientation == 3 || orientation == 4) && landscape)
        return "-Landscape";
    return portrait ? "-Portrait" : "-Landscape";
}

std::string LaunchAssetImageName(const LaunchScreenSettings& settings)
{
    if (!ios7OrNewer)
        return std::string();
    if (settings.isIPad)
        return "LaunchImage~iPad";
    if (HasSide(settings.screenBounds, 568.0))
        return "LaunchImage~568h";
    if (HasSide(settings.screenBounds, 667.0))
        return "LaunchImage~667h";
    if (HasSide(settings.screenBounds, 736.0))
        return "LaunchImage~736h";
    return "LaunchImage";
}

// Builds the name from version, orientation, size and scale parts. A 414x736 phone at scale 3, in
// portrait on iOS 7 or newer, gives "LaunchImage-800-Portrait-736h@3x". A tablet at scale 2 in the
// same state gives "LaunchImage-700-Portrait@2x~ipad", with the scale capped at 2 and no size
// part.
std::string LaunchResourceImageName(const LaunchScreenSettings& settings, int orientation)
{
    char name[128];
    const char* orientationSuffix = LaunchOrientationSuffix(settings, orientation);
    if (settings.isIPad)
    {
        std::snprintf(name, sizeof(name), "LaunchImage%s%s%s~ipad", ios7OrNewer ? "-700" : "", orientationSuffix,
                      ScaleSuffix(std::min(settings.screenScale, 2.0)));
        return name;
    }
    const char* version = ios7OrNewer ? "-700" : "";
    const char* size = "";
    const char* scale = ScaleSuffix(std::min(settings.screenScale, 3.0));
    if (HasSide(settings.screenBounds, 568.0))
        size = "-568h";
    else if (HasSide(settings.screenBounds, 667.0))
    {
        // The 667 and 736 sizes carry "-800" whatever the system version. A 667-point screen never
        // asks for "@3x": a scale above 2 is brought back to "@2x".
        size = "-667h";
        version = "-800";
        if (settings.screenScale > 2.0)
            scale = "@2x";
    }
    else if (HasSide(settings.screenBounds, 736.0))
    {
        size = "-736h";
        version = "-800";
    }
    std::snprintf(name, sizeof(name), "LaunchImage%s%s%s%s", version, orientationSuffix, size, scale);
    return name;
}

void SetLaunchResourceFolder(const char* folder)
{
    s_ResourceFolder = folder != nullptr && folder[0] != '\0' ? folder : ".";
}

const char* PlayerLaunchScreenInfo()
{
    if (!s_LaunchScreenInfoRead)
    {
        // Set before the lookup, so a missing name is remembered too and the list is not searched
        // again. The returned pointer is good until ResetPlayerLaunchScreenInfo.
        s_LaunchScreenInfoRead = true;
        if (const std::string* name = GetInfoPropertyList().Get("UILaunchStoryboardName").AsString())
            s_LaunchScreenInfo = *name;
    }
    return s_LaunchScreenInfo.has_value() ? s_LaunchScreenInfo->c_str() : nullptr;
}

void ResetPlayerLaunchScreenInfo()
{
    s_LaunchScreenInfo.reset();
    s_LaunchScreenInfoRead = false;
}

SplashScreen* SplashScreen::Instance()
{
    return s_SplashScreen.get();
}

// Tries the nib first, then the asset image, then the bundle resource, and stops at the first that
// applies. Only the resource name depends on the orientation. When neither file exists,
// m_ImageView keeps its earlier value.
void SplashScreen::updateOrientation(int orientation)
{
    const LaunchScreenSettings& settings = s_Settings;
    if (settings.usesStoryboard)
    {
        // With a storyboard no image is looked up, and later rotations leave the nib name alone.
        if (m_XibView.empty())
            m_XibView = settings.isIPad ? "LaunchScreen-iPad" : "LaunchScreen-iPhone";
        return;
    }
    const std::string asset = LaunchAssetImageName(settings);
    if (!asset.empty())
    {
        lookups.push_back("asset:" + asset);
        if (ImageFileExists(asset))
        {
            m_ImageView = asset;
            return;
        }
    }
    const std::string resource = LaunchResourceImageName(settings, orientation);
    lookups.push_back("resource:" + resource);
    if (ImageFileExists(resource))
        m_ImageView = resource + ".png";
}

void SplashScreen::FreeSubviews()
{
    m_XibView.clear();
    m_ImageView.clear();
}

SplashScreenController* SplashScreenController::Instance()
{
    return s_SplashController.get();
}

void SplashScreenController::create(ShellWindow& window)
{
    const ViewSize bounds = m_App.mainScreenBounds();
    const double scale = m_App.mainScreenScale();
    const PlistValue& info = GetInfoPropertyList();
    s_Settings = ComputeLaunchScreenSettings(info, m_App.isTabletIdiom(), bounds, scale);
    m_Settings = s_Settings;

    s_SplashScreen = std::make_unique<SplashScreen>(bounds, scale);
    SplashScreen& splash = *s_SplashScreen;
    if (s_Settings.rotatable)
    {
        splash.autoresizingMask = 18;
        splash.autoresizesSubviews = true;
    }
    else
    {
        // A fixed splash needs one orientation: portrait wins over landscape, and with a
        // storyboard landscape right wins over left. The result is copied to m_Settings
        // afterwards, so supportedInterfaceOrientations reports the reduced set.
        if (s_Settings.portrait || s_Settings.portraitUpsideDown)
            s_Settings.landscapeLeft = s_Settings.landscapeRight = false;
        if (s_Settings.landscapeRight && s_Settings.usesStoryboard)
            s_Settings.landscapeLeft = false;
    }
    m_Settings = s_Settings;
    wantsFullScreenLayout = true;
    window.rootViewController = this;

    int orientation = interfaceOrientation();
    // Values above 4 lie outside the four interface orientations and are treated as portrait.
    if (orientation > 4)
        orientation = 1;
    splash.updateOrientation(orientation);
    // A fixed splash is turned to landscape (3) only for a landscape-only storyboard, otherwise to
    // portrait (1), whatever the device orientation was.
    if (!s_Settings.rotatable)
        orientation = s_Settings.landscapeOnlyStoryboard ? 3 : 1;
    applyOrientationTransform(orientation);
}

unsigned SplashScreenController::supportedInterfaceOrientations() const
{
    // Each bit is 1 shifted by the orientation number: portrait 1 gives 2, upside down 2 gives 4,
    // landscape right 3 gives 8 and landscape left 4 gives 16.
    return (m_Settings.portrait ? 2u : 0u) | (m_Settings.portraitUpsideDown ? 4u : 0u) |
           (m_Settings.landscapeRight ? 8u : 0u) | (m_Settings.landscapeLeft ? 16u : 0u);
}

void SplashScreenController::applyOrientationTransform(int orientation)
{
    SplashScreen* view = s_SplashScreen.get();
    if (view == nullptr)
        return;
    // From iOS 8 the target is relative to the current interface orientation; before that it is an
    // absolute rotation.
    const AffineTransform target = ios8OrNewer ? TransformBetweenOrientations(interfaceOrientation(), orientation)
                                               : TransformForOrientation(orientation);
    // r is the change from the present transform to the target, so applying the same target again
    // leaves the size alone. A quarter turn has a and d at 0, so 320x568 becomes 568x320; fabs
    // drops the signs the rotation brings in. It must be computed before setTransform replaces the
    // old transform.
    const AffineTransform r = AffineTransformConcat(AffineTransformInvert(view->transform()), target);
    const double w = view->bounds().width;
    const double h = view->bounds().height;
    view->setTransform(target);
    view->setBounds(ViewSize{std::fabs(w * r.a + h * r.c), std::fabs(w * r.b + h * r.d)});
}

void SplashScreenController::willRotateToInterfaceOrientation(int orientation, double)
{
    if (m_Settings.rotatable && s_SplashScreen != nullptr)
        s_SplashScreen->updateOrientation(orientation);
}

void SplashScreenController::didRotateFromInterfaceOrientation(int)
{
    if (!m_Settings.rotatable)
        applyOrientationTransform(m_Settings.landscapeOnlyStoryboard ? 3 : 1);
}

void SplashScreenController::viewWillTransitionToSize(ViewSize, const TransitionCoordinator* coordinator)
{
    // The image is chosen for the orientation the transition ends in, not the one it starts from.
    const int to = OrientationAfterTransform(
        interfaceOrientation(), coordinator != nullptr ? coordinator->targetTransform : AffineTransform{0, 0, 0, 0, 0, 0});
    if (m_Settings.rotatable && s_SplashScreen != nullptr)
        s_SplashScreen->updateOrientation(to);
    // The transition's completion runs at once (nothing animates here).
    if (!m_Settings.rotatable)
        applyOrientationTransform(1);
}

void ShowSplashScreen(OrvixAppController& app, ShellWindow& window)
{
    s_SplashController = std::make_unique<SplashScreenController>(app);
    s_SplashController->create(window);
    const SplashScreen& splash = *s_SplashScreen;
    if (!splash.m_XibView.empty())
        ConsolePrint("Launch screen: nib %s\n", splash.m_XibView.c_str());
    else if (!splash.m_ImageView.empty())
        ConsolePrint("Launch screen: image %s\n", splash.m_ImageView.c_str());
    else
        ConsolePrint("Launch screen: no launch image in the bundle (looked for %s)\n",
                     splash.lookups.empty() ? "nothing" : splash.lookups.back().c_str());
}

void HideSplashScreen()
{
    if (s_SplashScreen != nullptr)
        s_SplashScreen->FreeSubviews();
    // The window must not keep the controller about to go.
    OrvixAppController* app = GetAppController();
    // The root is cleared only if it is still this controller, so a root installed since then
    // stays in place.
    if (app != nullptr && s_SplashController != nullptr && app->window().rootViewController == s_SplashController.get())
        app->window().rootViewController = nullptr;
    s_SplashScreen.reset();
    s_SplashController.reset();
}

void ShowActivityIndicator(const void* parent, int style)
{
    // An indicator already shown wins: a second call changes neither its style nor its parent
    // until HideActivityIndicator has run.
    if (s_Indicator.has_value() || style < 0)
        return;
    s_Indicator = ActivityIndicator{style, true, parent};
    ConsolePrint("Activity indicator: style %d\n", style);
}

void HideActivityIndicator()
{
    s_Indicator.reset();
}

const ActivityIndicator* GetActivityIndicator()
{
    // Points into the static record, so the pointer is no longer valid once the indicator is
    // hidden.
    return s_Indicator.has_value() ? &*s_Indicator : nullptr;
}
