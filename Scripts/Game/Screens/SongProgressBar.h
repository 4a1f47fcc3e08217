// The race's song progress bar: the current song's number and a bar that
// grows with the song. It opens itself when the music starts and closes when
// the song finishes (the race states may open and close it too); its full
// width comes from the main canvas scaler's reference width, so the bar
// spans the screen on every layout. Main thread.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Scripts/Game/Screens/PanelBase.h"

#include <cstdint>

namespace OrvixEngine
{
struct Component;
struct GameObject;
struct RectTransform;
namespace UI
{
struct Text;
}
} // namespace OrvixEngine

namespace Kelvandor
{
struct SongProgressBar;

// The fill's width, every frame until the panel's coroutines stop.
struct SongBarProgressRoutine : ScriptIterator
{
    SongProgressBar* panel;

    bool MoveNext_Impl();
};

struct SongProgressBar : PanelBase
{
    static constexpr float kSlideSeconds = 0.5f;
    static constexpr float kOpenDelaySeconds = 0.5f;
    static constexpr float kOpenX = 55.0f;
    static constexpr float kOpenY = 57.0f;
    static constexpr float kClosedY = -57.0f;
    static constexpr float kBarHeight = 57.0f;
    static constexpr float kMinimumFill = 38.0f;
    // The reference width less the bar's margins (55 each side) ...
    static constexpr float kBarMargins = 110.0f;
    // ... over the scale of the bar's parent in the canvas.
    static constexpr float kBarScale = 0.1912303f;

    OrvixEngine::GameObject* panelObject;
    OrvixEngine::Component* barBackground;
    OrvixEngine::RectTransform* barFill;
    OrvixEngine::UI::Text* trackLabel;
    float barWidth;

    // The three song listeners, for the panel's whole life: a panel gone
    // with its scene ignores them.
    void Awake();
    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    void Open_Impl();
    void Close_Impl();
    // The progress routine, started by Open.
    System::Object* Refresh_Impl();

    void OnSongStarted();
    void OnSongStopped() {}
    void OnSongFinished(std::int32_t songId);
    void ShowTrackNumber();
    void SizeBar();
    void SizeFill();
    // The slide-out's completion.
    void HidePanel();
};
} // namespace Kelvandor
