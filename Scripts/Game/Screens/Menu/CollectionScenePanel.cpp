/*
 * Ties one scene object's active flag to the opening and closing of its panel, after the base
 * class has done its own part.
 */
#include "Scripts/Game/Screens/Menu/CollectionScenePanel.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/LiveObject.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
void CollectionScenePanel::Open_Impl()
{
    PanelBase::Open_Impl();
    // A root that is not alive is skipped, so the panel itself still opens.
    if (Alive(sceneRoot))
        sceneRoot->SetActive(true);
}

void CollectionScenePanel::Close_Impl()
{
    PanelBase::Close_Impl();
    if (Alive(sceneRoot))
        sceneRoot->SetActive(false);
}

namespace
{
ORVIX_SCRIPT_CLASS(CollectionScenePanel, kGameImage, kGameNamespace)
{
    builder.Parent<PanelBase>();
    ORVIX_FIELDS(sceneRoot);
    ORVIX_OVERRIDES(Init, OnEnable, OnDisable, AddListeners, RemoveListeners, Open, Close);
}
} // namespace
} // namespace Kelvandor
