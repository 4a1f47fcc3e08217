// SoundHandle: a counted weak reference to a sound the SoundManager owns. It
// reads null once the sound is destroyed and never keeps it alive; when the
// last handle of a loaded (or failed) sound goes, the sound is queued for
// disposal. Main thread (the count itself is atomic).
#pragma once

#include "Runtime/Base/Containers/WeakPtr.h"

#include <cstdint>

class SoundChannel;

// The queries a handle answers about its sound (SoundHandle::operator->).
class SoundHandleAPI
{
public:
    // The sound's load state (SoundHandle::LoadState).
    int GetLoadState() const;
    // 0 until the sound is loaded; a kit failure is reported and gives 0.
    float GetLengthMS() const;
    float GetFrequency() const;

protected:
    SoundHandleAPI() = default;
    ~SoundHandleAPI() = default;
};

class SoundHandle
{
public:
    class Instance;

    enum LoadState : std::int32_t
    {
        LoadingBank = 1,
        LoadingSubSound = 2,
        Loaded = 3,
        Failed = 4,
    };

    enum HandleFlags : std::uint32_t
    {
        // A later request for the same resource may reuse the sound.
        Shareable = 1u << 0,
        // Every further voice needs a sound of its own (streams).
        SoundPerChannel = 1u << 1,
    };

    SoundHandle() = default;
    // A new reference to the instance's cell.
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    // Drops the reference (assigns a null handle).
    void Release();

    // The sound's queries; null for a null handle or a destroyed sound.
    SoundHandleAPI* operator->() const;
    Instance* GetInstance() const { return m_Cell != nullptr ? m_Cell->GetTarget() : nullptr; }
    bool IsValid() const { return GetInstance() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    bool operator==(const SoundHandle& other) const { return GetInstance() == other.GetInstance(); }

    // A voice on the sound; null without a sound or for a failed one. Under
    // SoundPerChannel the handle may be replaced by a handle to a new sound.
    SoundChannel CreateChannel(bool paused);

    // The load state; 0 without a sound.
    int GetLoadState() const;

private:
    WeakPtr<Instance>::SharedData* m_Cell = nullptr;
};
