// Registration of Sample.BeaconListener (image "Sample.dll").
#include "Scripts/Sample/BeaconListener.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"

void Sample::BeaconListener::OnBob()
{
    ++m_Bobs;
    OrvixEngine::Debug::Log(System::String::Concat("BeaconListener bob ", m_Bobs));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::BeaconListener, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Bobs);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(OnBob);
}
} // namespace
