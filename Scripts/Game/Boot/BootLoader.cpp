#include "Scripts/Game/Boot/BootLoader.h"

#include "Scripts/Game/Foundation/Records/CatalogueRecords.h"
#include "Scripts/Game/Foundation/Records/RewardRecords.h"
#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Race/Tables/EffectsTable.h"
#include "Scripts/Game/Race/Tables/RaceTuningTable.h"

namespace Kelvandor
{
void BootLoader::Awake()
{
    instance = this;
}

namespace
{
ORVIX_SCRIPT_CLASS(BootLoader, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_STATIC_FIELDS(instance);
    ORVIX_FIELDS(dataTable1, dataTable2, dataTable3, dataTable4, dataTable5);
    ORVIX_METHODS(Awake);
}
} // namespace
} // namespace Kelvandor
