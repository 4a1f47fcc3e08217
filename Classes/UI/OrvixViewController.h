// The view controllers the main view moves between: the base (status-bar
// values from the information property list, the four appear and disappear
// notifications, the rotation handlers), one fixed controller per
// orientation and the autorotating one. The system (here the application
// controller, see RotateViewController) calls either the will/did-rotate
// pair (systems before 8.0) or the size transition, by ios8OrNewer.
// Main thread only.
#pragma once

#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/OrvixView.h"

class OrvixAppController;

// What a size transition rotates by (its target transform).
struct TransitionCoordinator
{
    AffineTransform targetTransform;
};

// Read once from the information property list: "UIStatusBarHidden"
// (true when absent) and "UIStatusBarStyle" (1 for the two black styles).
bool StatusBarHiddenSetting();
int StatusBarStyleSetting();
// Forgets the cached values (tests).
void ResetStatusBarSettings();

class OrvixViewControllerBase
{
public:
    explicit OrvixViewControllerBase(OrvixAppController& app) : m_App(app) {}
    virtual ~OrvixViewControllerBase() = default;
    OrvixViewControllerBase(const OrvixViewControllerBase&) = delete;
    OrvixViewControllerBase& operator=(const OrvixViewControllerBase&) = delete;

    virtual bool shouldAutorotate() const { return true; }
    virtual unsigned supportedInterfaceOrientations() const = 0;
    bool prefersStatusBarHidden() const { return StatusBarHiddenSetting(); }
    int preferredStatusBarStyle() const { return StatusBarStyleSetting(); }

    virtual void viewWillAppear(bool animated);
    virtual void viewDidAppear(bool animated);
    virtual void viewWillDisappear(bool animated);
    virtual void viewDidDisappear(bool animated);

    // Rotation handlers.
    virtual void willRotateToInterfaceOrientation(int orientation, double duration);
    virtual void didRotateFromInterfaceOrientation(int previous);
    virtual void viewWillTransitionToSize(ViewSize size, const TransitionCoordinator* coordinator);

    // The orientation the interface has while this controller is root; a
    // fixed controller answers its own.
    virtual int interfaceOrientation() const;
    // 0 for the autorotating controller.
    virtual int fixedOrientation() const { return 0; }

    // Not owned: the single root view moves between controllers.
    OrvixView* view = nullptr;
    bool wantsFullScreenLayout = false;

protected:
    OrvixAppController& m_App;
};

// One orientation only; appearing tells the delegate that orientation.
class OrvixFixedOrientationViewController : public OrvixViewControllerBase
{
public:
    OrvixFixedOrientationViewController(OrvixAppController& app, int orientation)
        : OrvixViewControllerBase(app), m_Orientation(orientation)
    {
    }
    unsigned supportedInterfaceOrientations() const override { return OrientationMask(m_Orientation); }
    void viewWillAppear(bool animated) override;
    int interfaceOrientation() const override { return m_Orientation; }
    int fixedOrientation() const override { return m_Orientation; }

private:
    int m_Orientation;
};

class OrvixPortraitOnlyViewController : public OrvixFixedOrientationViewController
{
public:
    explicit OrvixPortraitOnlyViewController(OrvixAppController& app) : OrvixFixedOrientationViewController(app, 1) {}
};
class OrvixPortraitUpsideDownOnlyViewController : public OrvixFixedOrientationViewController
{
public:
    explicit OrvixPortraitUpsideDownOnlyViewController(OrvixAppController& app)
        : OrvixFixedOrientationViewController(app, 2)
    {
    }
};
// Mask 16: orientation code 4.
class OrvixLandscapeLeftOnlyViewController : public OrvixFixedOrientationViewController
{
public:
    explicit OrvixLandscapeLeftOnlyViewController(OrvixAppController& app)
        : OrvixFixedOrientationViewController(app, 4)
    {
    }
};
// Mask 8: orientation code 3.
class OrvixLandscapeRightOnlyViewController : public OrvixFixedOrientationViewController
{
public:
    explicit OrvixLandscapeRightOnlyViewController(OrvixAppController& app)
        : OrvixFixedOrientationViewController(app, 3)
    {
    }
};

// Autorotation: the orientations the engine enables.
class OrvixDefaultViewController : public OrvixViewControllerBase
{
public:
    using OrvixViewControllerBase::OrvixViewControllerBase;
    unsigned supportedInterfaceOrientations() const override;
};

// The system's rotation of a controller to an orientation: the size
// transition when ios8OrNewer, else the will/did-rotate pair.
void RotateViewController(OrvixViewControllerBase& controller, int to);
