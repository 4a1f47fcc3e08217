#include "Scripts/Game/Foundation/ProgressManager.h"

#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
void ProgressManager::Awake()
{
    Instance = this;
}

namespace
{
ORVIX_SCRIPT_CLASS(ProgressManager, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(Instance);
    ORVIX_FIELDS(selectedRacer);
    ORVIX_METHODS(Awake);
}
} // namespace
} // namespace Kelvandor
