#include "Scripts/Game/Boot/DebugPanel.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/OrvixEngine/GameObject.h"

namespace Kelvandor
{
namespace
{
ORVIX_SCRIPT_CLASS(DebugPanel, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(firstPanel, forceFlawlessRun);
}
} // namespace
} // namespace Kelvandor
