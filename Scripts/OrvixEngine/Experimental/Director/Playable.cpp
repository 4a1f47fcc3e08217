/*
 * Registers the FrameData value and the two playable classes with the script runtime, under the
 * managed names that scripts use; there is no other behaviour here.
 */
#include "Scripts/OrvixEngine/Experimental/Director/Playable.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Experimental::Director::FrameData, "OrvixEngine.dll",
                   "OrvixEngine.Experimental.Director")
{
    builder.Flags(kScriptTypeAttrPublic);
    // The four fields are plain numbers, so the value is declared free of object references.
    // Adding an object field would make this line false.
    builder.SetHasReferences(false);
    ORVIX_FIELDS(m_FrameID, m_Time, m_PreviousTime, m_TimeScale);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Experimental::Director::Playable, "OrvixEngine.dll",
                   "OrvixEngine.Experimental.Director")
{
    builder.Flags(kScriptTypeAttrPublic);
}

ORVIX_SCRIPT_CLASS(OrvixEngine::Experimental::Director::AnimatorControllerPlayable,
                   "OrvixEngine.dll", "OrvixEngine.Experimental.Director")
{
    builder.Parent<OrvixEngine::Experimental::Director::Playable>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}
} // namespace
