// Registration of Sample.BeaconListener (image "Sample.dll").
#include "Scripts/Sample/BeaconListener.h"

#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Animation.h"
#include "Scripts/OrvixEngine/Component.h"
#include "Scripts/OrvixEngine/Debug.h"

void Sample::BeaconListener::Start()
{
    // Kept in the field for OnBob. Without an Animation component it stays null; OnBob then still
    // counts and logs but skips the fade.
    m_Animation = OrvixEngine::GetComponentThroughFastPath<OrvixEngine::Animation>(*this);
    if (m_Animation == nullptr)
        return;
    System::String* sway = ScriptStringNew("Sway");
    // The enumerator yields plain objects; the static_cast below does no check and relies on an
    // Animation enumerating AnimationState objects.
    for (System::Object* item : ScriptEnumerate(m_Animation->GetEnumerator()))
    {
        auto* state = static_cast<OrvixEngine::AnimationState*>(item);
        // Compares the text, not the references.
        if (System::String::op_Equality(state->get_name(), sway))
            state->set_layer(1);
    }
}

void Sample::BeaconListener::OnBob()
{
    // Raised before logging, so the first call logs 1.
    ++m_Bobs;
    OrvixEngine::Debug::Log(System::String::Concat("BeaconListener bob ", m_Bobs));
    if (m_Animation != nullptr)
        m_Animation->CrossFade(ScriptStringNew("Sway"));
}

namespace
{
ORVIX_SCRIPT_CLASS(Sample::BeaconListener, "Sample.dll", "Sample")
{
    builder.Parent<OrvixEngine::MonoBehaviour>();
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_Bobs, m_Animation);
    ORVIX_CONSTRUCTOR();
    // OnBob must be registered under this exact name for the clip event to find it.
    ORVIX_METHODS(Start, OnBob);
}
} // namespace
