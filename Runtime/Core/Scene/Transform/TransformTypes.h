// The bit words a Transform announces and caches: the change mask handed with
// "OnTransformChanged" and passed down the hierarchy, and the scale
// classification of a local scale, whose bits also make the matrix type of a
// cached world matrix.
#pragma once

enum TransformChangeMask : int
{
    kTransformChangePosition = 0x1,
    kTransformChangeRotation = 0x2,
    // Always announced together with position and rotation by the immediate
    // setters.
    kTransformChangeScale = 0x8,
    kTransformChangePositionRotation = 0x3,
    kTransformChangePositionRotationScale = 0xB,
    kTransformChangeParent = 0x20,
    // Position set by the RectTransform layout; sent as 0x41.
    kTransformChangeLayoutPosition = 0x40,
    kTransformChangeSiblingOrder = 0x80,
    // The change came only from an ancestor.
    kTransformChangeInherited = 0x100,
    // Announced after loading.
    kTransformChangeAfterLoad = 0x4B,
};

enum TransformScaleType : int
{
    // The components agree within 1e-4 and x is within 1e-4 of 1.
    kTransformScaleUnit = 0,
    // Uniform and positive.
    kTransformScaleUniform = 1,
    // Two neighbouring components differ by more than 1e-4.
    kTransformScaleNonUniform = 2,
    // Bit of a mirroring scale (odd count of negative components); a
    // mirrored scale is classified 6 (non-uniform | mirrored).
    kTransformScaleMirrored = 4,
    kTransformScaleNonUniformMirrored = 6,
};
