/*
 * Passes DirectorPlayer::SetTime on to the engine through a binding looked up by its managed
 * signature, and registers the class as a public Behaviour with that one method. The time is
 * handed over unchanged, with no range check here.
 */
#include "Scripts/OrvixEngine/Experimental/Director/DirectorPlayer.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"

using OrvixEngine::Experimental::Director::DirectorPlayer;

namespace
{
ScriptBinding<void(DirectorPlayer*, double)> s_DirectorPlayerSetTime(
    "OrvixEngine.Experimental.Director.DirectorPlayer::SetTime(System.Double)");
} // namespace

void DirectorPlayer::SetTime(double time)
{
    s_DirectorPlayerSetTime(this, time);
}

namespace
{
ORVIX_SCRIPT_CLASS(DirectorPlayer, "OrvixEngine.dll", "OrvixEngine.Experimental.Director")
{
    builder.Parent<OrvixEngine::Behaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_METHODS(SetTime);
}
} // namespace
