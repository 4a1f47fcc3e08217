// The main rendering view: on this platform the main display's drawable
// (the window, or the headless surface). It tells the engine its size and
// content orientation, follows rotations, rebuilds the GL surfaces when its
// size changed, and forwards the touches it receives. Main thread only.
#pragma once

#include <vector>

struct ShellTouchEvent;
class OrvixViewHost;

struct ViewSize
{
    double width = 0.0;
    double height = 0.0;
    bool operator==(const ViewSize& other) const { return width == other.width && height == other.height; }
};

// A subview that wants to hear about the main view's layout.
class OrvixViewLayoutObserver
{
public:
    virtual ~OrvixViewLayoutObserver() = default;
    virtual void onOrvixUpdateViewLayout() = 0;
};

class OrvixView
{
public:
    // The host answers the shell's state (ready, paused), runs frame steps
    // and owns the main display; it outlives the view.
    explicit OrvixView(OrvixViewHost& host);

    // The main screen's bounds and scale (the window's drawable).
    void initFromMainScreen();
    void initWithFrame(ViewSize frame, double scale);
    void initImpl(ViewSize frame, double scale);

    // Stores the size; the engine gets it in pixels with the content
    // orientation and answers the orientation the content really has.
    void onUpdateSurfaceSize(ViewSize size);
    // The bounds the view now has (the window resized or rotated).
    void setBounds(ViewSize bounds) { m_Bounds = bounds; }
    ViewSize bounds() const { return m_Bounds; }
    void layoutSubviews();
    void willRotateToOrientation(int to, int from);
    void didRotate();
    void recreateGLESSurfaceIfNeeded();
    void recreateGLESSurface();

    void touchesBegan(const ShellTouchEvent& event);
    void touchesMoved(const ShellTouchEvent& event);
    void touchesEnded(const ShellTouchEvent& event);
    void touchesCancelled(const ShellTouchEvent& event);

    int contentOrientation() const { return _curOrientation; }
    double contentScaleFactor() const { return m_Scale; }
    void setContentScaleFactor(double scale) { m_Scale = scale; }
    ViewSize surfaceSize() const { return _surfaceSize; }
    bool needsRecreate() const { return _recreateView; }
    // Subviews that answer onOrvixUpdateViewLayout (not owned).
    void addSubview(OrvixViewLayoutObserver* subview);
    void removeSubview(OrvixViewLayoutObserver* subview);

    bool multipleTouchEnabled = false;
    bool exclusiveTouch = false;
    bool accessibilityDirectInteraction = false;
    // Flexible width and height: 18.
    int autoresizingMask = 0;

private:
    OrvixViewHost& m_Host;
    ViewSize _surfaceSize;
    ViewSize m_Bounds;
    double m_Scale = 1.0;
    int _curOrientation = 0;
    bool _recreateView = false;
    std::vector<OrvixViewLayoutObserver*> m_Subviews;
};

class DisplayConnection;
class RenderPluginDelegate;

// What the main view needs of the application delegate.
class OrvixViewHost
{
public:
    virtual ~OrvixViewHost() = default;
    virtual bool isOrvixAppReady() const = 0;
    virtual bool isGraphicsReady() const = 0;
    virtual bool isPlayerPaused() const = 0;
    virtual void setSkipPresent(bool skip) = 0;
    // One frame step (input, the engine's frame, the end of the display's frame).
    virtual void frameStep() = 0;
    virtual RenderPluginDelegate* renderDelegate() = 0;
    virtual DisplayConnection* mainDisplay() = 0;
    // The main screen: its size in points and its scale.
    virtual ViewSize mainScreenBounds() const = 0;
    virtual double mainScreenScale() const = 0;
};

// The size, multisampling, colour space and depth the surface should have
// now; the GL surfaces are rebuilt when the main display differs.
struct RenderingSurfaceParams;
RenderingSurfaceParams DesiredMainSurfaceParams();
