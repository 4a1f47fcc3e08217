// The collection's 3-D backdrop: a panel that shows its scene root while
// open. The collection popup opens and closes it through the scene object
// registry. Main thread only.
#pragma once

#include "Scripts/Game/Screens/PanelBase.h"

namespace Kelvandor
{
struct CollectionScenePanel : PanelBase
{
    OrvixEngine::GameObject* sceneRoot;

    void Init_Impl() {}
    void OnEnable_Impl() {}
    void OnDisable_Impl() {}
    void AddListeners_Impl() {}
    void RemoveListeners_Impl() {}
    void Open_Impl();
    // The root goes off even when the panel was not open.
    void Close_Impl();
};
} // namespace Kelvandor
