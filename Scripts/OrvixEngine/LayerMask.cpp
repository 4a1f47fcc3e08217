// LayerMask's name lookups and registration.
#include "Scripts/OrvixEngine/LayerMask.h"

#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

namespace
{
// Looks layers up by name or index through two engine bindings, each identified by its full script
// signature, and builds layer masks on top of them. GetMask sends every name through NameToLayer
// and gathers the resulting indices as bits of one integer. The registration at the end exposes
// these lookups to scripts together with the accessors and conversions defined in the header. The
// text of a binding's signature has to agree with the C++ types it is declared with.
ScriptBinding<System::String*(std::int32_t)>
    s_LayerToName("OrvixEngine.LayerMask::LayerToName(System.Int32)");
ScriptBinding<std::int32_t(System::String*)>
    s_NameToLayer("OrvixEngine.LayerMask::NameToLayer(System.String)");
} // namespace

System::String* OrvixEngine::LayerMask::LayerToName(std::int32_t layer)
{
    return s_LayerToName(layer);
}

std::int32_t OrvixEngine::LayerMask::NameToLayer(System::String* layerName)
{
    return s_NameToLayer(layerName);
}

std::int32_t OrvixEngine::LayerMask::GetMask(ScriptArray<System::String*>* layerNames)
{
    const std::int32_t count = ScriptNullCheck(layerNames)->Length();
    std::int32_t mask = 0;
    // An empty array skips the loop and gives mask 0. The bound comes from the array's own length,
    // which is what makes the unchecked element access below valid.
    for (std::int32_t i = 0; i < count; ++i)
    {
        // The -1 test matters because -1 & 31 is 31, so an unknown name would otherwise set the
        // top bit. Indices 0 and 5 give 1 | 32 = 33; a repeated name changes nothing, since its
        // bit is already set. The shift is done on an unsigned 1 so that layer 31 reaches the sign
        // bit without signed overflow, making the mask negative.
        const std::int32_t layer = NameToLayer(layerNames->AtUnchecked(i));
        // Shift counts are taken modulo 32, as script shifts are.
        if (layer != -1)
            mask |= static_cast<std::int32_t>(1u << (layer & 31));
    }
    return mask;
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::LayerMask, "OrvixEngine.dll", "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    // The struct's one field is a plain integer, so it holds no object references; adding a
    // reference field would make this false.
    builder.SetHasReferences(false);
    ORVIX_PRIVATE_FIELDS(m_Mask);
    ORVIX_METHODS(get_value, set_value, ToInt32, FromInt32, LayerToName, NameToLayer, GetMask);
}
} // namespace
