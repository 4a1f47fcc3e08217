// AudioListener (class 81): the ear of the scene. Each update it hands its
// game object's position, velocity and orientation to the kit as listener 0;
// the manager keeps the enabled listeners in a list, and sources measure
// their distance to the one enabled last. It stores only the Behaviour's
// fields. Main thread.
#pragma once

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/sound/SoundList.h"
#include "Runtime/Base/Math/Matrix4x4f.h"
#include "Runtime/Base/Math/Vector3f.h"

#include <cstdint>

class AudioListener : public AudioBehaviour
{
public:
    static constexpr int kClassID = 81;

    AudioListener(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Called by the audio manager only: each sends the attributes when the
    // velocity mode (decided at the first call) belongs to its step.
    void Update() override;
    void FixedUpdate() override;
    // Joins the manager's list and sends the attributes once, velocity 0.
    void AddToManager() override;
    void RemoveFromManager() override;

    // Position, velocity (from the movement since the last send), forward
    // and up to the kit as listener 0.
    void SendAttributes();
    const Vector3f& GetLastPosition() const { return m_LastPosition; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocalMatrix; }
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }

private:
    void DecideVelocityUpdateMode();

    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    // 0 undecided, 1 the fixed step, 2 every frame.
    std::int32_t m_VelocityUpdateMode = 0;
    Matrix4x4f m_WorldToLocalMatrix;
    SoundListNode<AudioListener> m_Node;
};
