// Registration of Sample.Spinner (image "Sample.dll").
#include "Scripts/Sample/Spinner.h"

#include "Platform/ScriptRuntime/Objects/ScriptText.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Debug.h"
#include "Scripts/OrvixEngine/Time.h"
#include "Scripts/OrvixEngine/Transform.h"

// Turns its object at a steady rate and reports progress through the log. Start logs once with the
// label and the time, Update rotates and logs periodically, and SetSpeed replaces the rate that
// the next Update uses.
void Sample::Spinner::Start()
{
    ++m_StartCalls;
    OrvixEngine::Debug::Log(
        System::String::Concat("Spinner ", label, " started at ", OrvixEngine::Time::get_time()));
}

void Sample::Spinner::Update()
{
    ++m_UpdateCalls;
    // Scaling by the frame time keeps the turn independent of the frame rate: at speed 90, a frame
    // of 0.02 s turns 1.8 degrees.
    ScriptNullCheck(get_transform())->Rotate(0.0f, speed * OrvixEngine::Time::get_deltaTime(), 0.0f);
    // The counter is raised first, so the first match is at 60, not 0.
    if (m_UpdateCalls % 60 == 0)
        OrvixEngine::Debug::Log(System::String::Concat("Spinner ", label, " update ",
                                                       m_UpdateCalls, " at ",
                                                       OrvixEngine::Time::get_time()));
}

void Sample::Spinner::SetSpeed(System::String* text)
{
    speed = ScriptParse<float>(text);
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::Spinner, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_FIELDS(speed, label);
    ORVIX_PRIVATE_FIELDS(m_AwakeCalls, m_StartCalls, m_UpdateCalls);
    ORVIX_CONSTRUCTOR();
    ORVIX_METHODS(Awake, Start, Update, SetSpeed);
}
} // namespace
