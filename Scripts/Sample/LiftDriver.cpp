// Registration of Sample.LiftDriver (image "Sample.dll").
#include "Scripts/Sample/LiftDriver.h"

#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Animator.h"
#include "Scripts/OrvixEngine/Component.h"

// Times an Animator's actions by counting updates: Start looks the component up once, and Update
// compares the running count with two fixed numbers.
void Sample::LiftDriver::Start()
{
    m_Animator = OrvixEngine::GetComponentThroughFastPath<OrvixEngine::Animator>(*this);
}

void Sample::LiftDriver::Update()
{
    // Counted before the null check and the tests, so the first update sees 1 and the two actions
    // lie 60 updates apart.
    ++m_Updates;
    if (m_Animator == nullptr)
        return;
    if (m_Updates == kHopUpdate)
        m_Animator->SetTrigger(ScriptStringNew("Hop"));
    if (m_Updates == kFastUpdate)
        m_Animator->set_speed(2.0f);
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::LiftDriver, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Updates, m_Animator);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Start, Update);
}
} // namespace
