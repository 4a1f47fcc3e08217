/*
 * Keeps the main view's size, content orientation and display surface in step. A layout pass that
 * finds the bounds differ from the last surface size sets _recreateView; didRotate or
 * recreateGLESSurfaceIfNeeded later acts on it, and recreateGLESSurface clears it. The surface
 * itself is built from DesiredMainSurfaceParams, which reads the engine's settings and requested
 * rendering size, not the view's bounds. Layout observers hear of each pass, and touches go
 * straight on to the player's input.
 */
#include "Classes/UI/OrvixView.h"

#include "Classes/Input/TouchInput.h"
#include "Classes/Orvix/DisplayManager.h"
#include "Classes/Orvix/PlayerRenderSurfaces.h"
#include "Classes/Player/ScreenManagerIPhone.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/ShellListeners.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"
#include "Runtime/Services/Settings/PlayerSettings.h"
#include "Runtime/Services/Settings/QualitySettings.h"

#include <algorithm>

namespace
{
// The anti-aliasing of the current quality level, 0 to 4.
int GetMSAASampleCount()
{
    const QualitySettings* quality = GetQualitySettingsIfExists();
    if (quality == nullptr)
        return 0;
    // A quality level asking for 8 samples gets 4, and a negative setting counts as 0.
    return std::clamp(quality->GetCurrentLevel().antiAliasing, 0, 4);
}

bool IsLinearColorSpace()
{
    return GetActiveColorSpace() == 1;
}

bool DisableDepthAndStencil()
{
    const PlayerSettings* settings = GetPlayerSettingsIfExists();
    return settings != nullptr && settings->disableDepthAndStencilBuffers;
}
} // namespace

RenderingSurfaceParams DesiredMainSurfaceParams()
{
    RenderingSurfaceParams params;
    params.sampleCount = GetMSAASampleCount();
    GetRequestedRenderingSize(params.width, params.height);
    params.srgbColor = IsLinearColorSpace() ? 1 : 0;
    params.noDepthAndStencil = DisableDepthAndStencil() ? 1 : 0;
    params.readableTarget = 0;
    return params;
}

OrvixView::OrvixView(OrvixViewHost& host) : m_Host(host)
{
}

void OrvixView::initFromMainScreen()
{
    initImpl(m_Host.mainScreenBounds(), m_Host.mainScreenScale());
}

void OrvixView::initWithFrame(ViewSize frame, double scale)
{
    initImpl(frame, scale);
}

void OrvixView::initImpl(ViewSize frame, double scale)
{
    m_Bounds = frame;
    multipleTouchEnabled = true;
    exclusiveTouch = true;
    // The scale must be set before onUpdateSurfaceSize, which multiplies the frame by it.
    m_Scale = scale;
    accessibilityDirectInteraction = true;
    onUpdateSurfaceSize(frame);
}

void OrvixView::onUpdateSurfaceSize(ViewSize size)
{
    _surfaceSize = size;
    // The cast drops fractions: 100.5 at a scale of 1 reports 100. The orientation code is passed
    // along and replaced by whatever the call returns.
    const unsigned width = static_cast<unsigned>(size.width * m_Scale);
    const unsigned height = static_cast<unsigned>(size.height * m_Scale);
    _curOrientation = OnUpdateSurfaceSize(width, height, _curOrientation);
}

void OrvixView::layoutSubviews()
{
    // Compared before onUpdateSurfaceSize, which overwrites _surfaceSize and would hide the
    // difference. The surface is only flagged here, not rebuilt.
    if (!(m_Bounds == _surfaceSize))
        _recreateView = true;
    onUpdateSurfaceSize(m_Bounds);
    // Observers are called in the order they were added, and must not add or remove subviews from
    // the callback, since that would invalidate this loop.
    for (OrvixViewLayoutObserver* subview : m_Subviews)
        subview->onOrvixUpdateViewLayout();
}

void OrvixView::willRotateToOrientation(int to, int from)
{
    if (from == 0)
        _curOrientation = to;
    else
        _curOrientation = OrientationAfterTransform(_curOrientation, TransformBetweenOrientations(from, to));
}

void OrvixView::didRotate()
{
    if (!_recreateView)
        return;
    recreateGLESSurface();
    // The rebuild has already stepped a frame with presenting skipped; this second step runs with
    // presenting allowed again.
    if (m_Host.isOrvixAppReady() && !m_Host.isPlayerPaused())
        m_Host.frameStep();
}

void OrvixView::recreateGLESSurfaceIfNeeded()
{
    const RenderingSurfaceParams wanted = DesiredMainSurfaceParams();
    bool recreate = _recreateView;
    DisplayConnection* display = m_Host.mainDisplay();
    const OrvixDisplaySurfaceBase* surface = display != nullptr ? display->GetSurface() : nullptr;
    // A size change already flagged by layout settles the matter; otherwise the existing surface
    // is compared with what the settings now ask for, and a missing one counts as a difference.
    if (!recreate)
    {
        if (surface == nullptr)
            recreate = true;
        else
        {
            recreate = surface->renderWidth != static_cast<std::uint32_t>(wanted.width) ||
                       surface->renderHeight != static_cast<std::uint32_t>(wanted.height) ||
                       surface->noDepthAndStencil != wanted.noDepthAndStencil ||
                       surface->srgbColor != wanted.srgbColor;
            // Without multisampling the record keeps 0 whatever was asked.
            if (HasMultisampleCapabilityGLES() && surface->sampleCount != wanted.sampleCount)
                recreate = true;
        }
    }
    if (recreate)
        recreateGLESSurface();
}

void OrvixView::recreateGLESSurface()
{
    // Before graphics are ready nothing is built, yet the flag is still cleared at the end;
    // recreateGLESSurfaceIfNeeded then relies on its own comparison.
    if (m_Host.isGraphicsReady())
    {
        const RenderingSurfaceParams params = DesiredMainSurfaceParams();
        RenderPluginDelegate* delegate = m_Host.renderDelegate();
        if (delegate != nullptr && delegate->Answers(kSelOnBeforeMainDisplaySurfaceRecreate))
            delegate->onBeforeMainDisplaySurfaceRecreate(params);
        if (DisplayConnection* display = m_Host.mainDisplay())
        {
            display->RecreateSurface(params);
            OrvixDisplaySurfaceBase* surface = display->GetSurface();
            // The player's render surfaces must be pointed at the new buffers before the frame
            // below is drawn.
            PlayerRecreateSurface(surface->engineColorBuffer, surface->engineDepthBuffer);
        }
        if (delegate != nullptr && delegate->Answers(kSelOnAfterMainDisplaySurfaceRecreate))
            delegate->onAfterMainDisplaySurfaceRecreate();
        if (m_Host.isOrvixAppReady())
        {
            // One frame is drawn into the new surface without being presented. A paused player
            // skips the step, but the flag is reset either way.
            m_Host.setSkipPresent(true);
            if (!m_Host.isPlayerPaused())
                m_Host.frameStep();
            m_Host.setSkipPresent(false);
        }
    }
    _recreateView = false;
}

void OrvixView::touchesBegan(const ShellTouchEvent& event)
{
    PlayerTouchesBegan(event);
}

void OrvixView::touchesMoved(const ShellTouchEvent& event)
{
    PlayerTouchesMoved(event);
}

void OrvixView::touchesEnded(const ShellTouchEvent& event)
{
    PlayerTouchesEnded(event);
}

void OrvixView::touchesCancelled(const ShellTouchEvent& event)
{
    PlayerTouchesCancelled(event);
}

void OrvixView::addSubview(OrvixViewLayoutObserver* subview)
{
    // Null and repeated entries are ignored, so each observer is told once per layout. The
    // pointers are not owned: an observer must be removed before it is destroyed.
    if (subview != nullptr && std::find(m_Subviews.begin(), m_Subviews.end(), subview) == m_Subviews.end())
        m_Subviews.push_back(subview);
}

void OrvixView::removeSubview(OrvixViewLayoutObserver* subview)
{
    m_Subviews.erase(std::remove(m_Subviews.begin(), m_Subviews.end(), subview), m_Subviews.end());
}
