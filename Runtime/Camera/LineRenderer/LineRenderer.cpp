/*
 * Holds a polyline's points and style, maintains its bounds and builds its ribbon at draw time.
 * Changes to the points or their space only mark the bounds dirty; UpdateTransformInfo later works
 * out both boxes from the points, and Render brings the points into world space and gives them to
 * a StripDraw. Fewer than two points make no line, a rule that loading, resizing and drawing each
 * apply for themselves.
 */
#include "Runtime/Camera/LineRenderer/LineRenderer.h"

#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/Geometry/AABB.h"
#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include <cstring>

namespace
{
// Type-tree flag of the points, the parameters and the parameters' members.
constexpr TransferMetaFlags kLineFieldFlags = 0x800;
// After-load mode bit 0 keeps the registration (and the bounds) as they are.
constexpr int kLineAfterLoadKeepRegistration = 1;

// Turns corners into centre and half size: the points (0, 0, 0) and (0, 0, 1) give centre (0, 0,
// 0.5) and half size (0, 0, 0.5).
AABB LineBoxToAABB(const MinMaxBox& box)
{
    return AABB((box.m_Max + box.m_Min) * 0.5f, (box.m_Max - box.m_Min) * 0.5f);
}
} // namespace

// The stored part of the parameters: widths, then the two packed colours.
template <> struct SerializeTraits<LineParameters> : MathSerializeTraits<LineParameters>
{
    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction> static void Transfer(LineParameters& data, TransferFunction& t)
    {
        // The names and the order of these calls describe the stored data, so renaming or moving
        // one changes the format.
        t.Transfer(data.startWidth, "startWidth", kLineFieldFlags);
        t.Transfer(data.endWidth, "endWidth", kLineFieldFlags);
        t.Transfer(data.m_StartColor, "m_StartColor", kLineFieldFlags);
        t.Transfer(data.m_EndColor, "m_EndColor", kLineFieldFlags);
    }
};

LineRenderer::LineRenderer(MemoryLabel label, ObjectCreationMode mode)
    : Renderer(kRendererLine, label, mode), m_Positions(kMemRenderer)
{
    // There are no points yet. Reset, OnAfterLoad and SetVertexCount show the line once it has
    // two.
    SetVisible(false);
}

LineRenderer::~LineRenderer() = default;

void LineRenderer::Reset()
{
    Renderer::Reset();
    m_UseWorldSpace = true;
    m_Positions.clear();
    m_Positions.push_back(Vector3f(0.0f, 0.0f, 0.0f));
    m_Positions.push_back(Vector3f(0.0f, 0.0f, 1.0f));
    m_Parameters.m_StartColor = ColorRGBA32::FromWord(0xFFFFFFFFu);
    m_Parameters.m_EndColor = ColorRGBA32::FromWord(0xFFFFFFFFu);
    SetVisible(true);
}

void LineRenderer::OnAfterLoad(int mode)
{
    Renderer::OnAfterLoad(mode);
    // Loading fills m_Positions without passing through SetVertexCount, so visibility has to be
    // worked out again here.
    SetVisible(m_Positions.size() >= 2);
    if ((mode & kLineAfterLoadKeepRegistration) == 0)
        MarkBoundsDirty();
}

void LineRenderer::UpdateTransformInfo()
{
    const Transform* transform = GetRenderingTransform();
    // The matrix is refreshed before the boxes because the local-space branch below carries the
    // bounds through it.
    if (m_TransformDirty != 0)
    {
        if (transform != nullptr)
        {
            m_TransformInfo.transformType = transform->GetLocalToWorldMatrixAndType(m_TransformInfo.worldMatrix);
        }
        else
        {
            m_TransformInfo.worldMatrix.SetIdentity();
            m_TransformInfo.transformType = 0;
        }
    }
    // This method reads both dirty flags but clears neither.
    if (m_BoundsDirty == 0)
        return;
    MinMaxBox box;
    for (const Vector3f& position : m_Positions)
        box.Encapsulate(position);
    // No points: a zero box rather than one from infinities.
    const AABB bounds = m_Positions.empty() ? kZeroAABB : LineBoxToAABB(box);
    // The box is exact in the space the points are given in. The other one is derived from it and
    // may be larger than the points need, since a rotated box has to grow to stay aligned with the
    // axes.
    if (m_UseWorldSpace)
    {
        Matrix4x4f worldToLocal;
        if (transform != nullptr)
            worldToLocal = transform->GetWorldToLocalMatrix();
        else
            worldToLocal.SetIdentity();
        m_TransformInfo.worldAABB = bounds;
        m_TransformInfo.localAABB = TransformAABB(bounds, worldToLocal);
    }
    else
    {
        m_TransformInfo.localAABB = bounds;
        m_TransformInfo.worldAABB = TransformAABB(bounds, m_TransformInfo.worldMatrix);
    }
}

void LineRenderer::UpdateSceneRegistration()
{
    Renderer::UpdateSceneRegistration();
    if (m_BoundsDirty != 0)
        MarkBoundsDirty();
}

void LineRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = int(m_Positions.size());
    if (count < 2)
        return;
    StripPointBuffer points(count);
    const Transform* transform = GetTransformPtr();
    // The strip is built from world positions. Local points without a Transform are taken as they
    // stand, in line with the identity matrix UpdateTransformInfo falls back to.
    if (m_UseWorldSpace || transform == nullptr)
    {
        std::memcpy(points.data(), m_Positions.data(), std::size_t(count) * sizeof(Vector3f));
    }
    else
    {
        for (int i = 0; i < count; ++i)
            points.data()[i] = transform->TransformPoint(m_Positions[std::size_t(i)]);
    }
    // The builder's box is not used: the bounds come from UpdateTransformInfo.
    MinMaxBox scratch;
    StripDraw draw;
    if (!draw.Build(m_Parameters, points.data(), count, scratch))
        return;
    draw.Draw(*this, channels);
}

void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ReportLogMessage("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!", 0, __FILE__,
                         __LINE__, kLogModeError, GetInstanceID());
        count = 0;
    }
    SetInUpdateList(true);
    // Shrinking drops points from the end; growing keeps the existing ones and appends zeros,
    // which count towards the bounds until SetPosition moves them.
    m_Positions.resize(std::size_t(count), Vector3f(0.0f, 0.0f, 0.0f));
    SetVisible(count >= 2);
    MarkBoundsDirty();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    SetInUpdateList(true);
    if (index >= 0 && std::size_t(index) < m_Positions.size())
        m_Positions[std::size_t(index)] = position;
    else
        ReportLogMessage("LineRenderer.SetPosition index out of bounds!", 0, __FILE__, __LINE__, kLogModeError,
                         GetInstanceID());
    // Also reached after a rejected index, when the boxes are merely worked out again from
    // unchanged points.
    MarkBoundsDirty();
}

void LineRenderer::SetUseWorldSpace(bool worldSpace)
{
    // The stored points are not converted. The same numbers are read in the other space from now
    // on, so the line moves unless the Transform is the identity.
    m_UseWorldSpace = worldSpace;
    MarkBoundsDirty();
}

void LineRenderer::SetWidth(float startWidth, float endWidth)
{
    // Nothing is marked dirty because the boxes cover the points alone and Render reads the width
    // afresh at each draw. The same holds for the colours.
    m_Parameters.startWidth = startWidth;
    m_Parameters.endWidth = endWidth;
}

void LineRenderer::SetColors(const ColorRGBA32& startColor, const ColorRGBA32& endColor)
{
    m_Parameters.m_StartColor = startColor;
    m_Parameters.m_EndColor = endColor;
}

template <class TransferFunction> void LineRenderer::TransferFields(TransferFunction& transfer)
{
    // One template serves the different transfer kinds, so reading and writing follow the same
    // names and order.
    transfer.Transfer(m_Positions, "m_Positions", kLineFieldFlags);
    transfer.Transfer(m_Parameters, "m_Parameters", kLineFieldFlags);
    // The last field: no alignment follows it.
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(LineRenderer, Renderer)
