/*
 * Drives the shell's window, main view and root view controller from launch through each
 * orientation change. createWindow and createMainView must run before createUI, which picks the
 * first root controller and puts up the splash screen; showGameUI later takes that down and
 * attaches the controller to the window. After that checkOrientationRequest compares the engine's
 * wish with the current root and swaps controllers, moving the one main view between them. The
 * current orientation, the status bar orientation and the cached controllers are shared by all
 * these steps. Free functions at the end reach the live controller through s_AppController.
 */
#include "Classes/UI/OrvixAppControllerViewHandling.h"

#include "Classes/Input/SensorInput.h"
#include "Classes/Orvix/DisplayManager.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/OrvixViewController.h"
#include "Classes/UI/ShellAssert.h"
#include "Classes/UI/ShellListeners.h"
#include "Classes/UI/ShellTouches.h"
#include "Classes/UI/SplashScreen.h"
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/DeviceInfo.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/PropertyList.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Services/Input/PlatformInput.h"

#include <cstring>

namespace
{
OrvixAppController* s_AppController = nullptr;
constexpr const char* kSource = "Classes/UI/OrvixAppController+ViewHandling";

// Hooks are optional: an unset query answers the fallback and an unset action does nothing, so a
// controller can run with an empty hook table.
bool Call(bool (*hook)(), bool fallback)
{
    return hook != nullptr ? hook() : fallback;
}

void Call(void (*hook)())
{
    if (hook != nullptr)
        hook();
}

void ReportBadOrientation(const char* message)
{
    ReportLogMessage(message, 0, __FILE__, __LINE__, kLogModeError, 0);
}

bool IsPortrait(int orientation)
{
    return orientation == 1 || orientation == 2;
}
} // namespace

// The newest controller takes over as the process-wide one and as the sender of shell
// notifications, replacing an earlier one without telling it.
OrvixAppController::OrvixAppController(const AppControllerHooks& hooks)
    : m_Hooks(hooks), m_Touches(std::make_unique<ShellTouchTracker>())
{
    s_AppController = this;
    SetShellNotificationSender(this);
}

OrvixAppController::~OrvixAppController()
{
    // The splash screen was given this controller and its window, so both overlays go before the
    // members are destroyed.
    HideActivityIndicator();
    HideSplashScreen();
    // If another controller has registered since, its registration is left alone.
    if (s_AppController == this)
    {
        s_AppController = nullptr;
        SetShellNotificationSender(nullptr);
    }
}

void OrvixAppController::createWindow(GLContextHandle context)
{
    _window = ShellWindow();
    _window.context = context;
    m_WindowCreated = true;
}

std::unique_ptr<OrvixView> OrvixAppController::createOrvixView()
{
    auto view = std::make_unique<OrvixView>(*this);
    view->initFromMainScreen();
    return view;
}

void OrvixAppController::createMainView()
{
    _orvixView = createOrvixView();
}

std::unique_ptr<OrvixViewControllerBase> OrvixAppController::createAutorotatingOrvixViewController()
{
    return std::make_unique<OrvixDefaultViewController>(*this);
}

std::unique_ptr<OrvixViewControllerBase> OrvixAppController::createOrvixViewControllerForOrientation(int orientation)
{
    // Codes 3 and 4 follow UIKit's interface numbering, where LandscapeRight is 3 and
    // LandscapeLeft is 4; OrientationSupport.h names the same two codes the other way round. Go by
    // the number when changing this mapping.
    switch (orientation)
    {
    case 1:
        return std::make_unique<OrvixPortraitOnlyViewController>(*this);
    case 2:
        return std::make_unique<OrvixPortraitUpsideDownOnlyViewController>(*this);
    case 3:
        return std::make_unique<OrvixLandscapeRightOnlyViewController>(*this);
    case 4:
        return std::make_unique<OrvixLandscapeLeftOnlyViewController>(*this);
    default:
        ReportBadOrientation("bad UIInterfaceOrientation provided");
        return nullptr;
    }
}

OrvixViewControllerBase* OrvixAppController::createRootViewControllerForOrientation(int orientation)
{
    // Code 0 is refused as well, because slot 0 of the cache belongs to the autorotating
    // controller.
    if (orientation == 0 || orientation < 0 || orientation > 4)
    {
        ReportBadOrientation("Bad UIInterfaceOrientation provided");
        return nullptr;
    }
    // Each controller is built on first request and then kept, so raw pointers such as
    // _rootController and the window's root stay valid when another controller takes over.
    std::unique_ptr<OrvixViewControllerBase>& cached = _viewControllerForOrientation[orientation];
    if (cached == nullptr)
        cached = createOrvixViewControllerForOrientation(orientation);
    return cached.get();
}

OrvixViewControllerBase* OrvixAppController::createRootViewController()
{
    OrvixViewControllerBase* controller = nullptr;
    if (IsAutorotating())
    {
        if (_viewControllerForOrientation[0] == nullptr)
            _viewControllerForOrientation[0] = createAutorotatingOrvixViewController();
        controller = _viewControllerForOrientation[0].get();
    }
    else
        controller = createRootViewControllerForOrientation(GetRequestedOrientation());
    // While no orientation is known yet, the app adopts the one the first controller reports.
    // Later calls leave it alone, as orientInterface then tracks the changes.
    if (_curOrientation == 0 && controller != nullptr)
        updateAppOrientation(controller->interfaceOrientation());
    return controller;
}

OrvixViewControllerBase* OrvixAppController::cachedViewController(int index)
{
    return index >= 0 && index <= 4 ? _viewControllerForOrientation[index].get() : nullptr;
}

// Needs the main view to exist. It only prepares the controller; the window receives it later, in
// showGameUI or a transition.
void OrvixAppController::willStartWithViewController(OrvixViewControllerBase* controller)
{
    _orvixView->setContentScaleFactor(mainScreenScale());
    _orvixView->autoresizingMask = 18;
    _rootView = _orvixView.get();
    if (controller != nullptr)
    {
        controller->view = _rootView;
        controller->wantsFullScreenLayout = true;
    }
}

void OrvixAppController::willTransitionToViewController(OrvixViewControllerBase* to, OrvixViewControllerBase* from)
{
    // Detaching comes first so that a transition from a controller to itself still ends with the
    // view attached.
    if (from != nullptr)
        from->view = nullptr;
    if (to != nullptr)
        to->view = _rootView;
}

void OrvixAppController::setWindowRootViewController(OrvixViewControllerBase* controller)
{
    OrvixViewControllerBase* previous = _window.rootViewController;
    // Setting the same root again sends no appear or disappear calls, which keeps them paired.
    if (previous == controller)
        return;
    if (previous != nullptr)
        previous->viewWillDisappear(false);
    if (controller != nullptr)
        controller->viewWillAppear(false);
    // The window changes roots between the "will" and the "did" calls, so the former still see the
    // old root there and the latter see the new one.
    _window.rootViewController = controller;
    if (previous != nullptr)
        previous->viewDidDisappear(false);
    if (controller != nullptr)
        controller->viewDidAppear(false);
}

void OrvixAppController::transitionToViewController(OrvixViewControllerBase* controller)
{
    if (controller == nullptr)
        return;
    willTransitionToViewController(controller, _rootController);
    // Updated before the appear calls run, so code they reach through GetRootViewController
    // already gets the new controller.
    _rootController = controller;
    setWindowRootViewController(controller);
    ++m_TransitionCount;
    // The layout pass compares the view's bounds with its last surface size and flags a rebuild,
    // which didRotate carries out when the orientation change ends.
    if (_rootView != nullptr)
        _rootView->layoutSubviews();
}

// The old code is saved before it is overwritten, because the view needs both ends to work out how
// far its content turns.
void OrvixAppController::interfaceWillChangeOrientationTo(int orientation)
{
    const int previous = _curOrientation;
    _curOrientation = orientation;
    m_StatusBarOrientation = ConvertToInterfaceOrientation(orientation);
    if (_orvixView != nullptr)
        _orvixView->willRotateToOrientation(orientation, previous);
}

void OrvixAppController::interfaceDidChangeOrientationFrom(int)
{
    if (_orvixView != nullptr)
        _orvixView->didRotate();
}

void OrvixAppController::updateAppOrientation(int orientation)
{
    _curOrientation = orientation;
    m_StatusBarOrientation = ConvertToInterfaceOrientation(orientation);
    if (_orvixView != nullptr)
    {
        // A "from" of 0 makes the view take the new code directly instead of turning its present
        // one.
        _orvixView->willRotateToOrientation(orientation, 0);
        _orvixView->didRotate();
    }
}

void OrvixAppController::orientOrvix(int orientation)
{
    orientInterface(ConvertToInterfaceOrientation(orientation));
}

void OrvixAppController::orientInterface(int orientation)
{
    OrvixViewControllerBase* autorotating = _viewControllerForOrientation[0].get();
    // A matching orientation is enough to stop only while a fixed controller, or none, is the
    // root. If the autorotating controller is the root, it must still give way to the fixed one
    // even though the code does not change.
    if (orientation == _curOrientation && (_rootController == nullptr || _rootController != autorotating))
        return;
    // Rendering is drained first because the steps below can replace the surface it draws to.
    if (isOrvixAppReady())
        Call(m_Hooks.finishRendering);
    // Nothing animates, so the keyboard's hide and show need no transaction.
    KeyboardDelegate::StartReorientation();
    const int previous = _curOrientation;
    // The order matters: the view learns its new orientation, the transition lays it out, and only
    // then may the "did" call rebuild the surface.
    interfaceWillChangeOrientationTo(orientation);
    transitionToViewController(createRootViewControllerForOrientation(orientation));
    interfaceDidChangeOrientationFrom(previous);
    KeyboardDelegate::FinishReorientation();
    m_StatusBarOrientation = orientation;
    fitWindowToOrientation(orientation);
}

void OrvixAppController::fitWindowToOrientation(int orientation)
{
    // Headless surfaces keep their shape here; only a real window is turned.
    if (_window.context == 0 || GetGLContextSurfaceKind(_window.context) != kGLSurfaceWindow)
        return;
    int width = 0;
    int height = 0;
    if (!GetGLContextSurfaceSize(_window.context, width, height) || width <= 0 || height <= 0)
        return;
    const bool tall = height > width;
    // A 960 by 640 window asked for portrait becomes 640 by 960. A window already in the right
    // shape is left alone, and code 0 changes nothing.
    if ((IsPortrait(orientation) && !tall) || (!IsPortrait(orientation) && tall && orientation != 0))
    {
        ResizeGLContextSurface(_window.context, height, width);
        windowDidChangeSize(height, width);
    }
}

void OrvixAppController::checkOrientationRequest()
{
    if (IsAutorotating())
    {
        // Once the autorotating controller is the root, repeated calls cost nothing; after a fixed
        // one it is installed and then asked to turn to the device orientation.
        if (_rootController != nullptr && _rootController == _viewControllerForOrientation[0].get())
            return;
        transitionToViewController(createRootViewController());
        AttemptRotationToDeviceOrientation();
        return;
    }
    orientOrvix(GetRequestedOrientation());
}

void OrvixAppController::createUI()
{
    ORVIX_SHELL_ASSERT(_orvixView != nullptr, kSource, "_orvixView should be inited at this point");
    ORVIX_SHELL_ASSERT(m_WindowCreated, kSource, "_window should be inited at this point");
    // The first controller may already report an orientation to the main view, which is why the
    // view is required above.
    _rootController = createRootViewController();
    willStartWithViewController(_rootController);
    ORVIX_SHELL_ASSERT(_rootView != nullptr, kSource, "_rootView  should be inited at this point");
    ORVIX_SHELL_ASSERT(_rootController != nullptr, kSource, "_rootController should be inited at this point");
    _window.keyAndVisible = true;
    m_AnimationsEnabled = false;
    // The splash screen must be up before the indicator, which is placed on its instance.
    ShowSplashScreen(*this, _window);
    const PlistValue& style = GetInfoPropertyList().Get("Orvix_LoadingActivityIndicatorStyle");
    ShowActivityIndicator(SplashScreen::Instance(), static_cast<int>(style.AsInteger(-1)));
}

void OrvixAppController::showGameUI()
{
    HideActivityIndicator();
    HideSplashScreen();
    // The app is normally not marked ready yet, so this rebuild steps no frame of its own; the
    // step below does it once setAppReady has run.
    if (_orvixView != nullptr)
        _orvixView->recreateGLESSurface();
    _window.showsRootView = true;
    setWindowRootViewController(_rootController);
    // A view put in a window is laid out: the engine learns its orientation.
    if (_rootView != nullptr)
        _rootView->layoutSubviews();
    Call(m_Hooks.setAppReady);
    // One frame is stepped with presenting held back, then the flag is cleared before the repaint.
    // A paused player skips the step but still repaints.
    setSkipPresent(true);
    if (!isPlayerPaused())
        frameStep();
    setSkipPresent(false);
    Call(m_Hooks.repaint);
    m_AnimationsEnabled = true;
}

void OrvixAppController::windowDidChangeSize(int width, int height)
{
    if (_orvixView == nullptr || width <= 0 || height <= 0)
        return;
    // A window's drawable already has the size; a headless surface follows.
    if (_window.context != 0 && GetGLContextSurfaceKind(_window.context) == kGLSurfaceHeadless)
        ResizeGLContextSurface(_window.context, width, height);
    // The size arrives in drawable units and the bounds are kept divided by the scale;
    // onUpdateSurfaceSize multiplies it back in.
    const double scale = _orvixView->contentScaleFactor();
    _orvixView->setBounds(ViewSize{width / scale, height / scale});
    _orvixView->layoutSubviews();
}

void OrvixAppController::handlePointerEvent(const PointerEvent& event)
{
    if (_orvixView != nullptr)
        m_Touches->HandlePointer(event, *_orvixView);
}

void OrvixAppController::handleKey(int keyCode, bool down, int modifiers)
{
    SetKeyState(keyCode, down);
    QueueGUIKeyEvent(keyCode, down, modifiers);
}

void RouteShellKey(OrvixAppController* views, bool appReady, int keyCode, bool down, int modifiers)
{
    KeyboardDelegate* keyboard = KeyboardDelegate::Existing();
    // A key the keyboard consumes goes no further, for presses and releases alike, so the game's
    // key state does not change for it.
    if (keyboard != nullptr && keyboard->handleKey(keyCode, down))
        return;
    if (views != nullptr && appReady)
        views->handleKey(keyCode, down, modifiers);
}

void OrvixAppController::handleScrollWheel(float x, float y)
{
    QueueGUIScrollWheel(Vector2f(x, y));
}

void OrvixAppController::attemptRotationToDeviceOrientation()
{
    OrvixViewControllerBase* controller = _rootController;
    if (controller == nullptr || !controller->shouldAutorotate())
        return;
    const int device = m_DeviceOrientation;
    // A device code outside 1..4 has a mask of 0 and so never rotates. Code 3 tests bit 8 of the
    // controller's supported set.
    if (device == m_StatusBarOrientation || (controller->supportedInterfaceOrientations() & OrientationMask(device)) == 0)
        return;
    RotateViewController(*controller, device);
    m_StatusBarOrientation = device;
    fitWindowToOrientation(device);
}

bool OrvixAppController::isOrvixAppReady() const
{
    return Call(m_Hooks.isAppReady, false);
}

bool OrvixAppController::isGraphicsReady() const
{
    return Call(m_Hooks.isGraphicsReady, false);
}

bool OrvixAppController::isPlayerPaused() const
{
    return Call(m_Hooks.isPaused, false);
}

void OrvixAppController::setSkipPresent(bool skip)
{
    if (m_Hooks.setSkipPresent != nullptr)
        m_Hooks.setSkipPresent(skip);
}

void OrvixAppController::frameStep()
{
    Call(m_Hooks.frameStep);
}

DisplayConnection* OrvixAppController::mainDisplay()
{
    DisplayManager* manager = DisplayManager::Instance();
    return manager != nullptr ? manager->GetMainDisplay() : nullptr;
}

ViewSize OrvixAppController::mainScreenBounds() const
{
    int width = 0;
    int height = 0;
    // Without a context, or when its size cannot be read, the bounds set by setMainScreenBounds
    // answer instead.
    if (_window.context == 0 || !GetGLContextSurfaceSize(_window.context, width, height))
        return m_ScreenBounds;
    return ViewSize{static_cast<double>(width), static_cast<double>(height)};
}

bool OrvixAppController::isTabletIdiom() const
{
    const char* model = GetDeviceModel();
    return model != nullptr && std::strncmp(model, "iPad", 4) == 0;
}

OrvixAppController* GetAppController()
{
    return s_AppController;
}

OrvixView* GetMainGLView()
{
    return s_AppController != nullptr ? s_AppController->orvixView() : nullptr;
}

OrvixViewControllerBase* GetRootViewController()
{
    return s_AppController != nullptr ? s_AppController->rootViewController() : nullptr;
}

int GetContentOrientation()
{
    OrvixView* view = GetMainGLView();
    return view != nullptr ? view->contentOrientation() : 0;
}

void NotifyViewControllerListeners(const char* name)
{
    PostNotification(name, GetRootViewController(), nullptr);
}

// Does nothing when no controller is registered, so it may be called before launch or after
// shut-down.
void AttemptRotationToDeviceOrientation()
{
    if (s_AppController != nullptr)
        s_AppController->attemptRotationToDeviceOrientation();
}
