// Registration of Sample.Spinner (image "Sample.dll").
#include "Scripts/Sample/Spinner.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"

namespace
{
ORVIX_SCRIPT_CLASS(Sample::Spinner, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(speed, label);
    ORVIX_PRIVATE_FIELDS(m_AwakeCalls, m_StartCalls, m_UpdateCalls);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start, Update);
}
} // namespace
