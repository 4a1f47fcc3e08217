// TrailRenderer (class 96, renderer type 6): a ribbon behind a moving
// GameObject. Once per frame (its scene-registration step, which it keeps
// re-queueing) it drops points older than its lifetime and records the
// object's position when it moved far enough; it draws the points, newest
// first, through the shared strip builder with a five-colour table, and may
// destroy its GameObject once it has faded out. Main thread.
#pragma once

#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Camera/LineRenderer/LineStrip.h"
#include "Runtime/Camera/Renderer/Renderer.h"

#include <list>

class TrailRenderer : public Renderer
{
public:
    static constexpr int kClassID = 96;

    TrailRenderer(MemoryLabel label, ObjectCreationMode mode);
    ~TrailRenderer() override;

    // Lifetime 5, distance 0.1, colours 0-3 opaque white and colour 4 white
    // with alpha 0, the trail emptied; the first update records the object.
    void Reset() override;
    int GetClassID() const override { return kClassID; }
    // A read clears the armed flag unless the trail autodestructs; the points
    // are not stored, so a loaded trail starts empty.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // The world box as world bounds; local bounds are it carried into the
    // Transform's position and rotation (scale not applied).
    void UpdateTransformInfo() override;
    // The base step, then ageing and adding points; joins the update list
    // again, so it runs every frame.
    void UpdateSceneRegistration() override;
    // Draws the points with the object's current position as the first; the
    // drawn box replaces the world box when it differs.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // "OnTransformChanged": the Renderer's handling, then the moved flag.
    void OnTransformChanged();

    float GetTime() const { return m_Time; }
    void SetTime(float seconds) { m_Time = seconds; }
    float GetStartWidth() const { return m_StartWidth; }
    void SetStartWidth(float width) { m_StartWidth = width; }
    float GetEndWidth() const { return m_EndWidth; }
    void SetEndWidth(float width) { m_EndWidth = width; }
    float GetMinVertexDistance() const { return m_MinVertexDistance; }
    void SetMinVertexDistance(float distance) { m_MinVertexDistance = distance; }
    bool GetAutodestruct() const { return m_Autodestruct; }
    void SetAutodestruct(bool autodestruct) { m_Autodestruct = autodestruct; }
    const ColorRGBA32& GetColor(int index) const { return m_Colors[index]; }
    void SetColor(int index, const ColorRGBA32& color) { m_Colors[index] = color; }

    // Newest first.
    const std::list<Vector3f>& GetPoints() const { return m_Points; }
    const std::list<float>& GetPointTimes() const { return m_PointTimes; }
    bool HasMoved() const { return m_Moved; }
    bool IsArmed() const { return m_Armed; }
    const MinMaxBox& GetWorldBox() const { return m_WorldBox; }

private:
    bool m_Moved = false;
    // The trail has had two or more points: it may autodestruct.
    bool m_Armed = false;
    std::list<Vector3f> m_Points;
    std::list<float> m_PointTimes;
    MinMaxBox m_WorldBox{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    ColorRGBA32 m_Colors[kStripColorTableSize];
    // The working part of the strip parameters; the widths come from below.
    LineParameters m_Parameters;
    float m_StartWidth = 1.0f;
    float m_EndWidth = 1.0f;
    float m_Time = 0.0f;
    float m_MinVertexDistance = 0.0f;
    bool m_Autodestruct = false;
};
