// The arithmetic of mixing nodes on value arrays: the mixer's weighted sum
// (ValueArrayAccumulate per input, then ValueArrayFinishAccumulate), the
// layer mixer's replacing or additive layering (ValueArrayLayerBlend), and
// the clip node's differences from a reference and loop-blend shifts
// (ValueArraySubtract, ValueArrayAddScaledDifference).
//
// Position, quaternion, scale, float and int values are combined; bools are
// never read or written. Positions and scales are combined lane by lane (the
// fourth lane too), quaternions are aligned with the value they meet by the
// sign of their dot product and renormalised, ints are never interpolated:
// one input's value is taken whole. All structures passed to one call are
// built from the same constant (a smaller one is reported and nothing is
// done). Nothing is allocated; no lock.
#pragma once

struct ValueArray;
struct ValueArrayMask;
struct ValueArrayWeight;

// Adds input, where inputMask is set, into the running sum. A value's first
// input starts its sum at zero (its weight sum at 0, -1 for ints) and sets
// accumulatorMask. Floats, positions and scales add weight × input,
// quaternions weight × input aligned with the sum; an int takes the input's
// value when weight exceeds the largest weight it has seen, so on equal
// weights the earlier input keeps it.
void ValueArrayAccumulate(ValueArray& accumulator, ValueArrayWeight& weights,
                          ValueArrayMask& accumulatorMask, const ValueArray& input,
                          const ValueArrayMask& inputMask, float weight);
// Completes the sum: with defaults, a value whose weight sum is below 1 gets
// the missing weight of its default (ints are not completed); then every
// accumulated quaternion is normalised.
void ValueArrayFinishAccumulate(ValueArray& accumulator, const ValueArrayMask& accumulatorMask,
                                const ValueArrayWeight& weights, const ValueArray* defaults);
// Lays input, where inputMask is set, over output: on the default value where
// notWritten is set, else on the output's value, which it clears. Additive:
// base + weight × input (quaternions base ⊗ input scaled towards the
// identity). Otherwise weight below 1 interpolates from base towards input
// and 1 or more copies input exactly. Ints take the input above weight 0.5.
void ValueArrayLayerBlend(const ValueArray& defaults, const ValueArray& input,
                          const ValueArrayMask& inputMask, bool additive, ValueArray& output,
                          ValueArrayMask& notWritten, float weight);
// values - reference where mask is set (quaternions conj(reference) ⊗ value,
// normalised); ints are left alone.
void ValueArraySubtract(const ValueArray& reference, ValueArray& values,
                        const ValueArrayMask& mask);
// values + x (a - b) where mask is set (quaternions value ⊗ (conj(b) ⊗ a)
// scaled towards the identity by x, normalised); ints are left alone. x is
// not clamped: a normalised clip time may lie outside 0..1.
void ValueArrayAddScaledDifference(const ValueArray& a, const ValueArray& b, ValueArray& values,
                                   const ValueArrayMask& mask, float x);
