// Sampling of a legacy Animation component: the bound-curve table over all
// its clips' curves, the weights of the playing states normalised layer by
// layer, evaluation at each state's wrapped time, blending, writing, and one
// change notification per topmost animated transform. Main thread.
#include "Runtime/Animation/Legacy/Animation.h"

#include "Runtime/Animation/AnimationClip/AnimationClip.h"
#include "Runtime/Base/Math/Quaternionf.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kSampledTransformClassID = 4;
const char* const kLocalRotationName = "m_LocalRotation";
const char* const kLocalPositionName = "m_LocalPosition";
const char* const kLocalScaleName = "m_LocalScale";
constexpr int kAnimatePhysicsChange = 0x10;

// A state at or below the weight threshold counts as not playing, so neither blend path evaluates
// its curves. The clip needs a test because a state can outlive it: AnimationState::OnClipChanged
// then leaves a null pointer.
bool IsEligibleState(const AnimationState& state)
{
    return state.GetClip() != nullptr && state.IsEnabled() && state.GetWeight() > AnimationState::kWeightThreshold;
}

// A float curve on a Transform field that the transform curves own would
// share their key with another curve type; it is left out.
bool IsTransformFieldFloatCurve(const AnimationClip::FloatCurve& curve)
{
    return curve.classID == kSampledTransformClassID &&
           (curve.attribute == kLocalRotationName || curve.attribute == kLocalPositionName ||
            curve.attribute == kLocalScaleName);
}

// Builds the key that identifies one animated field. The hash is kept with the curve, 0 meaning
// not yet computed, so later rebuilds skip the hashing. Code that changes a curve's path, class,
// attribute or script has to reset its bindingHash to 0, or the key carries a stale hash.
CurveBindingKey MakeKey(const std::string& path, int classID, std::string_view attribute, InstanceID script,
                        std::uint32_t& cachedHash)
{
    CurveBindingKey key;
    key.path = path;
    key.classID = classID;
    key.attribute = attribute;
    key.script = script;
    if (cachedHash == 0)
    {
        HashCurveBindingKey(key);
        cachedHash = key.hash;
    }
    key.hash = cachedHash;
    return key;
}

// Calls visit(key, curve pointer, key count) for every rotation, position,
// scale and float curve of the clip.
template <class Visit> void ForEachClipCurve(AnimationClip& clip, Visit&& visit)
{
    // The cast to the curve base type before the one to void* matters: Blend casts the pointer
    // straight back to QuaternionCurve* or Vector3Curve*, and a void* made from another type need
    // not hold that address.
    for (AnimationClip::QuaternionCurve& curve : clip.GetRotationCurves())
        visit(MakeKey(curve.path, kSampledTransformClassID, kLocalRotationName, kInstanceIDNone, curve.bindingHash),
              static_cast<void*>(static_cast<QuaternionCurve*>(&curve.curve)), curve.curve.GetKeyCount());
    for (AnimationClip::Vector3Curve& curve : clip.GetPositionCurves())
        visit(MakeKey(curve.path, kSampledTransformClassID, kLocalPositionName, kInstanceIDNone, curve.bindingHash),
              static_cast<void*>(static_cast<Vector3Curve*>(&curve.curve)), curve.curve.GetKeyCount());
    for (AnimationClip::Vector3Curve& curve : clip.GetScaleCurves())
        visit(MakeKey(curve.path, kSampledTransformClassID, kLocalScaleName, kInstanceIDNone, curve.bindingHash),
              static_cast<void*>(static_cast<Vector3Curve*>(&curve.curve)), curve.curve.GetKeyCount());
    for (AnimationClip::FloatCurve& curve : clip.GetFloatCurves())
    {
        if (IsTransformFieldFloatCurve(curve))
            continue;
        visit(MakeKey(curve.path, curve.classID, curve.attribute, curve.script.m_InstanceID, curve.bindingHash),
              static_cast<void*>(&curve.curve), curve.curve.GetKeyCount());
    }
}

// Weights of states[0..count) for one bound curve: raw weights of the
// contributing states, scaled layer group by layer group (a higher layer
// leaves to the lower ones only what its weights do not fill), then
// normalised to a sum of 1.
void ComputeLayerWeights(AnimationState* const* states, int count, const bool* contributes, float* weights,
                         float* groupSums, float* groupScales, int* groupOf)
{
    int group = 0;
    for (int i = 0; i < count; ++i)
    {
        if (i > 0 && contributes[i] && states[i]->GetLayer() != states[i - 1]->GetLayer())
            ++group;
        groupOf[i] = group;
    }
    std::fill(groupSums, groupSums + group + 1, 0.0f);
    for (int i = 0; i < count; ++i)
    {
        if (contributes[i])
            groupSums[groupOf[i]] += states[i]->GetWeight();
    }
    // The share that higher layers have left. A top layer of weight 0.25 gets scale 1 and leaves
    // 0.75; a second layer of weight 1 gets scale 0.75 and leaves 0, so the weights are 0.25 and
    // 0.75. The max with 1 keeps weak layers unscaled and shares out overfull ones: two states of
    // weight 1 in one layer sum to 2, so both get 0.5.
    float remaining = 1.0f;
    for (int g = 0; g <= group; ++g)
    {
        groupScales[g] = remaining / std::max(groupSums[g], 1.0f);
        remaining -= groupSums[g] * remaining;
        // A sum above 1 drives the rest negative, such as 1 - 2 = -1, which would give lower
        // layers negative weights. The negated test also turns NaN into 0.
        if (!(remaining > 0.0f))
            remaining = 0.0f;
    }
    float total = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        weights[i] = contributes[i] ? states[i]->GetWeight() * groupScales[groupOf[i]] : 0.0f;
        total += weights[i];
    }
    // A lone state of weight 0.3 ends at 0.3 / 0.3 = 1, so a partial weight is not mixed with the
    // field's present value. A total at or below the threshold gives zeros instead of a division
    // by almost nothing.
    for (int i = 0; i < count; ++i)
        weights[i] = total > AnimationState::kWeightThreshold ? weights[i] / total : 0.0f;
}

// Scratch arrays of a weight computation over count states.
struct WeightScratch
{
    explicit WeightScratch(std::size_t count)
        : weights(count), contributes(count), groupSums(count), groupScales(count), groupOf(count)
    {
    }
    std::vector<float> weights;
    // Not std::vector<bool>, which packs its elements into bits and has no array to pass to
    // ComputeLayerWeights. BlendGeneral assigns the elements from a bool expression, so they hold
    // 0 or 1.
    std::vector<char> contributes;
    std::vector<float> groupSums;
    std::vector<float> groupScales;
    std::vector<int> groupOf;

    void Compute(AnimationState* const* states, int count)
    {
        ComputeLayerWeights(states, count, reinterpret_cast<const bool*>(contributes.data()), weights.data(),
                            groupSums.data(), groupScales.data(), groupOf.data());
    }
};
static_assert(sizeof(char) == sizeof(bool), "contribution flags are read as bool");

// Writes one bound curve from the states whose weight is given (participate
// says which); remembers float and bool targets for their after-load step.
class CurveBlender
{
public:
    ~CurveBlender() { FlushAfterLoad(); }
    CurveBlender() = default;
    // A copy would remember the same object and notify it a second time.
    CurveBlender(const CurveBlender&) = delete;
    CurveBlender& operator=(const CurveBlender&) = delete;

    // Evaluates one curve index in the participating states and stores the weighted sum in the
    // bound field. The caller has to ensure that a participating state has a non-null curve at
    // this index and that the weights are normalised: position, scale and float sums are not
    // divided afterwards.
    template <class Participates>
    void Blend(const CurveTarget& target, std::size_t curveIndex, AnimationState* const* states, int count,
               const float* weights, Participates&& participates)
    {
        const std::uint32_t kind = GetCurveBindKind(target.bindWord);
        void* address = reinterpret_cast<void*>(static_cast<std::uintptr_t>(target.address));
        switch (kind)
        {
        case kCurveBindUnbound: return;
        case kCurveBindLocalPosition:
        case kCurveBindLocalScale:
        {
            Vector3f sum(0.0f, 0.0f, 0.0f);
            for (int k = 0; k < count; ++k)
            {
                if (!participates(k))
                    continue;
                auto* curve = static_cast<Vector3Curve*>(states[k]->GetCurve(curveIndex));
                sum = sum + curve->EvaluateClamp(states[k]->GetWrappedTime()) * weights[k];
            }
            std::memcpy(address, &sum, sizeof(sum));
            // RecalculateScaleType has to see the new scale, so it follows the copy.
            if (kind == kCurveBindLocalScale)
                static_cast<Transform*>(target.targetObject)->RecalculateScaleType();
            return;
        }
        case kCurveBindLocalRotation:
        {
            float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            for (int k = 0; k < count; ++k)
            {
                if (!participates(k))
                    continue;
                auto* curve = static_cast<QuaternionCurve*>(states[k]->GetCurve(curveIndex));
                const Quaternionf q = curve->EvaluateClamp(states[k]->GetWrappedTime());
                // For the first state the sum is zero, so the quaternion goes in unchanged. With a
                // sum of (0, 0, 0, 0.5) and then q = (0, 0, 0, -1) at weight 0.5, the dot product
                // is -0.5, the weight turns to -0.5 and w grows to 1. Without the flip w would
                // cancel to 0.
                float weight = weights[k];
                // q and -q are one rotation: add the one on the sum's side.
                if (q.x * sum[0] + q.y * sum[1] + q.z * sum[2] + q.w * sum[3] < 0.0f)
                    weight = -weight;
                sum[0] += q.x * weight;
                sum[1] += q.y * weight;
                sum[2] += q.z * weight;
                sum[3] += q.w * weight;
            }
            // A weighted mean of differing unit quaternions is shorter than 1, so it is scaled
            // back to unit length. Below 0.00001 no usable direction is left and identity is
            // written.
            const float length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2] + sum[3] * sum[3]);
            Quaternionf result(0.0f, 0.0f, 0.0f, 1.0f);
            if (length >= 0.00001f)
                result = Quaternionf(sum[0] / length, sum[1] / length, sum[2] / length, sum[3] / length);
            std::memcpy(address, &result, sizeof(result));
            return;
        }
        default:
        {
            float sum = 0.0f;
            for (int k = 0; k < count; ++k)
            {
                if (!participates(k))
                    continue;
                auto* curve = static_cast<AnimationCurve*>(states[k]->GetCurve(curveIndex));
                sum += curve->EvaluateClamp(states[k]->GetWrappedTime()) * weights[k];
            }
            WriteCurveTargetFloat(target, sum);
            if (kind == kCurveBindFloat || kind == kCurveBindBool)
            {
                // Consecutive curves of one object share a notification, sent when the target
                // changes. Targets A, A, B give one call for A here and one for B from the
                // destructor; an A coming back after B would be told again.
                if (target.targetObject != m_Remembered)
                    FlushAfterLoad();
                m_Remembered = target.targetObject;
                m_RememberedID = target.targetInstanceID;
            }
            return;
        }
        }
    }

    void FlushAfterLoad()
    {
        // The object is told once after its fields were written, and only
        // while it is still alive.
        if (m_Remembered != nullptr && FindObjectInInstanceIDMap(m_RememberedID) == m_Remembered)
            m_Remembered->OnAfterLoad(kAfterLoadDefault);
        m_Remembered = nullptr;
        m_RememberedID = kInstanceIDNone;
    }

private:
    Object* m_Remembered = nullptr;
    InstanceID m_RememberedID = kInstanceIDNone;
};
} // namespace

// The dirty flags are taken from every state, even when an eligible one is already found or none
// is eligible. They stay in m_DirtyFlags until SampleInternal acts on them.
void Animation::Sample()
{
    bool any = false;
    for (const std::unique_ptr<AnimationState>& state : m_States)
    {
        m_DirtyFlags |= state->TakePendingDirtyFlags();
        any = any || IsEligibleState(*state);
    }
    if (any)
        SampleInternal();
}

// Compares the object registered under a stored ID with the stored pointer and does not follow
// that pointer, which may be dangling. One mismatch discards the whole table, because
// RebuildBindings builds it in one go.
void Animation::ValidateCurveTargets()
{
    for (const CurveTarget& target : m_BoundCurves)
    {
        if (FindObjectInInstanceIDMap(target.targetInstanceID) != target.targetObject)
        {
            m_BoundCurves.clear();
            m_DirtyFlags |= kRebuildBindings;
            return;
        }
    }
}

// Goes over the clips twice. The first pass gathers the keys, BindLegacyCurves turns them into
// targets, and the second gives each state an array with one curve pointer per key, so bound curve
// i and entry i of a state's array mean the same field. The arrays point into the clips' own
// curves, so a clip whose curves change has to cause a rebuild, as AnimationState::OnClipChanged
// requests.
void Animation::RebuildBindings()
{
    CurveKeyLookup lookup;
    CreateCurveKeyLookup(lookup);
    Orvix::GameObject* gameObject = GetGameObjectPtr();
    Transform* root = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    CurveTypeTreeCache* cache = GetCurveTypeTreeCache();
    if (root != nullptr && cache != nullptr)
    {
        for (const std::unique_ptr<AnimationState>& state : m_States)
        {
            if (AnimationClip* clip = state->GetClip())
                ForEachClipCurve(*clip, [&](const CurveBindingKey& key, void*, int) { AddCurveBindingKey(lookup, key); });
        }
        BindLegacyCurves(*cache, lookup, *root, m_BoundCurves, m_AffectedTransforms, m_AffectedTransformMask);
        for (const std::unique_ptr<AnimationState>& state : m_States)
        {
            // Entries start as null, which means that the state does not animate the field. A
            // curve without keys is left null too, so it takes no share of the weight.
            auto curves = std::make_shared<AnimationStateCurves>(lookup.GetKeyCount(), nullptr);
            if (AnimationClip* clip = state->GetClip())
            {
                ForEachClipCurve(*clip, [&](const CurveBindingKey& key, void* curve, int keyCount) {
                    const int index = lookup.Find(key);
                    if (keyCount > 0 && index >= 0)
                        (*curves)[static_cast<std::size_t>(index)] = curve;
                });
            }
            state->SetCurves(std::move(curves), true);
        }
    }
    // Makes UpdateActiveStates compute the masks again, since the curve indices behind them have
    // changed.
    m_ActiveStateCount = 0;
    m_DirtyFlags &= ~kRebuildBindings;
}

// Highest layer first, as ComputeLayerWeights needs in order to hand the rest down. Within a layer
// the name decides, descending, which gives distinct names a repeatable order although std::sort
// is not stable.
void Animation::SortStates()
{
    std::sort(m_States.begin(), m_States.end(),
              [](const std::unique_ptr<AnimationState>& a, const std::unique_ptr<AnimationState>& b) {
                  if (a->GetLayer() != b->GetLayer())
                      return a->GetLayer() > b->GetLayer();
                  return a->GetName().compare(b->GetName()) > 0;
              });
}

// Gathers the eligible states in sorted order and refreshes the stateMask of the bound curves, bit
// k standing for the k-th active state. False means that more than kMaxActiveStates are eligible;
// the stored list and masks then stay as they were. The mask has 32 bits, so kMaxActiveStates must
// not exceed 32.
bool Animation::UpdateActiveStates()
{
    AnimationState* collected[kMaxActiveStates];
    int count = 0;
    for (const std::unique_ptr<AnimationState>& state : m_States)
    {
        if (!IsEligibleState(*state))
            continue;
        if (count == kMaxActiveStates)
            return false;
        collected[count++] = state.get();
    }
    // Weights are not part of the masks, so a fade costs no mask update while the same states play
    // in the same order.
    if (count == m_ActiveStateCount && std::equal(collected, collected + count, m_ActiveStates))
        return true;
    std::copy(collected, collected + count, m_ActiveStates);
    m_ActiveStateCount = count;
    for (std::size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        std::uint32_t mask = 0;
        for (int k = 0; k < count; ++k)
        {
            if (collected[k]->GetCurve(i) != nullptr)
                mask |= 1u << k;
        }
        m_BoundCurves[i].stateMask = mask;
    }
    return true;
}

void Animation::BlendMasked()
{
    float weights[kMaxActiveStates] = {};
    bool contributes[kMaxActiveStates] = {};
    float groupSums[kMaxActiveStates] = {};
    float groupScales[kMaxActiveStates] = {};
    int groupOf[kMaxActiveStates] = {};
    const int count = m_ActiveStateCount;
    auto computeFor = [&](std::uint32_t mask) {
        for (int k = 0; k < count; ++k)
            contributes[k] = (mask & (1u << k)) != 0;
        ComputeLayerWeights(m_ActiveStates, count, contributes, weights, groupSums, groupScales, groupOf);
    };
    // Normalised weights depend on which states have the curve, so they are computed again when
    // the mask differs from the previous curve's. Masks 3, 3, 1 take two computations for three
    // curves.
    std::uint32_t previousMask = m_BoundCurves.empty() ? 0 : m_BoundCurves[0].stateMask;
    computeFor(previousMask);
    CurveBlender blender;
    for (std::size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        const CurveTarget& target = m_BoundCurves[i];
        if (target.stateMask != previousMask)
        {
            previousMask = target.stateMask;
            computeFor(previousMask);
        }
        // No active state has this curve, so the field keeps its value instead of being set to 0.
        if (target.stateMask == 0)
            continue;
        blender.Blend(target, i, m_ActiveStates, count, weights,
                      [&](int k) { return (target.stateMask & (1u << k)) != 0; });
    }
}

// Takes over when the eligible states do not fit into m_ActiveStates, at the cost of testing all
// states and computing the weights anew for each bound curve.
void Animation::BlendGeneral()
{
    const int count = static_cast<int>(m_States.size());
    std::vector<AnimationState*> states(m_States.size());
    for (std::size_t k = 0; k < m_States.size(); ++k)
        states[k] = m_States[k].get();
    WeightScratch scratch(m_States.size());
    CurveBlender blender;
    for (std::size_t i = 0; i < m_BoundCurves.size(); ++i)
    {
        bool any = false;
        for (int k = 0; k < count; ++k)
            scratch.contributes[k] = IsEligibleState(*states[k]) && states[k]->GetCurve(i) != nullptr;
        scratch.Compute(states.data(), count);
        // A state covered by full higher layers ends with weight 0 and is left out, which saves
        // its evaluation. If no state remains, the field is not touched.
        for (int k = 0; k < count; ++k)
            any = any || (scratch.contributes[k] && scratch.weights[k] > AnimationState::kWeightThreshold);
        if (!any)
            continue;
        blender.Blend(m_BoundCurves[i], i, states.data(), count, scratch.weights.data(), [&](int k) {
            return scratch.contributes[k] && scratch.weights[k] > AnimationState::kWeightThreshold;
        });
    }
}

void Animation::NotifyAnimatedTransforms()
{
    const int mask = static_cast<int>(m_AffectedTransformMask) | (m_AnimatePhysics ? kAnimatePhysicsChange : 0);
    // A change handler may destroy transforms of the list: each is checked
    // by its ID before it is told.
    std::vector<InstanceID> ids(m_AffectedTransforms.size());
    // The IDs are read before the first notification, since a destroyed transform could not be
    // asked for its ID later. The list is copied as well, so a handler that changes
    // m_AffectedTransforms does not disturb the loop.
    for (std::size_t i = 0; i < m_AffectedTransforms.size(); ++i)
        ids[i] = m_AffectedTransforms[i]->GetInstanceID();
    const std::vector<Transform*> transforms(m_AffectedTransforms.begin(), m_AffectedTransforms.end());
    for (std::size_t i = 0; i < transforms.size(); ++i)
    {
        if (FindObjectInInstanceIDMap(ids[i]) == transforms[i])
            transforms[i]->NotifyTransformChanged(mask);
    }
}

// The order matters: validation can request a rebuild, a rebuild renews the curve indices, and
// sorting fixes the state order that the mask bits number, so UpdateActiveStates follows all
// three. The transforms are told last, once the blended values are written.
void Animation::SampleInternal()
{
    ValidateCurveTargets();
    if ((m_DirtyFlags & kRebuildBindings) != 0)
        RebuildBindings();
    if ((m_DirtyFlags & kSortStates) != 0)
    {
        SortStates();
        m_DirtyFlags &= ~kSortStates;
        m_ActiveStateCount = 0;
    }
    if (m_BoundCurves.empty())
        return;
    if (UpdateActiveStates())
    {
        if (m_ActiveStateCount != 0)
            BlendMasked();
    }
    else
    {
        BlendGeneral();
    }
    NotifyAnimatedTransforms();
}
