// 3-D sound: the system's 3-D settings and listener 0, what a 3-D channel's
// mix takes from them (worked out as each block is planned, under the kit
// lock), and the rolloff callback, asked in update() on the caller's thread.
#include "Platform/AudioKit/Internal/KitState.h"

#include <algorithm>
#include <cmath>

namespace AudioKit
{
namespace
{
constexpr float kSpeedOfSoundMetres = 340.0f;
constexpr float kNearDistance = 1e-6f;

Vector Kit3DSubtract(const Vector& a, const Vector& b)
{
    return Vector{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Kit3DDot(const Vector& a, const Vector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float Kit3DLength(const Vector& v)
{
    return std::sqrt(Kit3DDot(v, v));
}

Vector Kit3DCross(const Vector& a, const Vector& b)
{
    return Vector{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

bool Kit3DIsFinite(const Vector& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Inverse distance: full level up to the minimum distance, then
// min / (min + scale x (d - min)), held from the maximum distance on.
float Kit3DInverseDistance(float distance, float minDistance, float maxDistance, float rolloffScale)
{
    if (distance <= minDistance)
        return 1.0f;
    const float d = std::min(distance, maxDistance);
    const float denominator = minDistance + rolloffScale * (d - minDistance);
    return denominator > 0.0f ? minDistance / denominator : 1.0f;
}

// The source's and the listener's speeds along the line between them shift
// the frequency: f' = f x (c + k x listener's approach) / (c - k x source's
// approach), k = doppler level x doppler scale, c the speed of sound in
// units. The source's approach is held below 0.9 c.
float Kit3DDoppler(const SystemRecord& system, const ChannelRecord& channel, const Vector& toSource, float distance)
{
    const float k = channel.dopplerLevel * system.dopplerScale;
    if (k <= 0.0f || distance <= kNearDistance)
        return 1.0f;
    const float speed = kSpeedOfSoundMetres * system.distanceFactor;
    const Vector line{toSource.x / distance, toSource.y / distance, toSource.z / distance};
    const float sourceApproach = -Kit3DDot(channel.velocity3D, line) * k;
    const float listenerApproach = Kit3DDot(system.listenerVelocity, line) * k;
    const float numerator = std::max(0.0f, speed + listenerApproach);
    const float denominator = std::max(0.1f * speed, speed - sourceApproach);
    return numerator / denominator;
}
} // namespace

Channel3DMix WorkOutChannel3D(const SystemRecord& system, const ChannelRecord& channel)
{
    Channel3DMix mix{channel.pan, 1.0f, 1.0f};
    if (!(channel.mode & kMode3D))
        return mix;
    const Vector toSource = Kit3DSubtract(channel.position3D, system.listenerPosition);
    const float distance = Kit3DLength(toSource);
    const float attenuation =
        system.rolloff ? channel.rolloffGain
                       : Kit3DInverseDistance(distance, channel.minDistance, channel.maxDistance, system.rolloffScale);
    // -1 on the listener's left, 1 on the right; spread widens it towards
    // both sides alike (360 degrees: the middle).
    float direction = distance > kNearDistance ? Kit3DDot(toSource, system.listenerRight) / distance : 0.0f;
    direction *= 1.0f - channel.spread / 360.0f;
    const float level = channel.panLevel;
    mix.pan = std::clamp(channel.pan * (1.0f - level) + direction * level, -1.0f, 1.0f);
    mix.gain = 1.0f + level * (attenuation - 1.0f);
    mix.doppler = Kit3DDoppler(system, channel, toSource, distance);
    return mix;
}

void RunRolloffCallbacks(std::uint64_t systemId)
{
    RolloffCallback callback = nullptr;
    KitArray<std::uint64_t> channels;
    KitArray<float> distances;
    {
        AutoLock lock(KitLock());
        SystemRecord* system = ResolveSystem(systemId);
        if (!system || !system->initialized || !system->rolloff)
            return;
        callback = system->rolloff;
        for (const ChannelRecord* channel : system->channels)
        {
            if (channel->state != ChannelState::kPlaying || !(channel->mode & kMode3D))
                continue;
            // Without memory for the list, that channel keeps its last answer.
            if (channels.push_back(channel->id) &&
                !distances.push_back(Kit3DLength(Kit3DSubtract(channel->position3D, system->listenerPosition))))
                channels.erase_at(channels.size() - 1);
        }
    }
    // The callback reads the caller's state (and may call the kit): no lock.
    for (std::size_t i = 0; i < channels.size(); ++i)
        distances[i] = callback(Channel(channels[i]), distances[i]);
    AutoLock lock(KitLock());
    for (std::size_t i = 0; i < channels.size(); ++i)
        if (ChannelRecord* channel = ResolveChannel(channels[i]))
            channel->rolloffGain = std::isfinite(distances[i]) ? std::max(0.0f, distances[i]) : 0.0f;
}

// ---------------------------------------------------------------------------
// The public calls.

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) const
{
    KIT_CALL("System::set3DSettings", m_Id, dopplerScale, distanceFactor, rolloffScale);
    AutoLock lock(KitLock());
    SystemRecord* system = ResolveSystem(m_Id);
    if (!system)
        return kitCall.Finish(kResultInvalidHandle);
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale) ||
        dopplerScale < 0.0f || distanceFactor <= 0.0f || rolloffScale < 0.0f)
        return kitCall.Finish(kResultInvalidParam);
    system->dopplerScale = dopplerScale;
    system->distanceFactor = distanceFactor;
    system->rolloffScale = rolloffScale;
    return kitCall.Finish(kResultOK);
}

Result System::get3DSettings(float* dopplerScale, float* distanceFactor, float* rolloffScale) const
{
    KIT_CALL("System::get3DSettings", m_Id);
    AutoLock lock(KitLock());
    SystemRecord* system = ResolveSystem(m_Id);
    if (!system)
        return kitCall.Finish(kResultInvalidHandle);
    if (dopplerScale)
        *dopplerScale = system->dopplerScale;
    if (distanceFactor)
        *distanceFactor = system->distanceFactor;
    if (rolloffScale)
        *rolloffScale = system->rolloffScale;
    return kitCall.Finish(kResultOK);
}

Result System::set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up) const
{
    KIT_CALL("System::set3DListenerAttributes", m_Id, listener, position ? position->x : 0.0f,
             position ? position->y : 0.0f, position ? position->z : 0.0f);
    AutoLock lock(KitLock());
    SystemRecord* system = ResolveSystem(m_Id);
    if (!system)
        return kitCall.Finish(kResultInvalidHandle);
    if (listener != 0)
        return kitCall.Finish(kResultInvalidParam);
    const Vector newForward = forward ? *forward : system->listenerForward;
    const Vector newUp = up ? *up : system->listenerUp;
    const Vector right = Kit3DCross(newUp, newForward);
    const float rightLength = Kit3DLength(right);
    // Zero, parallel or non-finite orientation vectors leave no right side.
    if ((position && !Kit3DIsFinite(*position)) || (velocity && !Kit3DIsFinite(*velocity)) ||
        !Kit3DIsFinite(newForward) || !Kit3DIsFinite(newUp) || !(rightLength > 0.0f) || !std::isfinite(rightLength))
        return kitCall.Finish(kResultInvalidParam);
    if (position)
        system->listenerPosition = *position;
    if (velocity)
        system->listenerVelocity = *velocity;
    system->listenerForward = newForward;
    system->listenerUp = newUp;
    system->listenerRight = Vector{right.x / rightLength, right.y / rightLength, right.z / rightLength};
    return kitCall.Finish(kResultOK);
}

Result System::get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward,
                                       Vector* up) const
{
    KIT_CALL("System::get3DListenerAttributes", m_Id, listener);
    AutoLock lock(KitLock());
    SystemRecord* system = ResolveSystem(m_Id);
    if (!system)
        return kitCall.Finish(kResultInvalidHandle);
    if (listener != 0)
        return kitCall.Finish(kResultInvalidParam);
    if (position)
        *position = system->listenerPosition;
    if (velocity)
        *velocity = system->listenerVelocity;
    if (forward)
        *forward = system->listenerForward;
    if (up)
        *up = system->listenerUp;
    return kitCall.Finish(kResultOK);
}
} // namespace AudioKit
