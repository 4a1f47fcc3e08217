// Starting states of a legacy Animation component: play, cross-fade, play
// the default clip, and queued plays of cloned states that start when the
// others end. Main thread.
#include "Runtime/Animation/Legacy/Animation.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <limits>

namespace
{
// A clone of "Walk" is named "Walk - Queued Clone", so IsPlaying finds clones by their parent name
// instead.
const char* const kQueuedCloneSuffix = " - Queued Clone";

void ReportStateNotFound(const std::string& name, InstanceID component)
{
    const std::string message = FormatString(
        "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip "
        "with the name '%s' or call this function only for existing animations.",
        name.c_str(), name.c_str());
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, component);
}

void ReportStateNotAttached(const std::string& name, InstanceID component)
{
    const std::string message = FormatString(
        "The animation state %s could not be played because it is not attached to the animation component!\nYou "
        "have to provide an animation state that is attached to the same animation component.",
        name.c_str());
    ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, component);
}

bool HasLongFade(float fadeLength)
{
    // The comparison is strict: a fade exactly as long as the threshold still switches at once.
    return fadeLength > AnimationState::kFadeThreshold;
}
} // namespace

bool Animation::Play(const std::string& name, int playMode)
{
    // This value selects queueing and is not passed on as a stop mode; the queued play then stops
    // only its own layer. With a fade length of 0 it starts once the others have no time left.
    if (playMode == kPlayQueuedInstead)
        QueueCrossFade(name, 0.0f, kQueueCompleteOthers, kStopSameLayer);
    else
        CrossFade(name, 0.0f, playMode);
    return true;
}

void Animation::CrossFade(const std::string& name, float fadeLength, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportStateNotFound(name, GetInstanceID());
        return;
    }
    CrossFadeState(*state, fadeLength, playMode, true);
}

// The result is the new clone, not the named state, and m_States owns it. Null means the name was
// not found or no clone could be made.
AnimationState* Animation::QueueCrossFade(const std::string& name, float fadeLength, int queueMode, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ReportStateNotFound(name, GetInstanceID());
        return nullptr;
    }
    return QueueCrossFadeState(state, fadeLength, queueMode, playMode);
}

void Animation::PlayState(AnimationState& state, int playMode)
{
    if (playMode == kPlayQueuedInstead)
        QueueCrossFadeState(&state, 0.0f, kQueueCompleteOthers, kStopSameLayer);
    else
        CrossFadeState(state, 0.0f, playMode, true);
}

// Having no default clip is a silent false, while a clip without a state among the component's
// states is also logged.
bool Animation::PlayDefaultAnimation(int playMode)
{
    AnimationClip* clip = m_Animation.Get();
    if (clip == nullptr)
        return false;
    AnimationState* state = GetStateByClip(clip);
    if (state == nullptr)
    {
        ReportLogMessage("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__,
                         kLogModeLog, GetInstanceID());
        return false;
    }
    PlayState(*state, playMode);
    return true;
}

bool Animation::IsPlaying(const std::string& name)
{
    AnimationState* named = GetState(name);
    if (named != nullptr && named->IsEnabled())
        return true;
    // An enabled clone counts under its source's name, so "Walk" is still playing when only its
    // queued clone runs.
    for (const std::unique_ptr<AnimationState>& state : m_States)
    {
        if (state->HasFlag(AnimationState::kQueuedClone) && state->GetParentName() == name && state->IsEnabled())
            return true;
    }
    return false;
}

bool Animation::GetIsPlaying() const
{
    return std::any_of(m_States.begin(), m_States.end(),
                       [](const std::unique_ptr<AnimationState>& state) { return state->IsEnabled(); });
}

// Raises the target to full weight and takes the other states in scope down to zero, in one pass
// over m_States. Without the kStopAllLayers bit the scope is the target's layer: starting a state
// on layer 0 leaves one on layer 1 untouched. The clearQueue part uses the same scope to cancel
// waiting plays.
void Animation::CrossFadeState(AnimationState& target, float fadeLength, int playMode, bool clearQueue)
{
    const bool allLayers = (playMode & kStopAllLayers) != 0;
    bool found = false;
    for (const std::unique_ptr<AnimationState>& pointer : m_States)
    {
        AnimationState& state = *pointer;
        if (!allLayers && state.GetLayer() != target.GetLayer())
            continue;
        if (&state == &target)
        {
            state.SetEnabled(true);
            if (HasLongFade(fadeLength))
                state.StartFade(1.0f, fadeLength, false);
            else
                state.SetWeight(1.0f, false);
            state.SetFadeOutLength(fadeLength);
            found = true;
        }
        else if (HasLongFade(fadeLength))
        {
            state.StartFade(0.0f, fadeLength, true);
        }
        else
        {
            state.Stop();
            state.SetWeight(0.0f);
        }
    }
    // ProcessQueue passes false because it is walking m_Queue by index, and erasing entries here
    // would shift them under its loop. Direct plays pass true, so they cancel what was waiting in
    // their scope.
    if (clearQueue)
    {
        for (std::size_t i = 0; i < m_Queue.size();)
        {
            AnimationState& clone = *m_Queue[i].state;
            if (allLayers || clone.GetLayer() == target.GetLayer())
            {
                clone.Stop();
                // The clone is only marked, since m_States still owns it; its queue entry goes
                // now, so the queue holds no pointer to it when it is destroyed.
                clone.SetFlag(AnimationState::kQueuedClone | AnimationState::kDestroyAtNextUpdate, true);
                m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
                // The index stays put because the erase moved the next entry into this position.
                continue;
            }
            ++i;
        }
    }
    // The target is matched by address during the pass, so a state with the same name on another
    // component does not count as found.
    if (!found)
        ReportStateNotAttached(target.GetName(), GetInstanceID());
}

AnimationState* Animation::CloneForQueue(AnimationState* source)
{
    // Comes before the search because m_States is the list that decides whether the source is
    // attached.
    BuildAnimationStates();
    const bool attached =
        source != nullptr && std::any_of(m_States.begin(), m_States.end(),
                                         [source](const std::unique_ptr<AnimationState>& s) { return s.get() == source; });
    if (!attached)
        return nullptr;
    const TimeManager* time = GetTimeManager();
    auto clone = std::make_unique<AnimationState>();
    clone->Init(source->GetName() + kQueuedCloneSuffix, source->GetClip(), source->GetWrapMode(), true,
                time != nullptr ? time->GetCurTime() : 0.0);
    clone->SetFlag(AnimationState::kQueuedClone, true);
    clone->SetParentName(source->GetName());
    // The layer decides which plays the clone waits for and which states it stops, so it has to
    // match the source's.
    clone->SetLayer(source->GetLayer());
    // The source's curves serve the clone until the next rebuild.
    clone->SetCurves(source->GetCurves(), false);
    clone->TakePendingDirtyFlags();
    // Taken before the move empties the unique_ptr. The address stays valid as m_States grows,
    // because the container holds pointers and not the states themselves.
    AnimationState* result = clone.get();
    m_States.push_back(std::move(clone));
    m_DirtyFlags |= kSortStates;
    return result;
}

AnimationState* Animation::QueueCrossFadeState(AnimationState* state, float fadeLength, int queueMode, int playMode)
{
    AnimationState* clone = CloneForQueue(state);
    if (clone == nullptr)
    {
        ReportStateNotAttached(state != nullptr ? state->GetName() : std::string(), GetInstanceID());
        return nullptr;
    }
    clone->SetFlag(AnimationState::kQueuedClone, true);
    // Modes other than kQueueCompleteOthers start the clone at once. It is not in m_Queue at that
    // point, so clearing the queue cannot cancel the clone itself.
    if (queueMode != kQueueCompleteOthers)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedPlay{playMode, fadeLength, clone});
    return clone;
}

void Animation::GetTimeRemaining(int layer, float& allLayers, float& onLayer) const
{
    constexpr float kInfinity = std::numeric_limits<float>::infinity();
    allLayers = 0.0f;
    onLayer = 0.0f;
    for (const std::unique_ptr<AnimationState>& pointer : m_States)
    {
        const AnimationState& state = *pointer;
        if (!state.IsEnabled())
            continue;
        const bool sameLayer = state.GetLayer() == layer;
        // Relies on the order of the wrap mode values: those from kWrapLoop up count as never
        // ending, so a queued play with a finite fade waits until such a state is disabled.
        if (state.GetWrapMode() >= AnimationState::kWrapLoop)
        {
            allLayers = kInfinity;
            if (sameLayer)
                onLayer = kInfinity;
            continue;
        }
        const float remaining = state.GetClipStop() - static_cast<float>(state.GetTime());
        // The running maximum starts at 0, so a state already past its stop time cannot make the
        // result negative.
        allLayers = std::max(allLayers, remaining);
        if (sameLayer)
            onLayer = std::max(onLayer, remaining);
    }
}

bool Animation::ProcessQueue()
{
    // Negative means not computed yet, which cannot be mistaken for a result because
    // GetTimeRemaining gives 0 or more.
    float allLayers = -1.0f;
    float onLayer = -1.0f;
    int cachedLayer = 0;
    bool started = false;
    for (std::size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased below before its fields are used to start the state.
        const QueuedPlay entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        float remaining = 0.0f;
        if ((entry.playMode & kStopAllLayers) != 0)
        {
            // The total over all layers is the same whichever layer is asked for, so one computed
            // for an earlier entry can be reused.
            if (allLayers < 0.0f)
            {
                GetTimeRemaining(layer, allLayers, onLayer);
                cachedLayer = layer;
            }
            remaining = allLayers;
        }
        else
        {
            // The per-layer value holds only for cachedLayer; the negative test also keeps the
            // initial layer 0 from passing as computed.
            if (layer != cachedLayer || onLayer < 0.0f)
            {
                GetTimeRemaining(layer, allLayers, onLayer);
                cachedLayer = layer;
            }
            remaining = onLayer;
        }
        // Starts early enough for the fade to overlap the end of the others: a fade of 0.3 starts
        // with 0.25 left but waits with 0.5 left.
        if (entry.fadeLength >= remaining)
        {
            m_Queue.erase(m_Queue.begin() + static_cast<std::ptrdiff_t>(i));
            CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
            started = true;
            // The start has changed which states run, so both times are computed again. The next
            // entry on that layer then sees the state just started and normally waits for it,
            // which makes queued plays run one after another.
            allLayers = -1.0f;
            onLayer = -1.0f;
            continue;
        }
        ++i;
    }
    return started;
}
