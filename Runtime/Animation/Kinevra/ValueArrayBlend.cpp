/*
 * Mixes and layers animated values slot by slot, in place, through small templated loops that
 * differ only in the step handed to them. A weighted mix calls ValueArrayAccumulate for each input
 * and then ValueArrayFinishAccumulate once; the partial sums, their weights and the accumulator's
 * flags carry the state between those calls. Layering keeps its state in the output and its
 * notWritten flags instead, so the order of layers matters. The subtracting and difference-adding
 * functions keep nothing beyond the values they change. Slot counts are checked first in each
 * entry point, because one structure's counts index the arrays of the others.
 */
#include "Runtime/Animation/Kinevra/ValueArrayBlend.h"

#include "Runtime/Animation/Kinevra/Internal/QuaternionMath.h"
#include "Runtime/Animation/Kinevra/ValueArray.h"
#include "Runtime/Base/Diagnostics/Check.h"

#include <cstdint>
#include <type_traits>

namespace
{
// Whether structure a has at least the values of b in each blendable slot:
// the loops below run over b's counts and index a with them.
template <class A, class B> bool CoversBlendSlots(const A& a, const B& b)
{
    // Larger counts pass, so only b, the structure whose counts drive the loops, must be the
    // smallest: 5 floats against 3 is accepted, 2 against 3 is not. The bool slot is left out
    // because masks and weights sized from a constant have none; comparing it would fail them
    // whenever the values include a bool.
    return a.m_IntCount >= b.m_IntCount && a.m_FloatCount >= b.m_FloatCount &&
           a.m_PositionCount >= b.m_PositionCount && a.m_QuaternionCount >= b.m_QuaternionCount &&
           a.m_ScaleCount >= b.m_ScaleCount;
}

// Adds weight × prepare(input, sum) into each present value's sum, starting
// the sum and its weight at zero on the value's first input.
template <class Element, class Prepare>
void AccumulateSum(std::uint32_t count, Element* sum, float* weightSum, bool* touched,
                   const Element* input, const bool* present, float weight, Prepare prepare)
{
    // With 4 at weight 0.5 and then 8 at weight 0.25, the sum goes to 2 and then 4, and the weight
    // sum to 0.5 and then 0.75. Nothing is divided here; the missing 0.25 is left to CompleteSum.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (!present[i])
            continue;
        // The flag, not the contents of the buffers, tells whether this is the first input. The
        // caller must begin each mix with the flags clear, or the previous sum goes on growing.
        if (!touched[i])
        {
            weightSum[i] = 0.0f;
            sum[i] = Element{};
            touched[i] = true;
        }
        weightSum[i] += weight;
        // prepare gets the sum as it stood before this input; for a first input that is the zero
        // element set above.
        sum[i] = sum[i] + weight * prepare(input[i], sum[i]);
    }
}

// Floats, positions and scales are summed as they are, lane by lane.
template <class Element> const Element& AsIs(const Element& input, const Element&)
{
    // The second parameter goes unused; it gives this the same call shape as QuaternionAlign,
    // which does need the sum.
    return input;
}

// The input of greatest weight wins; its weight is kept in place of a sum,
// starting below every weight.
void AccumulateInts(std::uint32_t count, std::int32_t* value, float* greatestWeight, bool* touched,
                    const std::int32_t* input, const bool* present, float weight)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (!present[i])
            continue;
        if (!touched[i])
        {
            // Starting at -1 lets a first input of weight 0 still win, so its value replaces the 0
            // written below.
            greatestWeight[i] = -1.0f;
            value[i] = 0;
            touched[i] = true;
        }
        // Strictly less: with weights 0.4, 0.4 and 0.6 the first input is taken, the second passed
        // over, and the third replaces the first.
        if (greatestWeight[i] < weight)
        {
            greatestWeight[i] = weight;
            value[i] = input[i];
        }
    }
}

// Gives each accumulated value whose weight sum is below 1 the missing
// weight of its default, prepared against the sum.
template <class Element, class Prepare>
void CompleteSum(std::uint32_t count, Element* sum, const float* weightSum, const bool* touched,
                 const Element* defaults, Prepare prepare)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // Values without an input are passed over, since their sum and weight were not started in
        // this mix. A sum of 4 at weight 0.75 with default 10 becomes 4 + 0.25 × 10 = 6.5; at a
        // weight sum of 1 or more nothing is added.
        if (touched[i] && weightSum[i] < 1.0f)
            sum[i] = sum[i] + (1.0f - weightSum[i]) * prepare(defaults[i], sum[i]);
    }
}

// Layer blend of floats, positions and scales onto base.
template <class Element>
Element LayerLinear(const Element& base, const Element& input, bool additive, float weight)
{
    // Tested before the weight, because an additive layer at weight 1 must give base + input, not
    // input alone. Base 2, input 6 and weight 0.25 give 3.5 here, while the interpolation below
    // gives 3.
    if (additive)
        return weight * input + base;
    // The early return hands back input without rounding from the arithmetic below and keeps
    // weights above 1 from overshooting it.
    if (weight >= 1.0f)
        return input;
    if constexpr (std::is_same_v<Element, float>)
        return input * weight + (1.0f - weight) * base;
    else
        return base + weight * (input - base);
}

// The additive case applies the scaled input on the right of base, which matches the
// conj(reference) ⊗ value differences ValueArraySubtract makes: laid on the reference at full
// weight, they give the value back. The other case interpolates component by component, which
// shortens the quaternion, hence the normalising. Input is aligned with base first because q and
// -q are the same rotation, and blending opposite signs would take the longer way round.
float4 LayerQuaternion(const float4& base, const float4& input, bool additive, float weight)
{
    if (additive)
        return QuaternionNormalize(QuaternionMultiply(base, QuaternionWeight(input, weight)));
    if (weight >= 1.0f)
        return input;
    return QuaternionNormalize(base + weight * (QuaternionAlign(input, base) - base));
}

// The unnamed bool is the additive flag: ints ignore it and are replaced, never added. At exactly
// 0.5 the base stays.
std::int32_t LayerInt(std::int32_t base, std::int32_t input, bool, float weight)
{
    return weight > 0.5f ? input : base;
}

// Lays the present inputs of one slot over output, each on its default
// while not yet written, and marks them written.
template <class Element, class Layer>
void LayerSlot(std::uint32_t count, const Element* defaults, const Element* input,
               const bool* present, Element* output, bool* notWritten, bool additive, float weight,
               Layer layer)
{
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (!present[i])
            continue;
        // Must be read before the flag is cleared below. Until the first write the output's own
        // content does not count, so the default stands in for it.
        const Element& base = notWritten[i] ? defaults[i] : output[i];
        output[i] = layer(base, input[i], additive, weight);
        // Cleared even at weight 0: the output then holds the base that was chosen, and later
        // layers build on that instead of the default.
        notWritten[i] = false;
    }
}

// Runs apply(value, i) for each value whose flag is set.
template <class Element, class Apply>
void ForEachFlagged(std::uint32_t count, Element* values, const bool* flags, Apply apply)
{
    // The index goes along with the value so that apply can read the matching element of other
    // arrays.
    for (std::uint32_t i = 0; i < count; ++i)
    {
        if (flags[i])
            apply(values[i], i);
    }
}
} // namespace

// The slots are independent, each with its own flags and weights, so an input that has only some
// of the values changes just those and leaves the weight sums of the rest alone.
void ValueArrayAccumulate(ValueArray& accumulator, ValueArrayWeight& weights,
                          ValueArrayMask& accumulatorMask, const ValueArray& input,
                          const ValueArrayMask& inputMask, float weight)
{
    ORVIX_PRECONDITION(
        CoversBlendSlots(weights, accumulator) && CoversBlendSlots(accumulatorMask, accumulator) &&
            CoversBlendSlots(input, accumulator) && CoversBlendSlots(inputMask, accumulator),
        , "value arrays of different constants accumulated");
    AccumulateSum(accumulator.m_PositionCount, accumulator.m_PositionValues.Get(),
                  weights.m_PositionValues.Get(), accumulatorMask.m_PositionValues.Get(),
                  input.m_PositionValues.Get(), inputMask.m_PositionValues.Get(), weight,
                  &AsIs<float4>);
    // Each quaternion aligned with the sum it joins: the shorter arc.
    AccumulateSum(accumulator.m_QuaternionCount, accumulator.m_QuaternionValues.Get(),
                  weights.m_QuaternionValues.Get(), accumulatorMask.m_QuaternionValues.Get(),
                  input.m_QuaternionValues.Get(), inputMask.m_QuaternionValues.Get(), weight,
                  &QuaternionAlign);
    // The fourth lane, 1 in a scale, is weighted like the others; it comes back to 1 when the
    // weights, with any share of the default, add up to 1.
    AccumulateSum(accumulator.m_ScaleCount, accumulator.m_ScaleValues.Get(),
                  weights.m_ScaleValues.Get(), accumulatorMask.m_ScaleValues.Get(),
                  input.m_ScaleValues.Get(), inputMask.m_ScaleValues.Get(), weight, &AsIs<float4>);
    AccumulateSum(accumulator.m_FloatCount, accumulator.m_FloatValues.Get(),
                  weights.m_FloatValues.Get(), accumulatorMask.m_FloatValues.Get(),
                  input.m_FloatValues.Get(), inputMask.m_FloatValues.Get(), weight, &AsIs<float>);
    // For ints the weight slot holds the greatest weight so far, not a sum, so it cannot tell how
    // much weight is missing.
    AccumulateInts(accumulator.m_IntCount, accumulator.m_IntValues.Get(), weights.m_IntValues.Get(),
                   accumulatorMask.m_IntValues.Get(), input.m_IntValues.Get(),
                   inputMask.m_IntValues.Get(), weight);
}

// Call it once, after the last input. The weight sums are read but not raised, so a second call
// with defaults would add the missing share again.
void ValueArrayFinishAccumulate(ValueArray& accumulator, const ValueArrayMask& accumulatorMask,
                                const ValueArrayWeight& weights, const ValueArray* defaults)
{
    ORVIX_PRECONDITION(CoversBlendSlots(weights, accumulator) &&
                           CoversBlendSlots(accumulatorMask, accumulator) &&
                           (defaults == nullptr || CoversBlendSlots(*defaults, accumulator)),
                       , "value arrays of different constants accumulated");
    float4* quaternions = accumulator.m_QuaternionValues.Get();
    const bool* quaternionTouched = accumulatorMask.m_QuaternionValues.Get();
    // Without defaults, a value below full weight keeps its partial sum. For quaternions the
    // normalising at the end still restores unit length.
    if (defaults != nullptr)
    {
        CompleteSum(accumulator.m_PositionCount, accumulator.m_PositionValues.Get(),
                    weights.m_PositionValues.Get(), accumulatorMask.m_PositionValues.Get(),
                    defaults->m_PositionValues.Get(), &AsIs<float4>);
        CompleteSum(accumulator.m_QuaternionCount, quaternions, weights.m_QuaternionValues.Get(),
                    quaternionTouched, defaults->m_QuaternionValues.Get(), &QuaternionAlign);
        CompleteSum(accumulator.m_ScaleCount, accumulator.m_ScaleValues.Get(),
                    weights.m_ScaleValues.Get(), accumulatorMask.m_ScaleValues.Get(),
                    defaults->m_ScaleValues.Get(), &AsIs<float4>);
        CompleteSum(accumulator.m_FloatCount, accumulator.m_FloatValues.Get(),
                    weights.m_FloatValues.Get(), accumulatorMask.m_FloatValues.Get(),
                    defaults->m_FloatValues.Get(), &AsIs<float>);
    }
    // Has to follow the completion, since adding a default changes the length. Quaternions that
    // had no input are skipped because no sum was started for them.
    ForEachFlagged(accumulator.m_QuaternionCount, quaternions, quaternionTouched,
                   [](float4& q, std::uint32_t) { q = QuaternionNormalize(q); });
}

// The input's counts drive the loops, so output values beyond them stay as they are. Each call
// builds on the one before: a float with default 1, laid over with 5 at weight 1 and then 9 at
// weight 0.5, goes to 5 and then 7.
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& input,
                          const ValueArrayMask& inputMask, bool additive, ValueArray& output,
                          ValueArrayMask& notWritten, float weight)
{
    ORVIX_PRECONDITION(CoversBlendSlots(defaults, input) && CoversBlendSlots(inputMask, input) &&
                           CoversBlendSlots(output, input) && CoversBlendSlots(notWritten, input),
                       , "value arrays of different constants layered");
    LayerSlot(input.m_PositionCount, defaults.m_PositionValues.Get(), input.m_PositionValues.Get(),
              inputMask.m_PositionValues.Get(), output.m_PositionValues.Get(),
              notWritten.m_PositionValues.Get(), additive, weight, &LayerLinear<float4>);
    LayerSlot(input.m_QuaternionCount, defaults.m_QuaternionValues.Get(),
              input.m_QuaternionValues.Get(), inputMask.m_QuaternionValues.Get(),
              output.m_QuaternionValues.Get(), notWritten.m_QuaternionValues.Get(), additive,
              weight, &LayerQuaternion);
    LayerSlot(input.m_ScaleCount, defaults.m_ScaleValues.Get(), input.m_ScaleValues.Get(),
              inputMask.m_ScaleValues.Get(), output.m_ScaleValues.Get(),
              notWritten.m_ScaleValues.Get(), additive, weight, &LayerLinear<float4>);
    LayerSlot(input.m_FloatCount, defaults.m_FloatValues.Get(), input.m_FloatValues.Get(),
              inputMask.m_FloatValues.Get(), output.m_FloatValues.Get(),
              notWritten.m_FloatValues.Get(), additive, weight, &LayerLinear<float>);
    LayerSlot(input.m_IntCount, defaults.m_IntValues.Get(), input.m_IntValues.Get(),
              inputMask.m_IntValues.Get(), output.m_IntValues.Get(), notWritten.m_IntValues.Get(),
              additive, weight, &LayerInt);
}

// The differences suit an additive ValueArrayLayerBlend: reference 3 and value 5 leave 2, which at
// weight 0.5 on a base of 10 gives 11.
void ValueArraySubtract(const ValueArray& reference, ValueArray& values, const ValueArrayMask& mask)
{
    ORVIX_PRECONDITION(CoversBlendSlots(reference, values) && CoversBlendSlots(mask, values), ,
                       "value arrays of different constants subtracted");
    // The outer lambda binds the reference array, the inner one has the form ForEachFlagged calls;
    // auto lets the pair serve both float and float4.
    const auto subtract = [](const auto* from)
    { return [from](auto& value, std::uint32_t i) { value = value - from[i]; }; };
    ForEachFlagged(values.m_PositionCount, values.m_PositionValues.Get(),
                   mask.m_PositionValues.Get(), subtract(reference.m_PositionValues.Get()));
    const float4* referenceQuaternions = reference.m_QuaternionValues.Get();
    ForEachFlagged(values.m_QuaternionCount, values.m_QuaternionValues.Get(),
                   mask.m_QuaternionValues.Get(),
                   [&](float4& q, std::uint32_t i) {
                       q = QuaternionNormalize(
                           QuaternionMultiply(QuaternionConjugate(referenceQuaternions[i]), q));
                   });
    // The fourth lane becomes 1 - 1 = 0, so laying the difference additively leaves the base's
    // fourth lane unchanged.
    ForEachFlagged(values.m_ScaleCount, values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(),
                   subtract(reference.m_ScaleValues.Get()));
    ForEachFlagged(values.m_FloatCount, values.m_FloatValues.Get(), mask.m_FloatValues.Get(),
                   subtract(reference.m_FloatValues.Get()));
}

// Value 5 with a = 8, b = 4 and x = 0.25 becomes 6; with x = 1.5 it becomes 11.
void ValueArrayAddScaledDifference(const ValueArray& a, const ValueArray& b, ValueArray& values,
                                   const ValueArrayMask& mask, float x)
{
    ORVIX_PRECONDITION(CoversBlendSlots(a, values) && CoversBlendSlots(b, values) &&
                           CoversBlendSlots(mask, values),
                       , "value arrays of different constants loop-blended");
    const auto addScaled = [x](const auto* to, const auto* from) {
        return [x, to, from](auto& value, std::uint32_t i)
        { value = value + x * (to[i] - from[i]); };
    };
    ForEachFlagged(values.m_PositionCount, values.m_PositionValues.Get(),
                   mask.m_PositionValues.Get(),
                   addScaled(a.m_PositionValues.Get(), b.m_PositionValues.Get()));
    const float4* aQuaternions = a.m_QuaternionValues.Get();
    const float4* bQuaternions = b.m_QuaternionValues.Get();
    ForEachFlagged(
        values.m_QuaternionCount, values.m_QuaternionValues.Get(), mask.m_QuaternionValues.Get(),
        [&](float4& q, std::uint32_t i)
        {
            // The rotation that leads from b to a. The order of the factors matters: like an
            // additive layer, it is then applied on the right of the value.
            const float4 difference =
                QuaternionMultiply(QuaternionConjugate(bQuaternions[i]), aQuaternions[i]);
            q = QuaternionNormalize(QuaternionMultiply(q, QuaternionWeight(difference, x)));
        });
    ForEachFlagged(values.m_ScaleCount, values.m_ScaleValues.Get(), mask.m_ScaleValues.Get(),
                   addScaled(a.m_ScaleValues.Get(), b.m_ScaleValues.Get()));
    ForEachFlagged(values.m_FloatCount, values.m_FloatValues.Get(), mask.m_FloatValues.Get(),
                   addScaled(a.m_FloatValues.Get(), b.m_FloatValues.Get()));
}
