// The launch screen and the loading activity indicator, shown from createUI
// to showGameUI. Nothing composites views over the GL surface on this
// platform: both are records of what would be shown (the chosen launch
// image or nib, its transform and bounds, the indicator's style), logged
// once when shown. The image names follow the device (idiom, screen size,
// scale, system version, orientation) as the bundle's launch images are
// named. Main thread only.
#pragma once

#include "Classes/UI/OrvixViewController.h"

#include <string>
#include <vector>

class PlistValue;
struct ShellWindow;

struct LaunchScreenSettings
{
    bool portrait = false;
    bool portraitUpsideDown = false;
    bool landscapeRight = false;
    bool landscapeLeft = false;
    bool isIPad = false;
    bool rotatable = false;
    bool usesStoryboard = false;
    bool landscapeOnlyStoryboard = false;
    ViewSize screenBounds;
    double screenScale = 1.0;
};

// From the information property list ("UISupportedInterfaceOrientations",
// the storyboard name), the idiom and the main screen.
LaunchScreenSettings ComputeLaunchScreenSettings(const PlistValue& info, bool isIPad, ViewSize bounds,
                                                 double scale);
// "-Portrait", "-Landscape" or "" (not rotatable).
const char* LaunchOrientationSuffix(const LaunchScreenSettings& settings, int orientation);
// The asset-catalog name tried first ("" when not tried: before 7.0).
std::string LaunchAssetImageName(const LaunchScreenSettings& settings);
// The bundle resource (type "png") tried next.
std::string LaunchResourceImageName(const LaunchScreenSettings& settings, int orientation);

// Where launch images are looked up: "<folder>/<asset name>.png" stands for
// the asset catalog's image, "<folder>/<resource>.png" for the bundle file.
void SetLaunchResourceFolder(const char* folder);
// The launch storyboard's name ("UILaunchStoryboardName"), read once; null
// when absent.
const char* PlayerLaunchScreenInfo();
// Forgets the cached name (tests).
void ResetPlayerLaunchScreenInfo();

class SplashScreen
{
public:
    SplashScreen(ViewSize bounds, double scale) : m_Bounds(bounds), m_Scale(scale) {}
    static SplashScreen* Instance();

    void updateOrientation(int orientation);
    void layoutSubviews() {}
    void FreeSubviews();

    ViewSize bounds() const { return m_Bounds; }
    void setBounds(ViewSize bounds) { m_Bounds = bounds; }
    const AffineTransform& transform() const { return m_Transform; }
    void setTransform(const AffineTransform& transform) { m_Transform = transform; }

    // What shows: the nib's name, else the image's ("" when none was found).
    std::string m_XibView;
    std::string m_ImageView;
    // Every name looked up, in order ("asset:" or "resource:" prefix).
    std::vector<std::string> lookups;
    int autoresizingMask = 0;
    bool autoresizesSubviews = false;

private:
    ViewSize m_Bounds;
    double m_Scale;
    AffineTransform m_Transform;
};

class SplashScreenController : public OrvixViewControllerBase
{
public:
    explicit SplashScreenController(OrvixAppController& app) : OrvixViewControllerBase(app) {}
    static SplashScreenController* Instance();

    void create(ShellWindow& window);
    unsigned supportedInterfaceOrientations() const override;
    void willRotateToInterfaceOrientation(int orientation, double duration) override;
    void didRotateFromInterfaceOrientation(int previous) override;
    void viewWillTransitionToSize(ViewSize size, const TransitionCoordinator* coordinator) override;
    const LaunchScreenSettings& settings() const { return m_Settings; }

private:
    void applyOrientationTransform(int orientation);

    LaunchScreenSettings m_Settings;
};

// Shows the launch screen in the window (its controller becomes the root).
void ShowSplashScreen(OrvixAppController& app, ShellWindow& window);
// Nothing when none is shown.
void HideSplashScreen();

struct ActivityIndicator
{
    int style = 0;
    bool animating = false;
    const void* parent = nullptr;
};
// Shows one indicator with the style when none exists and the style is 0
// or more.
void ShowActivityIndicator(const void* parent, int style);
void HideActivityIndicator();
// The indicator shown now (null for none).
const ActivityIndicator* GetActivityIndicator();
