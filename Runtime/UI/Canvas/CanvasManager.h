// The canvas module's per-frame work: the root canvases in drawing order,
// the renderers waiting for synchronisation per canvas, and the six
// player-loop hooks plus the on-request camera callback that size, place,
// update and draw the canvases. One manager per program, made when the
// canvas classes initialise. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

class Camera;

namespace UI
{
class Canvas;
class CanvasRenderer;
} // namespace UI

class CanvasManager
{
public:
    CanvasManager();
    ~CanvasManager();
    CanvasManager(const CanvasManager&) = delete;
    CanvasManager& operator=(const CanvasManager&) = delete;

    // A non-overlay canvas is appended; an overlay goes before the first
    // listed canvas whose sorting order is greater.
    void AddRootCanvas(UI::Canvas& canvas);
    void RemoveRootCanvas(UI::Canvas& canvas);
    // The canvas is going away: out of the root list and the dirty sets.
    void ForgetCanvas(UI::Canvas& canvas);
    void SortRootCanvases();
    int GetRenderOrder(const UI::Canvas& canvas) const;
    void MarkAllOrderDirty();
    const std::vector<UI::Canvas*>& GetRootCanvases() const { return m_RootCanvases; }

    void AddDirtyRenderer(UI::Canvas* canvas, UI::CanvasRenderer& renderer);
    void RemoveDirtyRenderer(UI::Canvas* canvas, UI::CanvasRenderer& renderer);
    void SyncDirtyRenderers(UI::Canvas& canvas);
    bool IsDirty(UI::Canvas* canvas, UI::CanvasRenderer& renderer) const;

    // The frame's steps, in the order the frame runs them.
    void UpdateCanvasRects();
    void PlaceCameraCanvases();
    void UpdateCanvases();
    void AddWorldCanvases();
    void AddCameraCanvases();
    void DrawOverlays();
    void AddCanvasesForCamera(Camera& camera);

private:
    std::vector<UI::Canvas*> m_RootCanvases;
    std::map<UI::Canvas*, std::set<UI::CanvasRenderer*>> m_DirtyRenderers;
};

// Null outside the canvas classes' lifetime.
CanvasManager* GetCanvasManagerPtr();
// Installs the hooks and the camera callback; DestroyCanvasManager removes them.
void CreateCanvasManager();
void DestroyCanvasManager();

// The managed "SendWillRenderCanvases" call, then every root canvas updated.
void CanvasWillRenderCallback();

// The global float the canvas shader's depth test reads: 4 (less or equal)
// while cameras render, 8 (always) for overlays.
void SetCanvasDepthTestMode(float mode);
float GetCanvasDepthTestMode();
