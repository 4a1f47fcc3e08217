// The application delegate's views: the window, the main view, the root
// controller and the cached controllers per orientation. It creates the
// user interface at launch (launch screen and activity indicator included),
// shows the game view once the first scene is loaded, and follows the
// orientation the engine requests on every repaint. The desktop has no
// device rotation: a requested orientation runs the same controller
// transitions and, with a display, the window takes the rotated size.
// The shell hands in its own state and frame step through the hooks.
// Main thread only.
#pragma once

#include "Classes/UI/OrvixView.h"
#include "Platform/EAGL/GLContext.h"

#include <memory>

class OrvixViewControllerBase;
class PlistValue;
class ShellTouchTracker;
struct PointerEvent;

struct AppControllerHooks
{
    bool (*isAppReady)() = nullptr;
    void (*setAppReady)() = nullptr;
    void (*setSkipPresent)(bool skip) = nullptr;
    bool (*isPaused)() = nullptr;
    // One frame step and one repaint of the shell.
    void (*frameStep)() = nullptr;
    void (*repaint)() = nullptr;
    // Waits for submitted rendering (before a re-orientation).
    void (*finishRendering)() = nullptr;
    bool (*isGraphicsReady)() = nullptr;
};

// The window: a record of what is shown (nothing composites views here).
struct ShellWindow
{
    GLContextHandle context = 0;
    OrvixViewControllerBase* rootViewController = nullptr;
    bool keyAndVisible = false;
    bool showsRootView = false;
};

class OrvixAppController : public OrvixViewHost
{
public:
    // Becomes the process's application delegate (GetMainGLView and the
    // other shell functions answer from it) until destroyed.
    explicit OrvixAppController(const AppControllerHooks& hooks);
    ~OrvixAppController() override;
    OrvixAppController(const OrvixAppController&) = delete;
    OrvixAppController& operator=(const OrvixAppController&) = delete;

    // The window over the main display's GL context (0: none, as in tests
    // that need no surface).
    void createWindow(GLContextHandle context);
    std::unique_ptr<OrvixView> createOrvixView();
    // _orvixView = createOrvixView().
    void createMainView();
    std::unique_ptr<OrvixViewControllerBase> createAutorotatingOrvixViewController();
    std::unique_ptr<OrvixViewControllerBase> createOrvixViewControllerForOrientation(int orientation);
    OrvixViewControllerBase* createRootViewControllerForOrientation(int orientation);
    OrvixViewControllerBase* createRootViewController();
    void willStartWithViewController(OrvixViewControllerBase* controller);
    void willTransitionToViewController(OrvixViewControllerBase* to, OrvixViewControllerBase* from);
    void transitionToViewController(OrvixViewControllerBase* controller);
    void interfaceWillChangeOrientationTo(int orientation);
    void interfaceDidChangeOrientationFrom(int orientation);
    void updateAppOrientation(int orientation);
    void orientOrvix(int orientation);
    void orientInterface(int orientation);
    void checkOrientationRequest();
    void createUI();
    void showGameUI();

    // The window's drawable changed size (points): the main view lays out.
    void windowDidChangeSize(int width, int height);
    // Fingers and the left mouse button become the main view's touches.
    void handlePointerEvent(const PointerEvent& event);
    // Keys go to the input manager as they are, and to the GUI's event
    // queue with the held modifiers.
    void handleKey(int keyCode, bool down, int modifiers = 0);
    // The mouse wheel goes to the GUI's event queue.
    void handleScrollWheel(float x, float y);
    // The system's rotation to the device orientation (portrait on the
    // desktop unless set) when the root controller allows it.
    void attemptRotationToDeviceOrientation();
    void setDeviceOrientation(int orientation) { m_DeviceOrientation = orientation; }

    OrvixView* orvixView() { return _orvixView.get(); }
    OrvixView* rootView() { return _rootView; }
    OrvixViewControllerBase* rootViewController() { return _rootController; }
    OrvixViewControllerBase* cachedViewController(int index);
    int currentOrientation() const { return _curOrientation; }
    int statusBarOrientation() const { return m_StatusBarOrientation; }
    ShellWindow& window() { return _window; }
    bool animationsEnabled() const { return m_AnimationsEnabled; }
    void setAnimationsEnabled(bool enabled) { m_AnimationsEnabled = enabled; }
    // The render plug-in's delegate (not owned; null for none).
    void setRenderDelegate(RenderPluginDelegate* delegate) { m_RenderDelegate = delegate; }
    // Counts of root-controller transitions (diagnostics, tests).
    int transitionCount() const { return m_TransitionCount; }

    // OrvixViewHost.
    bool isOrvixAppReady() const override;
    bool isGraphicsReady() const override;
    bool isPlayerPaused() const override;
    void setSkipPresent(bool skip) override;
    void frameStep() override;
    RenderPluginDelegate* renderDelegate() override { return m_RenderDelegate; }
    DisplayConnection* mainDisplay() override;
    // The window's drawable (or the bounds set for a window-less run).
    ViewSize mainScreenBounds() const override;
    void setMainScreenBounds(ViewSize bounds) { m_ScreenBounds = bounds; }
    double mainScreenScale() const override { return 1.0; }
    // The device model names a tablet ("iPad...").
    bool isTabletIdiom() const;

private:
    // The controller becomes the window's root, with the appear and
    // disappear calls of the two controllers.
    void setWindowRootViewController(OrvixViewControllerBase* controller);
    // With a window: portrait and landscape have their own shape.
    void fitWindowToOrientation(int orientation);

    AppControllerHooks m_Hooks;
    ShellWindow _window;
    bool m_WindowCreated = false;
    std::unique_ptr<OrvixView> _orvixView;
    OrvixView* _rootView = nullptr;
    OrvixViewControllerBase* _rootController = nullptr;
    // Index 0 the autorotating controller, 1 to 4 the fixed ones.
    std::unique_ptr<OrvixViewControllerBase> _viewControllerForOrientation[5];
    int _curOrientation = 0;
    int m_StatusBarOrientation = 1;
    int m_DeviceOrientation = 1;
    bool m_AnimationsEnabled = true;
    RenderPluginDelegate* m_RenderDelegate = nullptr;
    int m_TransitionCount = 0;
    ViewSize m_ScreenBounds;
    std::unique_ptr<ShellTouchTracker> m_Touches;
};

// Shell functions over the application delegate (null / 0 without one).
OrvixAppController* GetAppController();
OrvixView* GetMainGLView();
OrvixViewControllerBase* GetRootViewController();
int GetContentOrientation();
// Posts the name with the root view controller as the sender.
void NotifyViewControllerListeners(const char* name);
// Asks the root view controller to rotate to the device orientation; the
// engine calls it after every change of the allowed orientations.
void AttemptRotationToDeviceOrientation();
// A key from the window: an open on-screen keyboard takes it first; any
// other key reaches the views (key state and GUI queue) once the app is
// ready. Views may be null.
void RouteShellKey(OrvixAppController* views, bool appReady, int keyCode, bool down, int modifiers);
