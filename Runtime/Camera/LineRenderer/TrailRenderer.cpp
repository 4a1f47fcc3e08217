/*
 * Keeps a timed list of the positions an object has passed and draws them as a ribbon. The
 * per-frame step drops expired points, adds a new one if the object moved far enough, and queues
 * itself again. Rendering copies the list into a flat buffer, builds the strip and refines the
 * world box, which the transform info then reports as bounds. Positions and times live in two
 * lists that must grow and shrink together, newest at the front.
 */
#include "Runtime/Camera/LineRenderer/TrailRenderer.h"

#include "Runtime/Base/Math/Geometry/BoxTransforms.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"
#include "Runtime/Services/Time/DestroyObjectDelayed.h"
#include "Runtime/Services/Time/TimeManager.h"

#include <algorithm>
#include <cstring>

namespace
{
// Type-tree flag of the lifetime, the widths and the colours.
constexpr TransferMetaFlags kTrailFieldFlags = 0x800;
// The delay value that asks for destruction at the next delayed-call run.
constexpr float kTrailDestroyDelay = -100.0f;

const ColorRGBA32 kTrailOpaqueWhite(255, 255, 255, 255);
const ColorRGBA32 kTrailFadedWhite(255, 255, 255, 0);

void SetDefaultTrailColors(ColorRGBA32 (&colors)[kStripColorTableSize])
{
    for (int i = 0; i < kStripColorTableSize - 1; ++i)
        colors[i] = kTrailOpaqueWhite;
    colors[kStripColorTableSize - 1] = kTrailFadedWhite;
}

// Pads equally on all three axes, because the ribbon turns towards the camera and its width can
// point in any direction.
void GrowTrailBox(MinMaxBox& box, const Vector3f& centre, float halfWidth)
{
    const Vector3f pad(halfWidth, halfWidth, halfWidth);
    box.Encapsulate(centre - pad);
    box.Encapsulate(centre + pad);
}

// Compares bits rather than values: 0 and -0 count as different, while a NaN with the same bits
// counts as equal and so does not mark the bounds dirty on every draw.
bool SameTrailBoxBits(const MinMaxBox& a, const MinMaxBox& b)
{
    return std::memcmp(&a, &b, sizeof(MinMaxBox)) == 0;
}
} // namespace

// The colour table as stored: five packed colours "m_Color[0]".."m_Color[4]".
struct TrailColorTable
{
    // Points at the renderer's own array, so a read writes straight into it.
    ColorRGBA32* colors;
};

template <> struct SerializeTraits<TrailColorTable> : MathSerializeTraits<TrailColorTable>
{
    static const char* GetTypeString() { return "Gradient"; }
    template <class TransferFunction> static void Transfer(TrailColorTable& data, TransferFunction& t)
    {
        static const char* const kNames[kStripColorTableSize] = {"m_Color[0]", "m_Color[1]", "m_Color[2]",
                                                                 "m_Color[3]", "m_Color[4]"};
        for (int i = 0; i < kStripColorTableSize; ++i)
            t.Transfer(data.colors[i], kNames[i]);
    }
};

TrailRenderer::TrailRenderer(MemoryLabel label, ObjectCreationMode mode) : Renderer(kRendererTrail, label, mode)
{
    SetDefaultTrailColors(m_Colors);
    // The table lives in this object, so the pointer stays valid as long as the parameters do.
    m_Parameters.colorTable = m_Colors;
}

TrailRenderer::~TrailRenderer() = default;

void TrailRenderer::Reset()
{
    Renderer::Reset();
    m_Moved = true;
    m_Points.clear();
    m_PointTimes.clear();
    SetDefaultTrailColors(m_Colors);
    m_Time = 5.0f;
    m_MinVertexDistance = 0.1f;
}

void TrailRenderer::OnTransformChanged()
{
    Renderer::OnTransformChanged();
    m_Moved = true;
}

void TrailRenderer::UpdateTransformInfo()
{
    // The object's own Transform, never a batch root: the points are world
    // positions of the object.
    if (const Transform* transform = GetTransformPtr())
    {
        m_TransformInfo.transformType = transform->GetLocalToWorldMatrixAndType(m_TransformInfo.worldMatrix);
        // Turns corners into centre and half size: a span from -1 to 3 on one axis becomes centre
        // 1, extent 2.
        const AABB world((m_WorldBox.m_Max + m_WorldBox.m_Min) * 0.5f, (m_WorldBox.m_Max - m_WorldBox.m_Min) * 0.5f);
        Vector3f position;
        Quaternionf rotation;
        transform->GetPositionAndRotation(position, rotation);
        m_TransformInfo.worldAABB = world;
        m_TransformInfo.localAABB = InverseTransformAABB(world, position, rotation);
        return;
    }
    // Without a Transform there is no local space to convert to, so the local bounds equal the
    // world ones under an identity matrix.
    m_TransformInfo.worldMatrix.SetIdentity();
    m_TransformInfo.transformType = 0;
    m_TransformInfo.worldAABB =
        AABB((m_WorldBox.m_Max + m_WorldBox.m_Min) * 0.5f, (m_WorldBox.m_Max - m_WorldBox.m_Min) * 0.5f);
    m_TransformInfo.localAABB = m_TransformInfo.worldAABB;
}

void TrailRenderer::UpdateSceneRegistration()
{
    Renderer::UpdateSceneRegistration();
    const TimeManager* time = GetTimeManager();
    const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;

    // Strictly after the lifetime: with lifetime 0, points of this frame stay.
    while (!m_PointTimes.empty() && now > m_PointTimes.back() + m_Time)
    {
        // The back holds the oldest entry, so the loop can stop at the first one still alive. With
        // lifetime 5, a point recorded at time 10 is kept at exactly 15 and dropped after that.
        m_PointTimes.pop_back();
        m_Points.pop_back();
    }

    const Transform* transform = GetTransformPtr();
    if (m_Moved && transform != nullptr)
    {
        const Vector3f position = transform->GetPosition();
        const float minDistance = m_MinVertexDistance;
        // The distance is measured from the last recorded point, not from the last frame, so slow
        // movement adds up. With a minimum of 0.1 and steps of 0.04, the third step (0.12) is
        // recorded. An empty list takes the position at any distance.
        if (m_Points.empty() || SqrMagnitude(position - m_Points.front()) > minDistance * minDistance)
        {
            m_Points.push_front(position);
            m_PointTimes.push_front(now);
        }
        // The list cannot be empty here, since an empty one has just received the position. The
        // box only grows at this point; Render replaces it with the exact one.
        GrowTrailBox(m_WorldBox, m_Points.front(), std::max(m_StartWidth, m_EndWidth) * 0.5f);
        MarkBoundsDirty();
    }

    if (m_Points.size() > 1)
    {
        // Until this has been set, an autodestructing trail with fewer than two points is left
        // alone, so a new object is not destroyed before it has moved.
        m_Armed = true;
    }
    else if (m_Autodestruct && m_Armed)
    {
        // Asked again every frame until the object is gone.
        if (Orvix::GameObject* gameObject = GetGameObjectPtr())
            DestroyObjectDelayed(gameObject, kTrailDestroyDelay);
    }
    SetInUpdateList(true);
    // Cleared last, once the move has been handled; the next transform message sets it again.
    m_Moved = false;
}

void TrailRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = int(m_Points.size());
    const Transform* transform = GetTransformPtr();
    if (count < 2 || transform == nullptr)
        return;
    StripPointBuffer points(count);
    Vector3f* out = points.data();
    for (const Vector3f& point : m_Points)
        *out++ = point;
    // The ribbon starts at the object even between recorded points.
    points.data()[0] = transform->GetPosition();

    m_Parameters.colorTable = m_Colors;
    m_Parameters.startWidth = m_StartWidth;
    m_Parameters.endWidth = m_EndWidth;
    MinMaxBox box;
    StripDraw draw;
    if (!draw.Build(m_Parameters, points.data(), count, box))
        return;
    const float halfWidth = std::max(m_StartWidth, m_EndWidth) * 0.5f;
    // The builder's box holds bare points, so the larger half width is added on each side to cover
    // the ribbon.
    box.m_Min -= Vector3f(halfWidth, halfWidth, halfWidth);
    box.m_Max += Vector3f(halfWidth, halfWidth, halfWidth);
    // An unchanged trail skips the update, so its bounds are not marked dirty by every draw.
    if (!SameTrailBoxBits(box, m_WorldBox))
    {
        m_WorldBox = box;
        MarkBoundsDirty();
    }
    draw.Draw(*this, channels);
}

template <class TransferFunction> void TrailRenderer::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Time, "m_Time", kTrailFieldFlags);
    transfer.Transfer(m_StartWidth, "m_StartWidth", kTrailFieldFlags);
    transfer.Transfer(m_EndWidth, "m_EndWidth", kTrailFieldFlags);
    TrailColorTable colors{m_Colors};
    transfer.Transfer(colors, "m_Colors", kTrailFieldFlags);
    transfer.Transfer(m_MinVertexDistance, "m_MinVertexDistance");
    // The last field: no alignment follows it.
    transfer.Transfer(m_Autodestruct, "m_Autodestruct");
    if constexpr (TransferFunction::IsReading())
    {
        if (!m_Autodestruct)
            m_Armed = false;
    }
}

ORVIX_IMPLEMENT_OBJECT_TRANSFER(TrailRenderer, Renderer)
