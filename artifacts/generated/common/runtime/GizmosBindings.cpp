// Native bodies of OrvixEngine.Gizmos. The player draws no gizmos: every
// body takes any arguments (a null icon name included) and does nothing.
#include "Runtime/Mono/ScriptingTypes.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>

namespace
{
// Each body has its binding's own signature and ignores every argument.
void GizmosDrawLineBody(const void*, const void*) {}
// Although the body is empty, its parameter list matters: the managed call passes its arguments by
// this signature, here one address and one float by value. Change it only together with the
// managed declaration.
void GizmosDrawWireSphereBody(const void*, float) {}
void GizmosDrawSphereBody(const void*, float) {}
void GizmosDrawWireCubeBody(const void*, const void*) {}
void GizmosDrawCubeBody(const void*, const void*) {}
// The string is taken as a raw ScriptingStringPtr and never converted, so a null name needs no
// check here.
void GizmosDrawIconBody(const void*, ScriptingStringPtr, std::int32_t) {}
void GizmosSetColorBody(const void*) {}
// The setter keeps nothing, so a matrix set by a script has no effect on later draw calls. The
// colour setter behaves the same way.
void GizmosSetMatrixBody(const void*) {}

void Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawLine()
{
    // The string is the key that ties the managed method to this body. The cast to an untyped
    // address drops the signature, so the compiler cannot notice a body paired with the wrong
    // name.
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawLine", reinterpret_cast<const void*>(&GizmosDrawLineBody));
}
void Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawWireSphere()
{
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawWireSphere",
                    reinterpret_cast<const void*>(&GizmosDrawWireSphereBody));
}
void Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawSphere()
{
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawSphere", reinterpret_cast<const void*>(&GizmosDrawSphereBody));
}
void Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawWireCube()
{
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawWireCube",
                    reinterpret_cast<const void*>(&GizmosDrawWireCubeBody));
}
void Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawCube()
{
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawCube", reinterpret_cast<const void*>(&GizmosDrawCubeBody));
}
void Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawIcon()
{
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_CALL_DrawIcon", reinterpret_cast<const void*>(&GizmosDrawIconBody));
}
void Register_OrvixEngine_Gizmos_INTERNAL_set_color()
{
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_set_color", reinterpret_cast<const void*>(&GizmosSetColorBody));
}
void Register_OrvixEngine_Gizmos_INTERNAL_set_matrix()
{
    AddInternalCall("OrvixEngine.Gizmos::INTERNAL_set_matrix", reinterpret_cast<const void*>(&GizmosSetMatrixBody));
}

// A registration function takes effect through its entry here. A new binding therefore needs three
// parts: the body, its Register function and a line in this table.
const ScriptBindingRegistrationFunction kGizmosBindings[] = {
    &Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawLine,  &Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawWireSphere,
    &Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawSphere, &Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawWireCube,
    &Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawCube,  &Register_OrvixEngine_Gizmos_INTERNAL_CALL_DrawIcon,
    &Register_OrvixEngine_Gizmos_INTERNAL_set_color,      &Register_OrvixEngine_Gizmos_INTERNAL_set_matrix,
};
// Nothing else in the file names this object. Its constructor receives the table during static
// initialisation, so it must stay even though it looks unused.
const ScriptBindingRegistrationList s_GizmosBindings(kGizmosBindings);
} // namespace
