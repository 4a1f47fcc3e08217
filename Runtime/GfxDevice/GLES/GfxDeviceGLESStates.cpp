// GLES render states: state objects made once per descriptor, applied with
// the fewest GL calls; front-face rules, forced culling, global depth bias,
// blend barriers, viewport and scissor.
#include "Runtime/GfxDevice/GLES/Internal/GfxDeviceGLES.h"

#include "Runtime/GfxDevice/GLES/Internal/GLTranslationTables.h"

#include <cmath>

// Equal descriptors yield the same object, which is what lets the Set methods compare states by
// pointer. The map owns each state through a unique_ptr, so the returned address stays valid when
// the map grows.
template <class State, class Descriptor>
const State* GfxDeviceGLES::FindOrCreate(StateMap<Descriptor, State>& map, const Descriptor& descriptor)
{
    auto found = map.find(descriptor);
    if (found != map.end())
        return found->second.get();
    auto state = std::make_unique<State>();
    state->sourceState = descriptor;
    State* result = state.get();
    map.emplace(descriptor, std::move(state));
    return result;
}

const DeviceBlendState* GfxDeviceGLES::CreateBlendState(const GfxBlendState& descriptor)
{
    // The search is written out here rather than left to FindOrCreate because a new blend state
    // also needs its GL factors and equations translated before it is stored.
    auto found = m_State.blendStates.find(descriptor);
    if (found != m_State.blendStates.end())
        return found->second.get();
    auto state = std::make_unique<DeviceBlendStateGLES>();
    state->sourceState = descriptor;
    // Values past the end of a table become kGLInvalidEnum instead of reading outside it: factor
    // 10 is the last one translated, and operation 35 likewise.
    auto factor = [](std::uint8_t f) { return f < 11 ? kGLBlendFactor[f] : kGLInvalidEnum; };
    auto operation = [](std::uint8_t op) { return op < 36 ? kGLBlendOperation[op] : kGLInvalidEnum; };
    state->srcColor = factor(descriptor.srcBlend);
    state->dstColor = factor(descriptor.dstBlend);
    state->srcAlpha = factor(descriptor.srcBlendAlpha);
    state->dstAlpha = factor(descriptor.dstBlendAlpha);
    state->colorEquation = operation(descriptor.blendOp);
    state->alphaEquation = operation(descriptor.blendOpAlpha);
    auto isMinMax = [](std::uint8_t op) { return op == 3 || op == 4; };
    auto isAdvanced = [](std::uint8_t op) { return op >= 21 && op <= 35; };
    // Bit 1 marks min or max, bit 2 an advanced equation, and either channel can raise them.
    // Operation 3 for colour with 0 for alpha gives 1; operation 21 gives 2. ApplyBlendState
    // checks these bits against the device's capabilities.
    if (isMinMax(descriptor.blendOp) || isMinMax(descriptor.blendOpAlpha))
        state->equationKind |= 1;
    if (isAdvanced(descriptor.blendOp) || isAdvanced(descriptor.blendOpAlpha))
        state->equationKind |= 2;
    const DeviceBlendStateGLES* result = state.get();
    m_State.blendStates.emplace(descriptor, std::move(state));
    return result;
}

const DeviceDepthState* GfxDeviceGLES::CreateDepthState(GfxDepthState descriptor)
{
    auto found = m_State.depthStates.find(descriptor);
    if (found != m_State.depthStates.end())
        return found->second.get();
    auto state = std::make_unique<DeviceDepthStateGLES>();
    state->sourceState = descriptor;
    // As with the blend tables, a function outside the table's nine entries becomes
    // kGLInvalidEnum.
    state->depthFunc = descriptor.depthFunc < 9 ? kGLCompareFunction[descriptor.depthFunc] : kGLInvalidEnum;
    const DeviceDepthStateGLES* result = state.get();
    m_State.depthStates.emplace(descriptor, std::move(state));
    return result;
}

const DeviceStencilState* GfxDeviceGLES::CreateStencilState(const GfxStencilState& descriptor)
{
    return FindOrCreate(m_State.stencilStates, descriptor);
}

const DeviceRasterState* GfxDeviceGLES::CreateRasterState(const GfxRasterState& descriptor)
{
    return FindOrCreate(m_State.rasterStates, descriptor);
}

void GfxDeviceGLES::SetBlendState(const DeviceBlendState* state)
{
    if (state == nullptr)
        return;
    const auto* blend = static_cast<const DeviceBlendStateGLES*>(state);
    // The choice depends on the colour target pending at this moment, so the targets have to be
    // set before the blend state.
    const RenderSurfaceBase* color = Framebuffers().PendingColor();
    if (color != nullptr && color->IsPlaceholder())
    {
        GfxBlendState masked = blend->sourceState;
        // A placeholder target must receive no colour, so the same state is used with its write
        // mask cleared. CreateBlendState caches this variant, and repeated calls get the same
        // pointer.
        masked.renderTargetWriteMask = 0;
        blend = static_cast<const DeviceBlendStateGLES*>(CreateBlendState(masked));
    }
    else if (blend->sourceState.renderTargetWriteMask == 0)
    {
        // States that write no colour share one object, so switching between them costs no GL
        // calls.
        blend = m_State.noColorWriteBlendState;
    }
    ApplyBlendState(blend);
}

void GfxDeviceGLES::ApplyBlendState(const DeviceBlendStateGLES* state)
{
    const DeviceBlendStateGLES* previous = m_State.blendState;
    if (state == previous)
        return;
    m_State.blendState = state;
    const GLFunctions& f = m_Api.Functions();
    const std::uint32_t mask = state->sourceState.renderTargetWriteMask;
    // The mask runs from red in bit 8 down to alpha in bit 1. A mask of 14, that is 8 + 4 + 2,
    // writes red, green and blue and leaves alpha alone. With no previous state the GL mask is
    // unknown, so it is set regardless.
    if (previous == nullptr || mask != previous->sourceState.renderTargetWriteMask)
        f.ColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);

    // No previous state counts as opaque, that is, blending is taken to be off.
    const bool previousOpaque = previous == nullptr || previous->IsOpaque();
    if (state->IsOpaque())
    {
        // The equations stay as they were: blending is off.
        if (!previousOpaque)
            m_Api.Disable(kGLCapBlend);
        return;
    }
    // Factors are not kept up to date while blending is off, so they are sent without comparison
    // when it comes on. The equations are then sent too, because the early return below belongs to
    // the other branch.
    if (previousOpaque)
    {
        m_Api.Enable(kGLCapBlend);
        f.BlendFuncSeparate(state->srcColor, state->dstColor, state->srcAlpha, state->dstAlpha);
    }
    else
    {
        if (state->srcColor != previous->srcColor || state->dstColor != previous->dstColor ||
            state->srcAlpha != previous->srcAlpha || state->dstAlpha != previous->dstAlpha)
            f.BlendFuncSeparate(state->srcColor, state->dstColor, state->srcAlpha, state->dstAlpha);
        // Both states blend with the same equations, so nothing is left to change.
        if (state->colorEquation == previous->colorEquation &&
            state->alphaEquation == previous->alphaEquation)
            return;
    }
    const DeviceCaps& caps = m_Api.Caps();
    if ((state->equationKind & 1) != 0 && !caps.hasBlendMinMax)
        return;
    // Advanced equations are accepted by BlendEquation but not by BlendEquationSeparate, so one
    // equation, the colour one, serves both channels.
    if ((state->equationKind & 2) != 0)
    {
        if (caps.hasAdvancedBlend)
            f.BlendEquation(state->colorEquation);
        return;
    }
    f.BlendEquationSeparate(state->colorEquation, state->alphaEquation);
}

void GfxDeviceGLES::SetDepthState(const DeviceDepthState* state)
{
    if (state == nullptr)
        return;
    const auto* depth = static_cast<const DeviceDepthStateGLES*>(state);
    const RenderSurfaceBase* target = Framebuffers().PendingDepth();
    // A placeholder depth target has no real depth buffer behind it, so the default depth state
    // replaces whatever was asked for.
    if (target != nullptr && target->IsPlaceholder())
        depth = m_State.defaultDepthState;
    const DeviceDepthStateGLES* previous = m_State.depthState;
    if (depth == previous)
        return;
    m_State.depthState = depth;
    const GfxDepthState& now = depth->sourceState;
    // The previous state is read without a null test, so m_State.depthState has to be set before
    // the first call, unlike the blend state.
    const GfxDepthState& before = previous->sourceState;
    const GLFunctions& f = m_Api.Functions();
    if (now.depthFunc != before.depthFunc)
    {
        // kFuncDisabled stands for no depth test at all. Going from it to a real function enables
        // the test and sends the function; going between two real functions sends just the
        // function.
        if (now.depthFunc != kFuncDisabled)
        {
            if (before.depthFunc == kFuncDisabled)
                m_Api.Enable(kGLCapDepthTest);
            f.DepthFunc(depth->depthFunc);
        }
        else
        {
            m_Api.Disable(kGLCapDepthTest);
        }
    }
    if (now.depthWrite != before.depthWrite)
        f.DepthMask(now.depthWrite ? GL_TRUE : GL_FALSE);
}

void GfxDeviceGLES::SetStencilState(const DeviceStencilState* state, int stencilRef)
{
    // The reference value is not part of the state object, so both have to match before the call
    // can be skipped.
    if (state == m_State.stencilState && stencilRef == m_State.stencilRef)
        return;
    m_State.stencilState = static_cast<const DeviceStencilStateGLES*>(state);
    m_State.stencilRef = stencilRef;
    m_Api.ApplyStencil(state, stencilRef);
}

void GfxDeviceGLES::SetRasterState(const DeviceRasterState* state)
{
    // The global biases and the forced cull mode apply to the state the
    // caller asked for, never to one they already changed: re-applying after
    // a forced cull change must not add the bias twice.
    const auto* raster = static_cast<const DeviceRasterStateGLES*>(state != nullptr ? state : m_RequestedRasterState);
    if (raster == nullptr)
        return;
    // The state is remembered before the bias and cull changes below. SetForceCullMode passes it
    // back in, and a null argument picks it up too.
    m_RequestedRasterState = raster;
    if (m_GlobalDepthBias != 0.0f || m_GlobalSlopeDepthBias != 0.0f)
    {
        GfxRasterState biased = raster->sourceState;
        // The sum is cut towards zero: a bias of 2 with a global bias of -0.5 gives 1.5 and is
        // stored as 1.
        biased.depthBias = static_cast<std::int32_t>(std::trunc(static_cast<float>(biased.depthBias) + m_GlobalDepthBias));
        biased.slopeScaledDepthBias += m_GlobalSlopeDepthBias;
        raster = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(biased));
    }
    // -1 means that no cull mode is forced. The forced variant starts from the biased one, so both
    // changes can apply together.
    if (m_ForceCullMode != -1)
    {
        GfxRasterState forced = raster->sourceState;
        forced.cullMode = m_ForceCullMode;
        raster = static_cast<const DeviceRasterStateGLES*>(CreateRasterState(forced));
    }
    const DeviceRasterStateGLES* previous = m_State.rasterState;
    if (raster == previous)
        return;
    m_State.rasterState = raster;
    const GfxRasterState& now = raster->sourceState;
    // The previous raster state is read without a null test, so one has to be in place before the
    // first call.
    const GfxRasterState& before = previous->sourceState;
    if (now.cullMode != before.cullMode)
        m_Api.SetCullMode(now.cullMode);
    // The constant bias is compared as the float GL will receive. Integers that round to the same
    // float, such as 16777216 and 16777217, therefore count as equal.
    if (now.slopeScaledDepthBias != before.slopeScaledDepthBias ||
        static_cast<float>(now.depthBias) != static_cast<float>(before.depthBias))
    {
        m_Api.Functions().PolygonOffset(now.slopeScaledDepthBias, static_cast<float>(now.depthBias));
        // The offset is switched on if either part is nonzero, so a slope bias with a constant
        // bias of 0 still takes effect.
        if (now.slopeScaledDepthBias != 0.0f || now.depthBias != 0)
            m_Api.Enable(kGLCapPolygonOffsetFill);
        else
            m_Api.Disable(kGLCapPolygonOffsetFill);
    }
}

void GfxDeviceGLES::SetUserBackfaceMode(bool enable)
{
    if (enable == m_UserBackfaceMode)
        return;
    // The field is written first because ApplyFrontFace takes no argument and can see the new
    // value only through it.
    m_UserBackfaceMode = enable;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetInvertFrontFace(bool invert)
{
    if (invert == m_State.invertFrontFace)
        return;
    m_State.invertFrontFace = invert;
    ApplyFrontFace();
}

void GfxDeviceGLES::SetForceCullMode(int cullMode)
{
    if (cullMode == m_ForceCullMode)
        return;
    m_ForceCullMode = cullMode;
    // Re-applying the requested state makes the new mode take effect at once. If none has been
    // requested yet, SetRasterState returns, and the mode applies when the first one is set.
    SetRasterState(m_RequestedRasterState);
}

void GfxDeviceGLES::BlendBarrier()
{
    const DeviceCaps& caps = m_Api.Caps();
    // Advanced blending reads the destination pixel, so overlapping draws need a barrier between
    // them unless the hardware orders such reads itself. In other cases this does nothing.
    if (caps.hasAdvancedBlend && !caps.hasAdvancedBlendCoherent && m_Api.Functions().BlendBarrier != nullptr)
        m_Api.Functions().BlendBarrier();
}

void GfxDeviceGLES::SetViewport(const GfxRectInt& rect)
{
    m_State.viewport = rect;
    Framebuffers().SetViewportRect(rect);
}

void GfxDeviceGLES::OnPassRectanglesReset(const FramebufferCacheGLES& cache,
                                          const GfxRectInt& whole)
{
    // Another context's cache may report a reset, and its rectangles must not overwrite the
    // current ones. The order of the tests matters: Framebuffers() needs a current context, so it
    // is asked last.
    if (m_Contexts == nullptr || !m_Contexts->HasCurrent() || &Framebuffers() != &cache)
        return;
    m_State.viewport = whole;
    m_State.scissorRect = whole;
}

void GfxDeviceGLES::SetScissorRect(const GfxRectInt& rect)
{
    // Setting a rectangle implies scissoring. The flag keeps the test from being enabled again for
    // each new rectangle.
    if (!m_State.scissorEnabled)
    {
        m_Api.Enable(kGLCapScissorTest);
        m_State.scissorEnabled = true;
    }
    m_State.scissorRect = rect;
    Framebuffers().SetScissorRect(rect);
}

void GfxDeviceGLES::DisableScissor()
{
    if (!m_State.scissorEnabled)
        return;
    m_Api.Disable(kGLCapScissorTest);
    // The rectangle itself is kept; just the test is off until SetScissorRect turns it on again.
    m_State.scissorEnabled = false;
}
