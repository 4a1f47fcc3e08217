// Native body of OrvixEngine.Experimental.Director.DirectorPlayer: setting
// the time goes to the animation module, which owns director players.
#include "Runtime/Core/Callbacks/IAnimation.h"
#include "Runtime/Core/Callbacks/ModuleInterfaces.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

namespace
{
// Forwards a script's new time for a director player to the animation module, after converting the
// managed receiver to its native object.
void DirectorPlayerSetTimeBody(ScriptingObjectPtr self, double time)
{
    // The conversion comes first, so its check on the receiver runs even when there is no
    // animation module.
    Object* player = NativeObjectFromScriptingWrapperChecked(self);
    // The module is optional: without it the time is dropped silently and the script sees no
    // error.
    if (IAnimation* animation = GetIAnimation())
        animation->DirectorPlayerSetTime(*player, time);
}

void Register_OrvixEngine_Experimental_Director_DirectorPlayer_SetTime()
{
    AddInternalCall("OrvixEngine.Experimental.Director.DirectorPlayer::SetTime",
                    reinterpret_cast<const void*>(&DirectorPlayerSetTimeBody));
}

const ScriptBindingRegistrationFunction kDirectorPlayerBindings[] = {
    &Register_OrvixEngine_Experimental_Director_DirectorPlayer_SetTime,
};
const ScriptBindingRegistrationList s_DirectorPlayerBindings(kDirectorPlayerBindings);
} // namespace
