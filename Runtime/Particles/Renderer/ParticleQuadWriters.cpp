// The quad writers: one routine per kind of quad, so the inner loop tests no
// mode; sin and cos are taken once per particle.
#include "Runtime/Particles/Renderer/Internal/ParticleGeometry.h"

#include "Runtime/Particles/ParticleSystemParticles.h"

#include <bit>
#include <cmath>

namespace
{
// One unit below the float nearest to pi / 4.
constexpr float kAxisQuadAngle = std::bit_cast<float>(0x3F490FDAu);

// Edges of the current sheet frame and of the next one, with the weight between them. L and R are
// u edges, B and T are v edges; v grows upwards, so vT is vB plus the tile height.
struct QuadSheetCoords
{
    float uL, uR, vB, vT;
    float nextUL, nextUR, nextVB, nextVT;
    float blend;
};

// Frames run left to right, then top to bottom, while v starts at the bottom, so rows are
// subtracted from the top row's lower edge. On a 4 by 2 sheet, frame 5 is column 1, row 1: uL =
// 0.25 and vB = 0.5 - 0.5 = 0. tilesX must not be zero.
void FrameCorner(const ParticleDrawContext& context, int frame, float& uL, float& vB)
{
    uL = context.inverseTilesX * float(frame % context.tilesX);
    vB = (1.0f - context.inverseTilesY) - context.inverseTilesY * float(frame / context.tilesX);
}

QuadSheetCoords SheetCoordsOf(const ParticleDrawContext& context, const ParticleRenderTempData& renderCopy,
                              std::size_t i)
{
    QuadSheetCoords c{0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
    // Without sheet positions sheetIndex is not read, and both rectangles stay the whole texture
    // with blend 0.
    if (!context.hasSheetPositions)
        return c;
    const float x = context.tiles * renderCopy.sheetIndex[i];
    // Truncated to unsigned: a negative position shows frame 0.
    const std::uint32_t frame = x > 0.0f ? std::uint32_t(x) : 0u;
    // With 8 tiles and a sheetIndex of 0.7, x is 5.6: frame 5 is shown, blend is about 0.6 and
    // frame 6 supplies the next coordinates.
    c.blend = x - float(frame);
    FrameCorner(context, int(frame), c.uL, c.vB);
    c.uR = c.uL + context.inverseTilesX;
    c.vT = c.vB + context.inverseTilesY;
    // The next frame does not wrap: after the last it lies below the sheet.
    FrameCorner(context, int(frame + 1), c.nextUL, c.nextVB);
    c.nextUR = c.nextUL + context.inverseTilesX;
    c.nextVT = c.nextVB + context.inverseTilesY;
    return c;
}

void WriteCorner(ParticleQuadVertex& out, const Vector3f& position, const Vector3f& normal, ColorRGBA32 color,
                 float u, float v, float nextU, float nextV, float blend)
{
    out.position = position;
    out.normal = normal;
    out.color = color;
    out.u = u;
    out.v = v;
    out.nextU = nextU;
    out.nextV = nextV;
    out.blend = blend;
    out.zero = 0.0f;
}

// V0 (uL, vT), V1 (uR, vT), V2 (uR, vB), V3 (uL, vB).
void WriteQuadCorners(ParticleQuadVertex* q, const Vector3f (&corner)[4], const Vector3f (&normal)[4],
                      ColorRGBA32 color, const QuadSheetCoords& c)
{
    WriteCorner(q[0], corner[0], normal[0], color, c.uL, c.vT, c.nextUL, c.nextVT, c.blend);
    WriteCorner(q[1], corner[1], normal[1], color, c.uR, c.vT, c.nextUR, c.nextVT, c.blend);
    WriteCorner(q[2], corner[2], normal[2], color, c.uR, c.vB, c.nextUR, c.nextVB, c.blend);
    WriteCorner(q[3], corner[3], normal[3], color, c.uL, c.vB, c.nextUL, c.nextVB, c.blend);
}

// Positions P + o0, P + o1, P - o0, P - o1 with their corner normals.
void WriteCornerQuad(const ParticleDrawContext& context, ParticleQuadVertex* q, const Vector3f& p,
                     const Vector3f& o0, const Vector3f& o1, ColorRGBA32 color, const QuadSheetCoords& c)
{
    const Vector3f& n = context.baseNormal;
    const float f = context.cornerNormalFactor;
    const Vector3f corner[4] = {p + o0, p + o1, p - o0, p - o1};
    // Each normal leans outwards along its own corner offset by the factor f; at 0 all four equal
    // baseNormal. The sums are not normalised here.
    const Vector3f normal[4] = {n + o0 * f, n + o1 * f, n - o0 * f, n - o1 * f};
    WriteQuadCorners(q, corner, normal, color, c);
}

// The vertex at out belongs to particle first, not to particle 0, so a range can fill its own part
// of a buffer. It needs room for 4 * (end - first) vertices; an empty range writes nothing.
void WriteCameraFacingQuads(const ParticleDrawContext& context, const ParticleSystemParticles& particles,
                            const ParticleRenderTempData& renderCopy, ParticleQuadVertex* out, std::size_t first,
                            std::size_t end)
{
    for (std::size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f& position = particles.position[i];
        const Vector3f p = context.simulation.MultiplyPoint3(position);
        const float h = LimitParticleSize(context, position, renderCopy.size[i]) * 0.5f;
        const float r = particles.rotation[i];
        const float hs = h * std::sin(r);
        const float hc = h * std::cos(r);
        // The offsets are built in the view plane and turned back by inverseView. At rotation 0
        // they are (-h, h) and (h, h), the top left and top right corners. At a quarter turn o0
        // becomes (h, h), so positive rotation runs clockwise with x right and y up.
        const Vector3f o0 = context.inverseView.MultiplyVector3(Vector3f(hs - hc, hs + hc, 0.0f));
        const Vector3f o1 = context.inverseView.MultiplyVector3(Vector3f(hs + hc, hc - hs, 0.0f));
        WriteCornerQuad(context, out, p, o0, o1, renderCopy.color[i], SheetCoordsOf(context, renderCopy, i));
    }
}

void WriteAxisQuads(const ParticleDrawContext& context, const ParticleSystemParticles& particles,
                    const ParticleRenderTempData& renderCopy, ParticleQuadVertex* out, std::size_t first,
                    std::size_t end)
{
    const Vector3f& a = context.axisA;
    const Vector3f& b = context.axisB;
    for (std::size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f& position = particles.position[i];
        const Vector3f p = context.simulation.MultiplyPoint3(position);
        const float h = LimitParticleSize(context, position, renderCopy.size[i]) * 0.5f;
        // The added eighth of a turn puts o0 midway between the two axes at rotation 0, so the
        // sides of the quad, not its diagonals, follow axisA and axisB.
        const float r = particles.rotation[i] + kAxisQuadAngle;
        const float hc = h * std::cos(r);
        const float hs = h * std::sin(r);
        const Vector3f o0 = context.inverseView.MultiplyVector3(a * hc + b * hs);
        const Vector3f o1 = context.inverseView.MultiplyVector3(b * hc - a * hs);
        WriteCornerQuad(context, out, p, o0, o1, renderCopy.color[i], SheetCoordsOf(context, renderCopy, i));
    }
}

void WriteStretchedQuads(const ParticleDrawContext& context, const ParticleSystemParticles& particles,
                         const ParticleRenderTempData& renderCopy, ParticleQuadVertex* out, std::size_t first,
                         std::size_t end)
{
    const ParticleRendererSettings& settings = *context.settings;
    const Vector3f& n = context.baseNormal;
    const float f = context.cornerNormalFactor;
    for (std::size_t i = first; i < end; ++i, out += 4)
    {
        const Vector3f& position = particles.position[i];
        const Vector3f p = context.simulation.MultiplyPoint3(position);
        const float size = renderCopy.size[i];
        const float h = LimitParticleSize(context, position, size) * 0.5f;
        const Vector3f d =
            context.modelView.MultiplyVector3(particles.velocity[i] + particles.animatedVelocity[i]) -
            context.cameraVelocity * settings.cameraVelocityScale;
        const float squared = SqrMagnitude(d);
        // These values stand for a particle too slow to have a direction: the tail stays on p and
        // the corners meet in pairs. The quad has no area, but its four vertices are still
        // written.
        Vector3f tail = p;
        Vector3f side(h, 0.0f, 0.0f);
        if (squared > 1e-5f)
        {
            const Vector3f head = context.view.MultiplyPoint3(p);
            // The stretch d * k is velocityScale * speed + lengthScale * size long. With speed 4,
            // size 0.5, velocityScale 0.1 and lengthScale 2, k is 0.35 and the length 1.4. It uses
            // the unlimited size; only the width h is limited.
            const float k = settings.velocityScale + settings.lengthScale * size / std::sqrt(squared);
            const Vector3f t = head - d * k;
            tail = context.inverseView.MultiplyPoint3(t);
            // In view space the eye is the origin, so this is normal to the plane through the eye
            // and both ends. Its x and y give the width direction across the streak as seen. When
            // the ends line up with the eye, x and y are zero and the width becomes zero instead
            // of dividing by zero.
            const Vector3f across = Cross(t, head);
            const float length = std::sqrt(across.x * across.x + across.y * across.y);
            const float ex = length > 0.0f ? across.x / length : 0.0f;
            const float ey = length > 0.0f ? across.y / length : 0.0f;
            side = Vector3f(h * ex, h * ey, 0.0f);
        }
        const Vector3f o = context.inverseView.MultiplyVector3(side);
        const Vector3f corner[4] = {p + o, tail + o, tail - o, p - o};
        const Vector3f normal[4] = {n + o * f, n + o * f, n - o * f, n - o * f};
        WriteQuadCorners(out, corner, normal, renderCopy.color[i], SheetCoordsOf(context, renderCopy, i));
    }
}
} // namespace

void WriteParticleQuads(const ParticleDrawContext& context, const ParticleSystemParticles& particles,
                        const ParticleRenderTempData& renderCopy, ParticleQuadVertex* out, std::size_t first,
                        std::size_t end, int renderMode)
{
    // A mode not listed writes nothing and leaves the buffer as it was. Horizontal and vertical
    // share a writer because they differ only in the axes held by the context.
    switch (renderMode)
    {
    case kParticleRenderCameraFacing:
        WriteCameraFacingQuads(context, particles, renderCopy, out, first, end);
        break;
    case kParticleRenderStretched:
        WriteStretchedQuads(context, particles, renderCopy, out, first, end);
        break;
    case kParticleRenderHorizontal:
    case kParticleRenderVertical:
        WriteAxisQuads(context, particles, renderCopy, out, first, end);
        break;
    default:
        break;
    }
}
