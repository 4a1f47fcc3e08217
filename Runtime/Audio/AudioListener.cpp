// AudioListener: the listener list membership and the attributes it sends.
// Script filters on its game object join the kit's "FX_IgnoreVol" group, so
// they process everything that does not bypass listener effects.
#include "Runtime/Audio/AudioListener.h"

#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundChecks.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Mono/Behaviour/MonoBehaviour.h"
#include "Runtime/Services/Time/TimeManager.h"

namespace
{
const char* const kAudioListenerFile = "Runtime/Audio/AudioListener";

// The rigid body component, matched by exact class.
constexpr int kListenerRigidbodyClassID = 54;

// A direction of length 1e-5 or less has no orientation to give.
Vector3f NormalizeListenerDirection(const Vector3f& direction)
{
    const float length = Magnitude(direction);
    return length > 1e-5f ? direction * (1.0f / length) : Vector3f(0.0f, 0.0f, 0.0f);
}

AudioKit::Vector ToListenerKitVector(const Vector3f& v)
{
    return AudioKit::Vector{v.x, v.y, v.z};
}
} // namespace

// The list node carries a pointer back to its listener, so the manager's list can reach the
// listener without an allocation of its own.
AudioListener::AudioListener(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode), m_Node(this)
{
    // Gives GetWorldToLocalMatrix a usable answer before the first send.
    m_WorldToLocalMatrix.SetIdentity();
}

template <class TransferFunction> void AudioListener::TransferFields(TransferFunction&)
{
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(AudioListener, AudioBehaviour)

void AudioListener::DecideVelocityUpdateMode()
{
    // Decided once and then kept: a rigid body added to or removed from the ancestors later does
    // not change the step.
    if (m_VelocityUpdateMode != 0)
        return;
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    // A listener moved by physics changes position in the fixed step, so its velocity is measured
    // there. Without a game object the frame step is chosen.
    const bool underBody =
        gameObject != nullptr && gameObject->FindAncestorComponentExact(kListenerRigidbodyClassID) != nullptr;
    m_VelocityUpdateMode = underBody ? 1 : 2;
}

void AudioListener::Update()
{
    // Whichever of Update and FixedUpdate runs first makes the decision. After that only one of
    // the two sends, so a movement is not split between two kinds of step.
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == 2)
        SendAttributes();
}

void AudioListener::FixedUpdate()
{
    DecideVelocityUpdateMode();
    if (m_VelocityUpdateMode == 1)
        SendAttributes();
}

void AudioListener::AddToManager()
{
    // Must come before SendAttributes. A listener enabled at x = 100 would otherwise seem to have
    // jumped there from the origin, giving a huge velocity and a false Doppler shift.
    if (const Transform* transform = GetTransformPtr())
        m_LastPosition = transform->GetPosition();
    if (AudioManager* manager = GetAudioManager())
        manager->AddAudioListener(m_Node);
    ApplyFilters();
    SendAttributes();
}

void AudioListener::ApplyFilters()
{
    const Orvix::GameObject* gameObject = GetGameObjectPtr();
    AudioManager* manager = GetAudioManager();
    if (gameObject == nullptr || manager == nullptr)
        return;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        auto* behaviour = dynamic_cast<MonoBehaviour*>(gameObject->GetComponentPtrAtIndex(i));
        if (behaviour == nullptr)
            continue;
        // This may create the unit. Behaviours that give no unit have nothing to insert and are
        // passed over.
        const AudioKit::DSP unit = behaviour->GetOrCreateAudioFilterDSP();
        if (!unit)
            continue;
        AudioCustomFilter* filter =
            FilterOfDSP(unit, kAudioListenerFile, __LINE__, "dsp->getUserData((void**)&filter)");
        if (filter == nullptr)
            continue;
        // A filter has one unit, and a playing source is already using it. The source keeps it,
        // and the listener goes on with the next component.
        if (filter->m_PlayingSource != nullptr)
        {
            ReportLogMessage(kFilterTakenWarning, 0, kAudioListenerFile, __LINE__, kLogModeWarning, GetInstanceID());
            continue;
        }
        filter->m_Listener = this;
        // Detached from its present place first, so that enabling the listener again does not
        // leave the unit connected twice.
        CheckFMODCall(unit.remove(), kAudioListenerFile, __LINE__, "dsp->remove()");
        CheckFMODCall(manager->GetChannelGroup_FX_IgnoreVolume().addDSP(unit, nullptr), kAudioListenerFile,
                      __LINE__, "GetAudioManager().GetChannelGroup_FX_IgnoreVolume()->addDSP(dsp, 0)");
    }
}

void AudioListener::RemoveFromManager()
{
    // Without a manager the node unlinks itself, so no list keeps a pointer to this listener.
    if (AudioManager* manager = GetAudioManager())
        manager->RemoveAudioListener(m_Node);
    else
        m_Node.RemoveFromList();
}

void AudioListener::SendAttributes()
{
    const Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return;
    const Vector3f position = transform->GetPosition();
    m_WorldToLocalMatrix = transform->GetWorldToLocalMatrix();
    const TimeManager* time = GetTimeManager();
    // With no time manager, or a delta too small to divide by, the factor stays 1 and the velocity
    // is the bare displacement. Normally 0.5 units moved in 0.02 seconds gives 0.5 * 50 = 25 units
    // per second.
    float inverseDelta = 1.0f;
    if (time != nullptr && time->GetDeltaTime() > 1e-5f)
        inverseDelta = time->GetInvDeltaTime();
    const Vector3f velocity = (position - m_LastPosition) * inverseDelta;
    const Vector3f up = NormalizeListenerDirection(transform->TransformDirection(Vector3f(0.0f, 1.0f, 0.0f)));
    const Vector3f forward = NormalizeListenerDirection(transform->TransformDirection(Vector3f(0.0f, 0.0f, 1.0f)));
    if (AudioManager* manager = GetAudioManager())
        manager->UpdateListenerAttributes(ToListenerKitVector(position), ToListenerKitVector(velocity),
                                          ToListenerKitVector(up), ToListenerKitVector(forward));
    // Stored only after the velocity has used the old value. It is stored even without a manager,
    // so a later send does not count the movement made in between.
    m_LastPosition = position;
}
