// Native bodies of OrvixEngine.LayerMask's name lookups over the tag
// manager's layer names. Main thread.
#include "Runtime/Core/Scene/Tags/TagManager.h"
#include "Runtime/Mono/ICallString.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <string>

namespace
{
// Outside 0..31 the tag manager reports "Layer index out of bounds" and
// answers "".
ScriptingStringPtr LayerMaskLayerToNameBody(std::int32_t layer)
{
    const std::string name = LayerToName(layer);
    return ScriptingStringNewLength(name.data(), name.size());
}

// Exact and case-sensitive; -1 when no layer has the name.
std::int32_t LayerMaskNameToLayerBody(ICallString name)
{
    return LayerNameToIndex(name.ToUTF8());
}

void Register_OrvixEngine_LayerMask_LayerToName()
{
    AddInternalCall("OrvixEngine.LayerMask::LayerToName", reinterpret_cast<const void*>(&LayerMaskLayerToNameBody));
}
void Register_OrvixEngine_LayerMask_NameToLayer()
{
    AddInternalCall("OrvixEngine.LayerMask::NameToLayer", reinterpret_cast<const void*>(&LayerMaskNameToLayerBody));
}

const ScriptBindingRegistrationFunction kLayerMaskBindings[] = {
    &Register_OrvixEngine_LayerMask_LayerToName,
    &Register_OrvixEngine_LayerMask_NameToLayer,
};
const ScriptBindingRegistrationList s_LayerMaskBindings(kLayerMaskBindings);
} // namespace
