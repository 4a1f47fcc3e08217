// LineRenderer (class 120, renderer type 7): a polyline drawn as a ribbon
// that faces the drawing camera, its width and colour going linearly from the
// first point to the last. The points are world positions or local to the
// GameObject's Transform. The strip is rebuilt for every camera and material
// slot through the shared strip builder (LineStrip.h). Main thread.
#pragma once

#include "Runtime/Camera/LineRenderer/LineStrip.h"
#include "Runtime/Camera/Renderer/Renderer.h"

class LineRenderer : public Renderer
{
public:
    static constexpr int kClassID = 120;

    LineRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~LineRenderer() override;

    // World space, the points (0, 0, 0) and (0, 0, 1), both colours opaque
    // white; has geometry.
    void Reset() override;
    // Has geometry with two or more points; bounds marked dirty unless the
    // mode keeps the registration.
    void OnAfterLoad(int mode) override;
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The box of the points (the width is not added), in world or local space
    // as the points are, and carried into the other space.
    void UpdateTransformInfo() override;
    // The base step, then the bounds marked again while still dirty, so a
    // node the base step just made is queued for a bounds refresh.
    void UpdateSceneRegistration() override;
    // Draws the strip for the current camera; every slot draws the same.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // A negative count is reported and taken as 0. New points are (0, 0, 0).
    void SetVertexCount(int count);
    // An index outside the points is reported and changes nothing.
    void SetPosition(int index, const Vector3f& position);
    int GetVertexCount() const { return int(m_Positions.size()); }
    const Vector3f& GetPosition(int index) const { return m_Positions[std::size_t(index)]; }

    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool worldSpace);
    void SetWidth(float startWidth, float endWidth);
    void SetColors(const ColorRGBA32& startColor, const ColorRGBA32& endColor);
    const LineParameters& GetParameters() const { return m_Parameters; }

private:
    bool m_UseWorldSpace = false;
    LineParameters m_Parameters;
    dynamic_array<Vector3f> m_Positions;
};
