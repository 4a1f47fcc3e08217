// The script classes of the static utility helpers (their members are
// templates, so only the classes are registered).
#include "Scripts/Game/Foundation/Utilities/ArrayEdit.h"
#include "Scripts/Game/Foundation/Utilities/DataConvert.h"
#include "Scripts/Game/Foundation/Utilities/EnumSteps.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
namespace
{
constexpr std::uint32_t kStaticClass =
    kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed;

ORVIX_SCRIPT_CLASS(EnumSteps, kGameImage, kGameNamespace)
{
    builder.Flags(kStaticClass);
}
ORVIX_SCRIPT_CLASS(ArrayEdit, kGameImage, kGameNamespace)
{
    builder.Flags(kStaticClass);
}
ORVIX_SCRIPT_CLASS(DataConvert, kGameImage, kGameNamespace)
{
    builder.Flags(kStaticClass);
}
} // namespace
} // namespace Kelvandor
