// Registration of Sample.TriggerCounter (image "Sample.dll").
#include "Scripts/Sample/TriggerCounter.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"

// Keeps separate running totals of trigger entries and exits and logs the new total each time, so
// the first entry is logged as 1.
void Sample::TriggerCounter::OnTriggerEnter()
{
    ++m_Enters;
    OrvixEngine::Debug::Log(System::String::Concat("TriggerCounter enter ", m_Enters));
}

void Sample::TriggerCounter::OnTriggerExit()
{
    ++m_Exits;
    OrvixEngine::Debug::Log(System::String::Concat("TriggerCounter exit ", m_Exits));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::TriggerCounter, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Enters, m_Exits);
    ORVIX_CONSTRUCTOR();
    // Nothing here calls the handlers directly; registering them by name is what exposes them to
    // the trigger messages.
    ORVIX_METHODS(OnTriggerEnter, OnTriggerExit);
}
} // namespace
