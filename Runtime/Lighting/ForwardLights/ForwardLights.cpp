/*
 * Chooses which visible lights affect an object and writes chosen lights into the device's
 * built-in shader values and the global light keywords. Selection comes first: it walks the
 * object's light list in order, sorts the lights into main, pixel, vertex and spherical-harmonics
 * shares, and packs the result into a byte buffer as a header with light pointers behind it. Pass
 * setup later reads such a block, or a single light, and writes colours, positions and
 * attenuation. The setup functions share one cached table of shader slots. Vertex-lit setup uses
 * the device's current view matrix, so that has to be set beforehand.
 */
#include "Runtime/Lighting/ForwardLights/ForwardLights.h"

#include "Runtime/Camera/RendererScene/BaseRenderer.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Core/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsUtilities/GraphicsUtilities.h"
#include "Runtime/GfxDevice/ShaderProperties/FastPropertyName.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/Lighting/Light/Light.h"
#include "Runtime/Lighting/LightCulling/LightCulling.h"
#include "Runtime/Lighting/LightProbes/LightProbes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
// The forward path keeps at most four vertex lights, matching the four components of each
// orvix_4Light vector. The vertex-lit path has eight separate slots, which also sets the size of
// the slot arrays below.
constexpr int kMaxForwardVertexLights = 4;
constexpr int kMaxVertexLitLights = 8;
constexpr int kKeywordVertexLightOn = 24;
// Importance gaps of this size or more come from the render-mode bonus:
// nothing is faded across them.
constexpr float kFadeImportanceGap = 1000.0f;

// Indices of the built-in values this file writes, looked up once.
struct ShaderSlots
{
    // -1 means the name was not found; SetVector skips such a slot, so a missing built-in costs
    // one value and not the whole pass.
    int worldSpaceLightPos0 = -1;
    int lightColor0 = -1;
    int fourLightPos[3] = {-1, -1, -1};
    int fourLightAtten0 = -1;
    int lightColor[8] = {};
    int lightPosition[8] = {};
    int spotDirection[8] = {};
    int lightAtten[8] = {};
    int vertexLightParams = -1;
    int lightMatrix0 = -1;
    bool resolved = false;
};

int VectorSlot(const char* name)
{
    int index = -1;
    return IsBuiltinVector(name, &index) ? index : -1;
}

// Fills the table on first use and returns the cached copy afterwards. The returned reference is
// to a static that a later call may still overwrite while the names are unresolved.
const ShaderSlots& GetShaderSlots()
{
    static ShaderSlots s_Slots;
    if (s_Slots.resolved)
        return s_Slots;
    ShaderSlots slots;
    slots.worldSpaceLightPos0 = VectorSlot("_WorldSpaceLightPos0");
    slots.lightColor0 = VectorSlot("_LightColor0");
    slots.fourLightPos[0] = VectorSlot("orvix_4LightPosX0");
    slots.fourLightPos[1] = VectorSlot("orvix_4LightPosY0");
    slots.fourLightPos[2] = VectorSlot("orvix_4LightPosZ0");
    slots.fourLightAtten0 = VectorSlot("orvix_4LightAtten0");
    for (int i = 0; i < 8; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "orvix_LightColor%d", i);
        slots.lightColor[i] = VectorSlot(name);
        std::snprintf(name, sizeof(name), "orvix_LightPosition%d", i);
        slots.lightPosition[i] = VectorSlot(name);
        std::snprintf(name, sizeof(name), "orvix_SpotDirection%d", i);
        slots.spotDirection[i] = VectorSlot(name);
        std::snprintf(name, sizeof(name), "orvix_LightAtten%d", i);
        slots.lightAtten[i] = VectorSlot(name);
    }
    slots.vertexLightParams = VectorSlot("orvix_VertexLightParams");
    int matrix = -1;
    slots.lightMatrix0 = IsBuiltinMatrix("_LightMatrix0", &matrix) ? matrix : -1;
    // The name tables may not exist yet; then ask again next time.
    slots.resolved = slots.lightColor0 >= 0;
    s_Slots = slots;
    return s_Slots;
}

BuiltinShaderParamValues* GetValues()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? &device->GetBuiltinParamValues() : nullptr;
}

void SetVector(BuiltinShaderParamValues& values, int slot, const Vector4f& value)
{
    if (slot >= 0)
        values.SetVectorParam(slot, value);
}

Vector4f ToVector(const ColorRGBAf& c)
{
    return Vector4f(c.r, c.g, c.b, c.a);
}

ColorRGBAf Scaled(const ColorRGBAf& c, float s)
{
    return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s);
}

// Relies on the light keywords having consecutive numbers from spot to point cookie. A light
// keyword added outside that range would stay enabled from one light to the next.
void ClearLightKeywords(ShaderKeywordSet& keywords)
{
    for (int keyword = kLightKeywordSpot; keyword <= kLightKeywordPointCookie; ++keyword)
        keywords.Disable(keyword);
}

// Both fades: the light at position k keeps clamp((I[k] - I[k+1]) / (I[k-1]
// - I[k+1] + 0.001)) of its weight, unless k is first or last or the gap is
// a render-mode bonus; -1 when there is no fade.
float CutOffFade(const RendererLightEntry* lights, int count, int k)
{
    if (k <= 0 || k >= count - 1)
        return -1.0f;
    const float gap = lights[k - 1].importance - lights[k + 1].importance;
    // Written as a negated less-than so that a NaN gap also ends up as "no fade".
    if (!(gap < kFadeImportanceGap))
        return -1.0f;
    // With importances 10, 8 and 2 around k, the gap is 8 and the weight 6 / 8.001, about 0.75. As
    // the light sinks towards its successor's importance the weight goes to 0, so the two can swap
    // places across the cut-off without a visible jump. The 0.001 keeps equal importances from
    // dividing by zero.
    return std::clamp((lights[k].importance - lights[k + 1].importance) / (gap + 0.001f), 0.0f,
                      1.0f);
}

// Room for extra more bytes; the buffer at least doubles, as one pass
// appends thousands of blocks.
std::uint8_t* GrowBy(dynamic_array<std::uint8_t>& buffer, std::size_t extra)
{
    // Growth may move the storage, so the pointer returned here is good only until the next
    // append. That is why blocks are handed to callers as byte offsets.
    const std::size_t offset = buffer.size();
    if (offset + extra > buffer.capacity())
        buffer.reserve(std::max(offset + extra, buffer.capacity() * 2));
    buffer.resize(offset + extra);
    return buffer.data() + offset;
}

std::size_t AppendBlock(dynamic_array<std::uint8_t>& buffer, const ForwardLightsBlock& block,
                        const VisibleLight* const* pixel, const VisibleLight* const* vertex)
{
    const std::size_t offset = buffer.size();
    // The pointers follow the header directly, pixel lights before vertex lights. GetLights and
    // SetupForwardBaseLights depend on this layout.
    const std::size_t lightBytes =
        sizeof(VisibleLight*) * std::size_t(block.pixelLightCount + block.vertexLightCount);
    std::uint8_t* out = GrowBy(buffer, sizeof(ForwardLightsBlock) + lightBytes);
    // The buffer holds plain bytes, so the header and pointers are copied in with memcpy and not
    // assigned through typed pointers.
    std::memcpy(out, &block, sizeof(block));
    out += sizeof(block);
    std::memcpy(out, pixel, sizeof(VisibleLight*) * std::size_t(block.pixelLightCount));
    out += sizeof(VisibleLight*) * std::size_t(block.pixelLightCount);
    std::memcpy(out, vertex, sizeof(VisibleLight*) * std::size_t(block.vertexLightCount));
    return offset;
}
} // namespace

// Approximates the light as a directional one seen from the centre of the object's bounds. weight
// scales the colour, which lets a light be split between spherical harmonics and another path.
void AddLightToSH(const ForwardLightsNode& node, const VisibleLight& visible,
                  SphericalHarmonicsL2& sh, float weight)
{
    const Light& light = *visible.light;
    if (visible.type == kLightDirectional)
    {
        // The light's direction is the way it shines; spherical harmonics want the direction
        // towards the light, hence the minus.
        sh.AddDirectionalLight(-light.GetWorldDirection(), Scaled(light.GetFinalColor(), weight));
        return;
    }
    const Vector3f toLight = visible.position - node.worldBounds.m_Center;
    const float sqrDistance = SqrMagnitude(toLight);
    const float distance = std::sqrt(sqrDistance);
    // A light at the centre of the bounds has no usable direction; the zero vector avoids dividing
    // by a length near zero.
    const Vector3f direction = distance > 1e-5f ? toLight / distance : Vector3f(0.0f, 0.0f, 0.0f);
    const float sqrExtent = SqrMagnitude(node.worldBounds.m_Extent);
    // Distance is not taken below the size of the bounds, so a light inside a large object does
    // not light all of it at full strength. With a squared extent of 4 and range 10, a light at
    // the centre gives 1 / (1 + 25 * 4 / 100) = 0.5.
    float attenuation = LightAttenuationAtSqrDistance(light, std::max(sqrDistance, sqrExtent));
    const float sqrRange = light.GetRange() * light.GetRange();
    // An object larger than the light's range is lit only in part, so the light is scaled down by
    // the ratio of squares: squared extent 400 and squared range 100 leave a quarter.
    if (sqrExtent > sqrRange)
        attenuation *= sqrRange / sqrExtent;
    sh.AddDirectionalLight(direction, Scaled(light.GetFinalColor(), attenuation * weight));
}

// Walks the list once, giving each usable light to the first share that accepts it, then applies
// the fades at the cut-offs and adds the probes. List order decides who gets the limited places,
// and CutOffFade compares neighbours, so the list should arrive in descending importance.
std::size_t BuildForwardLightsBlock(dynamic_array<std::uint8_t>& buffer,
                                    const RendererLightEntry* lights, int count,
                                    const VisibleLightList& visibleLights,
                                    const ForwardLightsNode& node,
                                    const ObjectLightingContext& context)
{
    const VisibleLight* pixel[kMaxVertexLitLights + 64];
    const VisibleLight* vertex[kMaxVertexLitLights];
    ForwardLightsBlock block;
    const int visibleCount = static_cast<int>(visibleLights.lights.size());
    // An index outside the visible list yields null, and the loops below pass over such an entry.
    const auto lightAt = [&](const RendererLightEntry& entry) -> const VisibleLight* {
        return entry.lightIndex >= 0 && entry.lightIndex < visibleCount
                   ? &visibleLights.lights[entry.lightIndex]
                   : nullptr;
    };

    // This path takes the first eight lights as vertex lights, with no main light, pixel lights,
    // ambient or fades, and skips everything further down.
    if ((context.flags & kObjectVertexLitFallback) != 0)
    {
        block.sh.SetZero();
        for (int i = 0; i < count && block.vertexLightCount < kMaxVertexLitLights; ++i)
        {
            if (const VisibleLight* light = lightAt(lights[i]))
                vertex[block.vertexLightCount++] = light;
        }
        return AppendBlock(buffer, block, pixel, vertex);
    }

    // Faded off-screen lights left out when the node asks for it.
    dynamic_array<RendererLightEntry> onScreen(kMemTempAlloc);
    if (node.skipOffScreenLights)
    {
        for (int i = 0; i < count; ++i)
        {
            const VisibleLight* light = lightAt(lights[i]);
            // Entries without a valid light are kept here; the main loop drops them.
            if (light == nullptr || light->offScreen == 0)
                onScreen.push_back(lights[i]);
        }
        // From here on, lights points into onScreen, which therefore has to live until the
        // function returns. Positions such as cutOff refer to this filtered list, so the fades
        // compare lights that are really in use.
        lights = onScreen.data();
        count = static_cast<int>(onScreen.size());
    }

    const bool lightmapped = (context.flags & kObjectLightmapped) != 0;
    const bool noPixelLights = (context.flags & kObjectNoPixelLights) != 0;
    const bool usesProbes =
        node.renderer != nullptr &&
        RendererUsesLightProbes(*node.renderer,
                                (context.flags & kObjectProbeTetrahedraAvailable) != 0,
                                (context.flags & kObjectProbesAvailable) != 0);
    const int layer = node.renderer != nullptr ? node.renderer->GetLayer() : 0;

    // The visible list's first entry is tried as main light before the object's own list. It has
    // to reach the object's layer (layer 3 tests bit 8 of the mask), carry no cookie and, when the
    // object uses probes, not be of lightmap class 1.
    if (visibleLights.hasMainLight && visibleCount > 0)
    {
        const VisibleLight& head = visibleLights.lights[0];
        if ((head.cullingMask & (1u << layer)) != 0 && head.hasCookie == 0 &&
            (!usesProbes || head.lightmapClass != 1))
            block.mainLight = &head;
    }
    // Probes replace the ambient term. The sum starts at zero here and the probe's value is added
    // at the end, after the lights have been folded in.
    if (usesProbes)
        block.sh.SetZero();
    else
        block.sh = context.ambientSH;

    // Important lights are not held to the quality limit, so the array size is the hard bound.
    // Once it is full, further lights fall through to the vertex and spherical-harmonics shares.
    const int pixelCapacity = static_cast<int>(sizeof(pixel) / sizeof(pixel[0]));
    int cutOff = -1;
    for (int k = 0; k < count; ++k)
    {
        const VisibleLight* light = lightAt(lights[k]);
        if (light == nullptr)
            continue;
        const bool realtimeOnLightmapped = lightmapped && light->lightmapClass == 0;
        if (lights[k].lightIndex == 0 && block.mainLight != nullptr && !realtimeOnLightmapped)
            continue;
        // Without a main light so far, the first suitable directional light in the list takes the
        // place. It must have no cookie and must not be marked as not important.
        if (block.mainLight == nullptr && light->renderMode != kLightRenderModeNotImportant &&
            light->type == kLightDirectional && !realtimeOnLightmapped && light->hasCookie == 0)
        {
            block.mainLight = light;
            continue;
        }
        const bool important = light->renderMode == kLightRenderModeImportant;
        const bool automatic = light->renderMode == kLightRenderModeAuto;
        // Important lights ignore the limit but still use it up. With limit 2 and the order auto,
        // important, auto, the first two become pixel lights and the third does not.
        if (!noPixelLights && (important || (automatic && block.pixelLightCount < context.pixelLightLimit)) &&
            block.pixelLightCount < pixelCapacity)
        {
            pixel[block.pixelLightCount++] = light;
            // Remembers the automatic light that took the last place under the limit; only this
            // one is faded. If an important light filled that place, cutOff stays -1 and nothing
            // fades.
            if (automatic && block.pixelLightCount == context.pixelLightLimit)
                cutOff = k;
            continue;
        }
        // Lightmapped objects get no vertex or spherical-harmonics share from the leftover lights,
        // so their vertex light count stays 0.
        if (lightmapped)
            continue;
        // Vertex slots are for lights with a position. Directional lights, and others once four
        // slots are taken, go into the spherical harmonics at full weight.
        if (light->type == kLightDirectional || block.vertexLightCount == kMaxForwardVertexLights)
            AddLightToSH(node, *light, block.sh, 1.0f);
        else
            vertex[block.vertexLightCount++] = light;
    }

    // The last vertex light's position in the list, before the faded pixel
    // light may join the vertex lights.
    int lastVertexPosition = block.pixelLightCount + block.vertexLightCount - 1;
    const float pixelFade = cutOff >= 0 ? CutOffFade(lights, count, cutOff) : -1.0f;
    if (pixelFade >= 0.0f)
    {
        // This is the share kept by the per-pixel pass; the rest, 1 - pixelFade, moves to a
        // cheaper path below. A fade of 0.75 leaves 0.25 to be added there.
        block.lastPixelLightFade = pixelFade;
        const VisibleLight* faded = lightAt(lights[cutOff]);
        if (!lightmapped && faded != nullptr)
        {
            if (faded->type == kLightDirectional)
            {
                AddLightToSH(node, *faded, block.sh, 1.0f - pixelFade);
            }
            else
            {
                if (block.vertexLightCount == kMaxForwardVertexLights)
                    --lastVertexPosition; // the last one drops out
                // Slot 0 is needed for the faded light, so at most three others stay: four vertex
                // lights become the faded one plus three, two become three in total.
                const int kept = std::min(block.vertexLightCount, kMaxForwardVertexLights - 1);
                // Source and destination overlap, which memmove allows and memcpy does not.
                std::memmove(vertex + 1, vertex, sizeof(vertex[0]) * std::size_t(kept));
                // The position matters: SetupForwardBaseLights gives slot 0 the weight 1 -
                // lastPixelLightFade.
                vertex[0] = faded;
                block.vertexLightCount = kept + 1;
            }
        }
    }
    if (block.vertexLightCount > 0)
    {
        const float vertexFade = CutOffFade(lights, count, lastVertexPosition);
        if (vertexFade >= 0.0f)
            block.lastVertexLightFade = vertexFade;
    }

    if (usesProbes)
    {
        SphericalHarmonicsL2 probeSH;
        // usesProbes is true only with a renderer, so the dereference is valid. If no probe value
        // is found, sh keeps just the lights folded in above.
        if (GetRendererLightProbeSH(*node.renderer, node.worldBounds.m_Center, probeSH))
            block.sh += probeSH;
    }
    return AppendBlock(buffer, block, pixel, vertex);
}

void AppendVertexLitLights(dynamic_array<std::uint8_t>& buffer, const RendererLightEntry* lights,
                           int count, const VisibleLightList& visibleLights)
{
    // A negative count is stored as it is, but the buffer then grows by the count field alone and
    // the loop does not run.
    const std::int32_t n = std::min(count, kMaxVertexLitLights);
    std::uint8_t* out = GrowBy(buffer, sizeof(n) + sizeof(VisibleLight*) * std::size_t(std::max(n, 0)));
    // The 32-bit count puts the pointers behind it at offsets that need not be aligned for a
    // pointer, so both are written with memcpy.
    std::memcpy(out, &n, sizeof(n));
    out += sizeof(n);
    for (int i = 0; i < n; ++i, out += sizeof(VisibleLight*))
    {
        const std::int32_t index = lights[i].lightIndex;
        // An entry with a bad index is written as null, so the stored count still matches the
        // number of pointers.
        const VisibleLight* light =
            index >= 0 && index < static_cast<int>(visibleLights.lights.size())
                ? &visibleLights.lights[index]
                : nullptr;
        std::memcpy(out, &light, sizeof(light));
    }
}

void SetNoLightKeywords(GlobalShaderState& state)
{
    ClearLightKeywords(state.m_Keywords);
}

// Clears before enabling, because a keyword left over from the previous light would select a
// shader variant for two light types at once.
void SetLightKeyword(const Light& light)
{
    ShaderKeywordSet& keywords = GetGlobalShaderState().m_Keywords;
    ClearLightKeywords(keywords);
    keywords.Enable(light.GetLightKeyword());
}

void SetLightColorAndTexture(const Light& light, float fade)
{
    if (BuiltinShaderParamValues* values = GetValues())
        SetVector(*values, GetShaderSlots().lightColor0, ToVector(Scaled(light.GetFinalColor(), fade)));
    // A light without a texture leaves _LightTexture0 as the previous light set it.
    if (light.GetLightTextureID() == kInstanceIDNone)
        return;
    // The light stores an instance ID and not a pointer, so a texture that is no longer registered
    // is simply not bound. The cast relies on Light::SetupCookie storing only IDs of textures.
    const Object* object = FindObjectInInstanceIDMap(light.GetLightTextureID());
    Glintform::PropertySheet* sheet = GetGlobalShaderState().GetProperties();
    if (object != nullptr && sheet != nullptr)
        sheet->SetTexture(Glintform::FastPropertyName{GetPropertyNameID("_LightTexture0")},
                          static_cast<const Texture*>(object));
}

namespace
{
void SetLightPositionAndMatrix(const Light& light, bool directional)
{
    BuiltinShaderParamValues* values = GetValues();
    if (values == nullptr)
        return;
    const ShaderSlots& slots = GetShaderSlots();
    if (directional)
    {
        const Vector3f d = -light.GetWorldDirection();
        // w tells the two cases apart: 0 marks xyz as a direction towards the light, 1 as a
        // position.
        SetVector(*values, slots.worldSpaceLightPos0, Vector4f(d.x, d.y, d.z, 0.0f));
    }
    else
    {
        const Vector3f p = light.GetWorldPosition();
        SetVector(*values, slots.worldSpaceLightPos0, Vector4f(p.x, p.y, p.z, 1.0f));
    }
    // The matrix is written in place. For a directional light without a cookie
    // GetLightTextureMatrix writes nothing, and the earlier value remains.
    if (slots.lightMatrix0 >= 0)
        light.GetLightTextureMatrix(values->GetWritableMatrixParam(slots.lightMatrix0));
}
} // namespace

// block must be the one inside the buffer that BuildForwardLightsBlock filled, since its light
// pointers are read from the memory right behind it. A copy of the struct alone would lose them.
void SetupForwardBaseLights(const ForwardLightsBlock& block)
{
    BuiltinShaderParamValues* values = GetValues();
    const ShaderSlots& slots = GetShaderSlots();
    const int n = block.vertexLightCount;
    if (n > 0 && values != nullptr)
    {
        const VisibleLight* const* vertexLights = block.GetLights() + block.pixelLightCount;
        // Laid out by axis, as each shader vector holds one coordinate of four lights. Lights 0 to
        // 3 have their x in the first vector, y in the second and z in the third.
        float position[3][4] = {};
        float attenuation[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        // Runs over four slots whatever n is, so unused ones get black and do not keep the last
        // object's colour.
        for (int i = 0; i < 4; ++i)
        {
            ColorRGBAf color(0.0f, 0.0f, 0.0f, 0.0f);
            if (i < n)
            {
                const Light& light = *vertexLights[i]->light;
                float weight = 1.0f;
                // The order of the tests matters when the only vertex light is both first and
                // last: the remainder of the pixel fade then wins over the vertex fade.
                if (i == 0 && block.lastPixelLightFade != 1.0f)
                    weight = 1.0f - block.lastPixelLightFade;
                else if (i == n - 1)
                    weight = block.lastVertexLightFade;
                color = Scaled(light.GetFinalColor(), weight);
                const Vector3f p = light.GetWorldPosition();
                position[0][i] = p.x;
                position[1][i] = p.y;
                position[2][i] = p.z;
                // The factor of the squared distance in 1 / (1 + a * d * d). Range 10 gives 0.25,
                // and so 1/26 of full strength at the range itself.
                attenuation[i] = 25.0f / (light.GetRange() * light.GetRange());
            }
            SetVector(*values, slots.lightColor[i], ToVector(color));
        }
        for (int axis = 0; axis < 3; ++axis)
            SetVector(*values, slots.fourLightPos[axis],
                      Vector4f(position[axis][0], position[axis][1], position[axis][2], position[axis][3]));
        SetVector(*values, slots.fourLightAtten0,
                  Vector4f(attenuation[0], attenuation[1], attenuation[2], attenuation[3]));
    }
    // Set or cleared on each call, so an object without vertex lights does not inherit the variant
    // of the one before it.
    ShaderKeywordSet& keywords = GetGlobalShaderState().m_Keywords;
    if (n > 0)
        keywords.Enable(kKeywordVertexLightOn);
    else
        keywords.Disable(kKeywordVertexLightOn);

    if (block.mainLight != nullptr)
    {
        const Light& light = *block.mainLight->light;
        SetLightPositionAndMatrix(light, true);
        SetLightKeyword(light);
        SetLightColorAndTexture(light, 1.0f);
    }
    else if (values != nullptr)
    {
        // Black stands for "no main light"; position, texture and light keywords stay as they
        // were.
        SetVector(*values, slots.lightColor0, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

void SetupForwardAddLight(const Light& light, float fade)
{
    SetLightPositionAndMatrix(light, light.GetType() == kLightDirectional);
    SetLightKeyword(light);
    SetLightColorAndTexture(light, fade);
}

// lights must hold at least min(count, 8) valid pointers, as each one is dereferenced.
void SetupVertexLights(int count, const VisibleLight* const* lights)
{
    const int n = std::min(count, kMaxVertexLitLights);
    VertexLightData records[kMaxVertexLitLights];
    for (int i = 0; i < n; ++i)
    {
        Light& light = *lights[i]->light;
        // Vertex data is computed lazily: setters and transform changes only mark it dirty, and
        // the first use here pays for it.
        if (light.IsVertexLightDataDirty())
        {
            light.UpdateVertexLightData();
            light.ClearVertexLightDataDirty();
        }
        // Works on a copy, so the fade of this draw does not stick to the light's cached data.
        records[i] = light.GetVertexLightData();
        const float fade = lights[i]->fade;
        records[i].color = ColorRGBAf(records[i].color.r * fade, records[i].color.g * fade,
                                      records[i].color.b * fade, 1.0f);
    }
    SetVertexLightParams(n, records);
}

// Positions and directions go from world to view space with the device's matrix at the time of the
// call; a later view change calls for a new one. count may be at most eight, the size of the slot
// arrays.
void SetVertexLightParams(int count, const VertexLightData* records)
{
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr)
        return;
    BuiltinShaderParamValues& values = device->GetBuiltinParamValues();
    const ShaderSlots& slots = GetShaderSlots();
    const Matrix4x4f& view = device->GetViewMatrix();
    bool anySpot = false;
    bool anyLocal = false;
    for (int i = 0; i < count; ++i)
    {
        const VertexLightData& record = records[i];
        SetVector(values, slots.lightColor[i], ToVector(record.color));
        const float sqrRange = record.range * record.range;
        if (record.type == kLightDirectional)
        {
            const Vector3f d = view.MultiplyVector3(
                Vector3f(record.position.x, record.position.y, record.position.z));
            // A directional record keeps its shining direction in position. Negated, it points to
            // the light, and w = 0 marks it as a direction.
            SetVector(values, slots.lightPosition[i], Vector4f(-d.x, -d.y, -d.z, 0.0f));
        }
        else
        {
            const Vector3f p = view.MultiplyPoint3(
                Vector3f(record.position.x, record.position.y, record.position.z));
            SetVector(values, slots.lightPosition[i], Vector4f(p.x, p.y, p.z, 1.0f));
            anyLocal = true;
        }
        // Only spot lights carry a positive angle; Light::UpdateVertexLightData stores -1 for
        // directional and point lights.
        if (record.spotAngle > 0.0f)
        {
            anySpot = true;
            const Vector3f s = view.MultiplyVector3(
                Vector3f(record.spotDirection.x, record.spotDirection.y, record.spotDirection.z));
            SetVector(values, slots.spotDirection[i], Vector4f(-s.x, -s.y, -s.z, 0.0f));
            const float radians = record.spotAngle * 0.017453292f;
            const float cosHalf = std::cos(radians / 2.0f);
            const float cosQuarter = std::cos(radians / 4.0f);
            // For a 60 degree cone, cosHalf is cos 30 = 0.866 and cosQuarter is cos 15 = 0.966, so
            // spread is about 10. That maps the band between the two cosines to 0..1. Equal
            // cosines, possible for tiny angles, fall back to 1.
            const float spread = cosQuarter != cosHalf ? 1.0f / (cosQuarter - cosHalf) : 1.0f;
            SetVector(values, slots.lightAtten[i],
                      Vector4f(cosHalf, spread, 25.0f / sqrRange, sqrRange));
        }
        else
        {
            SetVector(values, slots.spotDirection[i], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
            const float quadratic = record.type == kLightDirectional ? 0.0f : 25.0f / sqrRange;
            // No cosine is below -1, so a cone limit of -1 excludes no direction. A quadratic term
            // of 0 keeps directional lights from falling off with distance.
            SetVector(values, slots.lightAtten[i], Vector4f(-1.0f, 1.0f, quadratic, sqrRange));
        }
    }
    // Slots past count are blackened, since the device keeps these values between draws.
    for (int i = count; i < kMaxVertexLitLights; ++i)
    {
        SetVector(values, slots.lightPosition[i], Vector4f(0.0f, 0.0f, 1.0f, 0.0f));
        SetVector(values, slots.lightColor[i], Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
    SetVector(values, slots.vertexLightParams, Vector4f(float(count), 0.0f, 1.0f, 0.0f));
    ShaderKeywordSet& keywords = GetGlobalShaderState().m_Keywords;
    ClearLightKeywords(keywords);
    // Spot wins over point when both occur, because one variant serves the whole set of lights.
    // With directional lights only, no light keyword stays on.
    if (anySpot)
        keywords.Enable(kLightKeywordSpot);
    else if (anyLocal)
        keywords.Enable(kLightKeywordPoint);
}

void SetLightScissorRect(const Rectf& screenRect, const int viewport[4], bool relative,
                         GfxDevice& device)
{
    // A rectangle of (0.25, 0.5, 0.5, 0.5) in an 800 x 600 viewport at (100, 50) becomes (200,
    // 300, 400, 300). Unless relative is set, the origin then moves it to (300, 350).
    Rectf rect(screenRect.x * float(viewport[2]), screenRect.y * float(viewport[3]),
               screenRect.width * float(viewport[2]), screenRect.height * float(viewport[3]));
    if (!relative)
    {
        rect.x += float(viewport[0]);
        rect.y += float(viewport[1]);
    }
    device.SetScissorRect(RoundRectToPixels(rect));
}

void SetOrDisableScissor(bool enable, const GfxRectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
