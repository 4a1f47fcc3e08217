/*
 * Registers the EditingLock component with the script runtime and attaches a context command
 * attribute to ClearEditLock; UnlockCommand builds that attribute with the command text taken from
 * UtilityNames.
 */
#include "Scripts/Game/Utility/Scene/EditingLock.h"

#include "Scripts/Game/GameImage.h"
#include "Scripts/Game/Utility/UtilityNames.h"
#include "Scripts/OrvixEngine/Attributes.h"

namespace Kelvandor
{
namespace
{
System::Object* UnlockCommand()
{
    return ScriptNew<OrvixEngine::ContextCommandAttribute>(UtilityNames::UnlockEditingCommand());
}

ORVIX_SCRIPT_CLASS(EditingLock, kGameImage, kGameNamespace)
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    ORVIX_FIELDS(editLocked);
    ORVIX_CONSTRUCTOR();
    builder.Method<&EditingLock::ClearEditLock>("ClearEditLock")
        .Attribute<OrvixEngine::ContextCommandAttribute>(&UnlockCommand);
}
} // namespace
} // namespace Kelvandor
