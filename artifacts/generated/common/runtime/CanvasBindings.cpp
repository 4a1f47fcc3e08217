// Native bodies of the canvas API: Canvas, CanvasGroup, CanvasRenderer and
// RectTransformUtility, and the conversions between a list of UIVertex
// records and one list per vertex channel. A null or dead receiver raises
// NullReferenceException before anything changes; other object arguments
// (materials, textures, meshes, cameras, transforms, canvases) that are null
// or dead count as none.
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Rectf.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Camera/Camera/Camera.h"
#include "Runtime/Core/Scene/Transform/RectTransform.h"
#include "Runtime/Materials/Material/Material.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Textures/Texture/Texture.h"
#include "Runtime/UI/Canvas/Canvas.h"
#include "Runtime/UI/Canvas/CanvasRenderer.h"
#include "Runtime/UI/Canvas/RectTransformUtility.h"
#include "Runtime/UI/CanvasBatches.h"
#include "Runtime/UI/CanvasGroup.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace
{
// --- receivers and object arguments -------------------------------------------

template <class T> T& CanvasReceiverFromWrapper(ScriptingObjectPtr wrapper)
{
    // dynamic_cast yields null both for a null native pointer and for a native object of another
    // class, so a wrapper around the wrong type raises the same NullReferenceException as a null
    // or dead one.
    T* native = dynamic_cast<T*>(GetCachedPtrFromScriptingWrapper(wrapper));
    if (native == nullptr)
        RaiseNullExceptionObject(wrapper);
    // Reached only with a live T: the dereference relies on RaiseNullExceptionObject not
    // returning.
    return *native;
}

// The three typed helpers fix T for the bodies below. Each body calls its helper in the same
// expression as the native method, so the receiver is looked up anew on every call and no pointer
// is kept between calls.
UI::Canvas& CanvasFromWrapper(ScriptingObjectPtr wrapper)
{
    return CanvasReceiverFromWrapper<UI::Canvas>(wrapper);
}

UI::CanvasGroup& CanvasGroupFromWrapper(ScriptingObjectPtr wrapper)
{
    return CanvasReceiverFromWrapper<UI::CanvasGroup>(wrapper);
}

UI::CanvasRenderer& CanvasRendererFromWrapper(ScriptingObjectPtr wrapper)
{
    return CanvasReceiverFromWrapper<UI::CanvasRenderer>(wrapper);
}

template <class T> T* CanvasOptionalArgument(ScriptingObjectPtr wrapper)
{
    // Same lookup as for a receiver but without the raise: null passes on to the native call. An
    // object of another class also becomes null here, so a wrong type is treated as an absent
    // argument and not reported.
    return dynamic_cast<T*>(GetCachedPtrFromScriptingWrapper(wrapper));
}

// Produces exactly 1 or 0 for script code. The setters go the other way with value != 0, so any
// non-zero ScriptingBool counts as true.
ScriptingBool CanvasBool(bool value)
{
    return value ? 1 : 0;
}

// --- managed lists ---------------------------------------------------------------

// A script list checked before anything is written: a List<T> whose elements
// have the size the conversion reads or writes.
struct CanvasList
{
    // Filled by ScriptingListGetFields. items, size and version are pointers into the list object,
    // not copies, so reads see the list's current state and writes through them change the list
    // itself.
    ScriptingListFields fields;
    // Bytes per element as reported for the list's element class. CheckedCanvasList sets it and
    // compares it; the copies take their sizes from kUIVertexChannels or from the element type
    // instead.
    std::int32_t elementSize = 0;

    // The number of elements that may be read, which is the size field clamped to 0 and the array
    // length. With an array of 8, a size of 5 gives 5, a size of 9 gives 8 and a size of -1 gives
    // 0.
    std::int32_t Count() const
    {
        // Never beyond the array, whatever the size field says.
        const std::int32_t length = GetScriptingArrayLength(*fields.items);
        const std::int32_t size = *fields.size;
        return size < 0 ? 0 : (size < length ? size : length);
    }
    // Address of element 0, or null when the list holds no array. The pointer is taken from the
    // list's current array, so one obtained before PrepareForWrite replaces that array no longer
    // points into the list.
    const std::uint8_t* Data() const
    {
        return *fields.items != nullptr
                   ? static_cast<const std::uint8_t*>(ScriptingArrayElementAddress(*fields.items, 0, 0))
                   : nullptr;
    }
    // An array of at least count elements (a new one of exactly count when
    // the one held is shorter), the size set and the version moved on once;
    // where element 0 lies.
    std::uint8_t* PrepareForWrite(std::int32_t count)
    {
        // A reference to the list's own field, so the assignment below installs the new array in
        // the list and not just in a local.
        ScriptingArrayPtr& items = *fields.items;
        // A longer array is kept: with 8 slots and a count of 5 the size becomes 5 and slots 5 to
        // 7 keep their old contents. When a new array is made the old elements are not copied
        // over, so the caller has to fill all count elements.
        if (items == nullptr || ScriptingArrayGetLength(items) < count)
            items = ScriptingArrayNew(fields.elementClass, count);
        *fields.size = count;
        // List<T> enumerators compare the version to notice changes, so a script that is iterating
        // over this list sees that it was modified, as after a change made through the list's own
        // methods.
        ++*fields.version;
        return static_cast<std::uint8_t*>(ScriptingArrayElementAddress(items, 0, 0));
    }
};

// The gate every list passes before a conversion touches it. It only reads, so a conversion can
// check all its lists first and raise on the last one while the others are still unchanged. The
// string what names the list in the messages.
CanvasList CheckedCanvasList(ScriptingObjectPtr list, std::size_t elementSize, const char* what)
{
    // A null list raises here instead of counting as empty; unlike a null material or camera, a
    // list is a required argument.
    ScriptingCheckNotNull(list);
    CanvasList checked;
    if (!ScriptingListGetFields(list, checked.fields))
        RaiseArgumentException("The %s list has to be a List<T>.", what);
    // Only the size is compared, not the element class: a list of any 12-byte value type passes as
    // positions or normals. The raw byte copies need no more than matching sizes, and a mismatch
    // would make them run past elements or misplace them.
    checked.elementSize = ScriptingClassValueSize(checked.fields.elementClass);
    if (checked.elementSize != std::int32_t(elementSize))
        RaiseArgumentException("The %s list holds elements of %d bytes, not %d.", what, checked.elementSize,
                               int(elementSize));
    return checked;
}

// The channels of a UIVertex as they lie in the record and in their lists.
struct UIVertexChannel
{
    // Used only in exception messages, to tell the script which list was refused.
    const char* name;
    // Where the channel starts inside one UIVertex, in bytes. Added once to the base address of
    // the vertex array, after which stepping by sizeof(UIVertex) stays on the same channel.
    std::size_t offset;
    // Bytes per value, the same in the record and in the packed channel list. It is also the
    // element size demanded of that list, so the texture coordinate lists must hold 8-byte
    // elements, two floats each.
    std::size_t size;
};
// In the argument order of the stream bindings.
constexpr UIVertexChannel kUIVertexChannels[] = {
    {"position", offsetof(UIVertex, position), sizeof(Vector3f)},
    {"colour", offsetof(UIVertex, color), sizeof(ColorRGBA32)},
    {"first texture coordinate", offsetof(UIVertex, uv0), 2 * sizeof(float)},
    {"second texture coordinate", offsetof(UIVertex, uv1), 2 * sizeof(float)},
    {"normal", offsetof(UIVertex, normal), sizeof(Vector3f)},
    {"tangent", offsetof(UIVertex, tangent), sizeof(Vector4f)},
};
// Has to equal the number of rows in kUIVertexChannels. The loops over the table and the channel
// arrays built by the stream bindings all use it, and those arrays must list their channels in the
// table's row order.
constexpr int kUIVertexChannelCount = 6;

// The channel copies, for a constant size so that each copy is a plain
// move: count values from every inStride-th byte to every outStride-th, and
// count values picked by index from a packed list to every outStride-th byte.
template <std::size_t Size> struct ChannelCopy
{
    // Both pointers advance by their own stride, so the same loop can read interleaved records and
    // write a packed list. For the colours of a split, value i goes from byte i * sizeof(UIVertex)
    // past the first colour to byte i * 4 of the output.
    static void Strided(std::uint8_t* out, std::size_t outStride, const std::uint8_t* in, std::size_t inStride,
                        std::int32_t count)
    {
        for (std::int32_t i = 0; i < count; ++i, out += outStride, in += inStride)
            std::memcpy(out, in, Size);
    }
    // The input is packed, so entry k starts at k * Size: for positions, index 2 reads 12 bytes
    // from byte 24. Indices are not checked here; the caller must have verified that each one lies
    // inside the list.
    static void Gathered(std::uint8_t* out, std::size_t outStride, const std::uint8_t* in,
                         const std::int32_t* indices, std::int32_t count)
    {
        // The index is widened to size_t before multiplying, so a large index does not overflow 32
        // bits. A negative index would turn into a huge offset, which is why JoinVertexStreams
        // rejects those beforehand.
        for (std::int32_t j = 0; j < count; ++j, out += outStride)
            std::memcpy(out, in + std::size_t(indices[j]) * Size, Size);
    }
};

// Turns a run-time channel size into a template argument, so the switch runs once per channel and
// not once per vertex. Copy is a class template because a function template cannot be passed as a
// template argument; the arguments go on unchanged to its Run.
template <template <std::size_t> class Copy, class... Args> void ForChannelSize(std::size_t size, Args... args)
{
    switch (size)
    {
    case 4:
        return Copy<4>::Run(args...);
    case 8:
        return Copy<8>::Run(args...);
    case 12:
        return Copy<12>::Run(args...);
    // Stands for 16, the tangent. Any size without a case of its own would also be copied as 16
    // bytes, so a channel of a new size needs a case here as well as a table row.
    default:
        return Copy<16>::Run(args...);
    }
}
// Adapter that gives ChannelCopy::Strided the Run name ForChannelSize calls; used when splitting
// records into lists.
template <std::size_t Size> struct StridedChannelCopy
{
    template <class... Args> static void Run(Args... args) { ChannelCopy<Size>::Strided(args...); }
};
// The counterpart for ChannelCopy::Gathered, used when joining lists into records.
template <std::size_t Size> struct GatheredChannelCopy
{
    template <class... Args> static void Run(Args... args) { ChannelCopy<Size>::Gathered(args...); }
};
// Ties the table's sizeof entries to the cases of ForChannelSize. If one of these types changed
// size, its channel could fall into the 16-byte default, so the build stops instead.
static_assert(sizeof(Vector3f) == 12 && sizeof(ColorRGBA32) == 4 && sizeof(Vector4f) == 16,
              "the channel copies handle 4, 8, 12 and 16 bytes");

// Each channel list receives the vertices' values in vertex order.
void SplitVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr const channels[kUIVertexChannelCount])
{
    // Vertex list and all six channel lists are checked before the first PrepareForWrite, so a
    // null or unsuitable list raises with no output resized.
    const CanvasList source = CheckedCanvasList(vertices, sizeof(UIVertex), "vertex");
    CanvasList targets[kUIVertexChannelCount];
    for (int c = 0; c < kUIVertexChannelCount; ++c)
        targets[c] = CheckedCanvasList(channels[c], kUIVertexChannels[c].size, kUIVertexChannels[c].name);

    // The vertex array is of another element type than every channel list,
    // so no output array is the input; a new one leaves the input in place.
    const std::int32_t count = source.Count();
    // Each channel is written in full before the next one starts. If the same list is passed for
    // two channels of equal size, such as positions and normals, it passes the checks and ends up
    // with the values of the later channel.
    for (int c = 0; c < kUIVertexChannelCount; ++c)
    {
        const UIVertexChannel& channel = kUIVertexChannels[c];
        // Done even for no vertices: each output list then gets size 0 and a new version, so
        // values from an earlier call do not remain visible. The copy is skipped, as an empty
        // source may have no array to take an address from.
        std::uint8_t* out = targets[c].PrepareForWrite(count);
        if (count > 0)
            ForChannelSize<StridedChannelCopy>(channel.size, out, channel.size, source.Data() + channel.offset,
                                               sizeof(UIVertex), count);
    }
}

// The index list receives 0, 1, ..., n - 1 for the n vertices.
void MakeSequentialIndices(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    // Only the number of vertices matters here; their contents are not read. Both lists are
    // checked before the index list is resized.
    const CanvasList source = CheckedCanvasList(vertices, sizeof(UIVertex), "vertex");
    CanvasList target = CheckedCanvasList(indices, sizeof(std::int32_t), "index");
    const std::int32_t count = source.Count();
    // The element size check makes this cast fit: each element is exactly four bytes. For three
    // vertices the list becomes 0, 1, 2, the order that makes JoinVertexStreams reproduce the
    // split vertices one for one.
    auto* out = reinterpret_cast<std::int32_t*>(target.PrepareForWrite(count));
    for (std::int32_t i = 0; i < count; ++i)
        out[i] = i;
}

// Record j of the vertex list takes every channel from entry indices[j] of
// its list. Every index is checked against every channel list first: one
// outside raises and no list is written.
void JoinVertexStreams(ScriptingObjectPtr vertices, ScriptingObjectPtr const channels[kUIVertexChannelCount],
                       ScriptingObjectPtr indices)
{
    // All eight lists are checked before their contents are looked at. The vertex list is the only
    // one written; the channel and index lists are inputs.
    CanvasList target = CheckedCanvasList(vertices, sizeof(UIVertex), "vertex");
    CanvasList sources[kUIVertexChannelCount];
    for (int c = 0; c < kUIVertexChannelCount; ++c)
        sources[c] = CheckedCanvasList(channels[c], kUIVertexChannels[c].size, kUIVertexChannels[c].name);
    const CanvasList indexList = CheckedCanvasList(indices, sizeof(std::int32_t), "index");

    // The number of records written is the number of indices, not the length of any channel. With
    // indices 2, 0, 2 the result has three records, the first and third equal copies of entry 2,
    // and entry 1 is not used.
    const std::int32_t count = indexList.Count();
    // Null when the index list holds no array; it is read only for j below count, so an empty list
    // never dereferences it.
    const auto* order = reinterpret_cast<const std::int32_t*>(indexList.Data());
    for (std::int32_t j = 0; j < count; ++j)
    {
        const std::int32_t index = order[j];
        // Each channel is tested against its own length, since the lists need not be equally long.
        // With 4 positions and 3 normals, index 3 passes the position check and raises on the
        // normals. Entries that no index names may be missing without harm.
        for (int c = 0; c < kUIVertexChannelCount; ++c)
        {
            if (index < 0 || index >= sources[c].Count())
                RaiseArgumentException("Index %d (entry %d of the index list) is outside the %s list of %d entries.",
                                       index, j, kUIVertexChannels[c].name, sources[c].Count());
        }
    }

    // Nothing raises past the checks, and no channel or index array is the
    // vertex array (their element types differ): the records are written in
    // place, and a new vertex array leaves the others where they are.
    std::uint8_t* written = target.PrepareForWrite(count);
    // The vertex list has already been set to size 0 at this point. Leaving here avoids using the
    // channel lists' data, which may be empty because no index required an entry.
    if (count == 0)
        return;
    // One channel at a time over all records: the output starts at the channel's offset in record
    // 0 and steps by whole records, so six passes fill the six channels of each vertex. Bytes of
    // UIVertex outside these channels are not written.
    for (int c = 0; c < kUIVertexChannelCount; ++c)
    {
        const UIVertexChannel& channel = kUIVertexChannels[c];
        ForChannelSize<GatheredChannelCopy>(channel.size, written + channel.offset, sizeof(UIVertex),
                                            sources[c].Data(), order, count);
    }
}

// --- Canvas ----------------------------------------------------------------------

std::int32_t CanvasGetRenderModeBody(ScriptingObjectPtr self)
{
    return CanvasFromWrapper(self).GetRenderMode();
}

// The mode arrives as a plain integer and is handed on without a range check at this level.
void CanvasSetRenderModeBody(ScriptingObjectPtr self, std::int32_t mode)
{
    CanvasFromWrapper(self).SetRenderMode(mode);
}

ScriptingBool CanvasGetIsRootCanvasBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasFromWrapper(self).IsRootCanvas());
}

// The native camera is turned into its script object, so the caller gets a wrapper and not a
// pointer.
ScriptingObjectPtr CanvasGetWorldCameraBody(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(CanvasFromWrapper(self).GetCamera());
}

float CanvasGetScaleFactorBody(ScriptingObjectPtr self)
{
    return CanvasFromWrapper(self).GetScaleFactor();
}

void CanvasSetScaleFactorBody(ScriptingObjectPtr self, float factor)
{
    CanvasFromWrapper(self).SetScaleFactor(factor);
}

float CanvasGetReferencePixelsPerUnitBody(ScriptingObjectPtr self)
{
    return CanvasFromWrapper(self).GetReferencePixelsPerUnit();
}

void CanvasSetReferencePixelsPerUnitBody(ScriptingObjectPtr self, float value)
{
    CanvasFromWrapper(self).SetReferencePixelsPerUnit(value);
}

ScriptingBool CanvasGetPixelPerfectBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasFromWrapper(self).GetPixelPerfect());
}

std::int32_t CanvasGetRenderOrderBody(ScriptingObjectPtr self)
{
    return CanvasFromWrapper(self).GetRenderOrder();
}

ScriptingBool CanvasGetOverrideSortingBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasFromWrapper(self).GetOverrideSorting());
}

void CanvasSetOverrideSortingBody(ScriptingObjectPtr self, ScriptingBool value)
{
    CanvasFromWrapper(self).SetOverrideSorting(value != 0);
}

std::int32_t CanvasGetSortingOrderBody(ScriptingObjectPtr self)
{
    return CanvasFromWrapper(self).GetSortingOrder();
}

void CanvasSetSortingOrderBody(ScriptingObjectPtr self, std::int32_t order)
{
    CanvasFromWrapper(self).SetSortingOrder(order);
}

std::int32_t CanvasGetSortingLayerIDBody(ScriptingObjectPtr self)
{
    return CanvasFromWrapper(self).GetSortingLayerID();
}

void CanvasSetSortingLayerIDBody(ScriptingObjectPtr self, std::int32_t id)
{
    CanvasFromWrapper(self).SetSortingLayerID(id);
}

// A static call: there is no receiver, so unlike the other Canvas bodies it has nothing to check
// and raises no NullReferenceException for one.
ScriptingObjectPtr CanvasGetDefaultCanvasMaterialBody()
{
    return GetOrCreateManagedWrapper(UI::Canvas::GetDefaultCanvasMaterial());
}

// --- CanvasGroup -----------------------------------------------------------------

float CanvasGroupGetAlphaBody(ScriptingObjectPtr self)
{
    return CanvasGroupFromWrapper(self).GetAlpha();
}

// The value is passed on as given; nothing is clamped here.
void CanvasGroupSetAlphaBody(ScriptingObjectPtr self, float alpha)
{
    CanvasGroupFromWrapper(self).SetAlpha(alpha);
}

ScriptingBool CanvasGroupGetInteractableBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasGroupFromWrapper(self).GetInteractable());
}

ScriptingBool CanvasGroupGetBlocksRaycastsBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasGroupFromWrapper(self).GetBlocksRaycasts());
}

ScriptingBool CanvasGroupGetIgnoreParentGroupsBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasGroupFromWrapper(self).GetIgnoreParentGroups());
}

// --- CanvasRenderer --------------------------------------------------------------

void CanvasRendererSetColorBody(ScriptingObjectPtr self, const ColorRGBAf* color)
{
    CanvasRendererFromWrapper(self).SetColor(*color);
}

ColorRGBAf CanvasRendererGetColorBody(ScriptingObjectPtr self)
{
    return CanvasRendererFromWrapper(self).GetColor();
}

void CanvasRendererEnableRectClippingBody(ScriptingObjectPtr self, const Rectf* rect)
{
    CanvasRendererFromWrapper(self).EnableRectClipping(*rect);
}

void CanvasRendererDisableRectClippingBody(ScriptingObjectPtr self)
{
    CanvasRendererFromWrapper(self).DisableRectClipping();
}

// Marks the canvas's drawing order dirty: the canvas registers the renderer's
// requests again, the pop request included or dropped.
void CanvasRendererSetHasPopInstructionBody(ScriptingObjectPtr self, ScriptingBool value)
{
    CanvasRendererFromWrapper(self).SetHasPopInstruction(value != 0);
}

std::int32_t CanvasRendererGetMaterialCountBody(ScriptingObjectPtr self)
{
    return CanvasRendererFromWrapper(self).GetMaterialCount();
}

void CanvasRendererSetMaterialCountBody(ScriptingObjectPtr self, std::int32_t count)
{
    CanvasRendererFromWrapper(self).SetMaterialCount(count);
}

// A null, dead or differently typed material reaches SetMaterial as null, while the index is
// passed unchecked. Only the receiver can raise here.
void CanvasRendererSetMaterialBody(ScriptingObjectPtr self, ScriptingObjectPtr material, std::int32_t index)
{
    CanvasRendererFromWrapper(self).SetMaterial(CanvasOptionalArgument<Orvix::Material>(material), index);
}

void CanvasRendererSetPopMaterialCountBody(ScriptingObjectPtr self, std::int32_t count)
{
    CanvasRendererFromWrapper(self).SetPopMaterialCount(count);
}

// Same argument handling as CanvasRendererSetMaterialBody, but for the separate set of pop
// materials.
void CanvasRendererSetPopMaterialBody(ScriptingObjectPtr self, ScriptingObjectPtr material, std::int32_t index)
{
    CanvasRendererFromWrapper(self).SetPopMaterial(CanvasOptionalArgument<Orvix::Material>(material), index);
}

void CanvasRendererSetTextureBody(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    CanvasRendererFromWrapper(self).SetTexture(CanvasOptionalArgument<Texture>(texture));
}

// An absent mesh is passed on as null and does not raise, so the script can hand over null
// deliberately.
void CanvasRendererSetMeshBody(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    CanvasRendererFromWrapper(self).SetMesh(CanvasOptionalArgument<Mesh>(mesh));
}

void CanvasRendererClearBody(ScriptingObjectPtr self)
{
    CanvasRendererFromWrapper(self).Clear();
}

// No receiver: the call works on the lists alone and touches no CanvasRenderer.
void CanvasRendererSplitUIVertexStreamsBody(ScriptingObjectPtr vertices, ScriptingObjectPtr positions,
                                            ScriptingObjectPtr colors, ScriptingObjectPtr uv0s,
                                            ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                                            ScriptingObjectPtr tangents)
{
    // The order must follow the rows of kUIVertexChannels. The size check would catch most
    // mix-ups, but swapping uv0s with uv1s or positions with normals would go unnoticed because
    // their sizes are equal.
    ScriptingObjectPtr const channels[kUIVertexChannelCount] = {positions, colors, uv0s, uv1s, normals, tangents};
    SplitVertexStreams(vertices, channels);
}

// Registered as SplitIndiciesStreamsInternal; that spelling is part of the call's name, so it
// should not be tidied to match this function.
void CanvasRendererSplitIndicesStreamsBody(ScriptingObjectPtr vertices, ScriptingObjectPtr indices)
{
    MakeSequentialIndices(vertices, indices);
}

// The reverse of the split: here vertices is the output and the other seven lists are inputs,
// although the leading parameters stand in the same order.
void CanvasRendererCreateUIVertexStreamBody(ScriptingObjectPtr vertices, ScriptingObjectPtr positions,
                                            ScriptingObjectPtr colors, ScriptingObjectPtr uv0s,
                                            ScriptingObjectPtr uv1s, ScriptingObjectPtr normals,
                                            ScriptingObjectPtr tangents, ScriptingObjectPtr indices)
{
    ScriptingObjectPtr const channels[kUIVertexChannelCount] = {positions, colors, uv0s, uv1s, normals, tangents};
    JoinVertexStreams(vertices, channels, indices);
}

ScriptingBool CanvasRendererGetCullBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasRendererFromWrapper(self).GetCull());
}

void CanvasRendererSetCullBody(ScriptingObjectPtr self, ScriptingBool cull)
{
    CanvasRendererFromWrapper(self).SetCull(cull != 0);
}

std::int32_t CanvasRendererGetAbsoluteDepthBody(ScriptingObjectPtr self)
{
    return CanvasRendererFromWrapper(self).GetAbsoluteDepth();
}

ScriptingBool CanvasRendererGetHasMovedBody(ScriptingObjectPtr self)
{
    return CanvasBool(CanvasRendererFromWrapper(self).GetHasMoved());
}

// --- RectTransformUtility --------------------------------------------------------

ScriptingBool RectTransformUtilityRectangleContainsScreenPointBody(ScriptingObjectPtr rectTransform,
                                                                   const Vector2f* screenPoint,
                                                                   ScriptingObjectPtr camera)
{
    // There is no receiver, so a null transform or camera raises nothing here and goes to the
    // native test as a null pointer. Only the screen point is dereferenced directly.
    return CanvasBool(RectTransformUtility::RectangleContainsScreenPoint(
        CanvasOptionalArgument<RectTransform>(rectTransform), *screenPoint, CanvasOptionalArgument<Camera>(camera)));
}

// The result goes back through the last pointer instead of a return value. The element is looked
// up as a Transform, so a plain Transform is accepted here, whereas PixelAdjustRect below would
// receive null for it.
void RectTransformUtilityPixelAdjustPointBody(const Vector2f* point, ScriptingObjectPtr elementTransform,
                                              ScriptingObjectPtr canvas, Vector2f* result)
{
    *result = RectTransformUtility::PixelAdjustPoint(*point, CanvasOptionalArgument<Transform>(elementTransform),
                                                     CanvasOptionalArgument<UI::Canvas>(canvas));
}

// Returns the rectangle by value, unlike the point version. The transform must be a RectTransform
// to get through the cast.
Rectf RectTransformUtilityPixelAdjustRectBody(ScriptingObjectPtr rectTransform, ScriptingObjectPtr canvas)
{
    return RectTransformUtility::PixelAdjustRect(CanvasOptionalArgument<RectTransform>(rectTransform),
                                                 CanvasOptionalArgument<UI::Canvas>(canvas));
}

// --- registration ----------------------------------------------------------------

#define ORVIX_CANVAS_BINDING(type, member, body)                                                \
    void Register_OrvixEngine_##type##_##member()                                               \
    {                                                                                           \
        AddInternalCall("OrvixEngine." #type "::" #member, reinterpret_cast<const void*>(&body)); \
    }

// Each line defines one function that registers a body under a name such as
// OrvixEngine.Canvas::get_renderMode. The body is passed as an untyped address, so the compiler
// cannot compare its signature with the script declaration; parameters and return type must be
// kept in step by hand. Defining the function registers nothing until it is also listed in
// kCanvasBindings.
ORVIX_CANVAS_BINDING(Canvas, get_renderMode, CanvasGetRenderModeBody)
ORVIX_CANVAS_BINDING(Canvas, set_renderMode, CanvasSetRenderModeBody)
ORVIX_CANVAS_BINDING(Canvas, get_isRootCanvas, CanvasGetIsRootCanvasBody)
ORVIX_CANVAS_BINDING(Canvas, get_worldCamera, CanvasGetWorldCameraBody)
ORVIX_CANVAS_BINDING(Canvas, get_scaleFactor, CanvasGetScaleFactorBody)
ORVIX_CANVAS_BINDING(Canvas, set_scaleFactor, CanvasSetScaleFactorBody)
ORVIX_CANVAS_BINDING(Canvas, get_referencePixelsPerUnit, CanvasGetReferencePixelsPerUnitBody)
ORVIX_CANVAS_BINDING(Canvas, set_referencePixelsPerUnit, CanvasSetReferencePixelsPerUnitBody)
ORVIX_CANVAS_BINDING(Canvas, get_pixelPerfect, CanvasGetPixelPerfectBody)
ORVIX_CANVAS_BINDING(Canvas, get_renderOrder, CanvasGetRenderOrderBody)
ORVIX_CANVAS_BINDING(Canvas, get_overrideSorting, CanvasGetOverrideSortingBody)
ORVIX_CANVAS_BINDING(Canvas, set_overrideSorting, CanvasSetOverrideSortingBody)
ORVIX_CANVAS_BINDING(Canvas, get_sortingOrder, CanvasGetSortingOrderBody)
ORVIX_CANVAS_BINDING(Canvas, set_sortingOrder, CanvasSetSortingOrderBody)
ORVIX_CANVAS_BINDING(Canvas, get_sortingLayerID, CanvasGetSortingLayerIDBody)
ORVIX_CANVAS_BINDING(Canvas, set_sortingLayerID, CanvasSetSortingLayerIDBody)
ORVIX_CANVAS_BINDING(Canvas, GetDefaultCanvasMaterial, CanvasGetDefaultCanvasMaterialBody)

ORVIX_CANVAS_BINDING(CanvasGroup, get_alpha, CanvasGroupGetAlphaBody)
ORVIX_CANVAS_BINDING(CanvasGroup, set_alpha, CanvasGroupSetAlphaBody)
ORVIX_CANVAS_BINDING(CanvasGroup, get_interactable, CanvasGroupGetInteractableBody)
ORVIX_CANVAS_BINDING(CanvasGroup, get_blocksRaycasts, CanvasGroupGetBlocksRaycastsBody)
ORVIX_CANVAS_BINDING(CanvasGroup, get_ignoreParentGroups, CanvasGroupGetIgnoreParentGroupsBody)

ORVIX_CANVAS_BINDING(CanvasRenderer, INTERNAL_CALL_SetColor, CanvasRendererSetColorBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, GetColor, CanvasRendererGetColorBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, INTERNAL_CALL_EnableRectClipping, CanvasRendererEnableRectClippingBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, DisableRectClipping, CanvasRendererDisableRectClippingBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, set_hasPopInstruction, CanvasRendererSetHasPopInstructionBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, get_materialCount, CanvasRendererGetMaterialCountBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, set_materialCount, CanvasRendererSetMaterialCountBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, SetMaterial, CanvasRendererSetMaterialBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, set_popMaterialCount, CanvasRendererSetPopMaterialCountBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, SetPopMaterial, CanvasRendererSetPopMaterialBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, SetTexture, CanvasRendererSetTextureBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, SetMesh, CanvasRendererSetMeshBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, Clear, CanvasRendererClearBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, SplitUIVertexStreamsInternal, CanvasRendererSplitUIVertexStreamsBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, SplitIndiciesStreamsInternal, CanvasRendererSplitIndicesStreamsBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, CreateUIVertexStreamInternal, CanvasRendererCreateUIVertexStreamBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, get_cull, CanvasRendererGetCullBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, set_cull, CanvasRendererSetCullBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, get_absoluteDepth, CanvasRendererGetAbsoluteDepthBody)
ORVIX_CANVAS_BINDING(CanvasRenderer, get_hasMoved, CanvasRendererGetHasMovedBody)

ORVIX_CANVAS_BINDING(RectTransformUtility, INTERNAL_CALL_RectangleContainsScreenPoint,
                     RectTransformUtilityRectangleContainsScreenPointBody)
ORVIX_CANVAS_BINDING(RectTransformUtility, INTERNAL_CALL_PixelAdjustPoint, RectTransformUtilityPixelAdjustPointBody)
ORVIX_CANVAS_BINDING(RectTransformUtility, PixelAdjustRect, RectTransformUtilityPixelAdjustRectBody)
#undef ORVIX_CANVAS_BINDING

const ScriptBindingRegistrationFunction kCanvasBindings[] = {
    &Register_OrvixEngine_Canvas_get_renderMode,
    &Register_OrvixEngine_Canvas_set_renderMode,
    &Register_OrvixEngine_Canvas_get_isRootCanvas,
    &Register_OrvixEngine_Canvas_get_worldCamera,
    &Register_OrvixEngine_Canvas_get_scaleFactor,
    &Register_OrvixEngine_Canvas_set_scaleFactor,
    &Register_OrvixEngine_Canvas_get_referencePixelsPerUnit,
    &Register_OrvixEngine_Canvas_set_referencePixelsPerUnit,
    &Register_OrvixEngine_Canvas_get_pixelPerfect,
    &Register_OrvixEngine_Canvas_get_renderOrder,
    &Register_OrvixEngine_Canvas_get_overrideSorting,
    &Register_OrvixEngine_Canvas_set_overrideSorting,
    &Register_OrvixEngine_Canvas_get_sortingOrder,
    &Register_OrvixEngine_Canvas_set_sortingOrder,
    &Register_OrvixEngine_Canvas_get_sortingLayerID,
    &Register_OrvixEngine_Canvas_set_sortingLayerID,
    &Register_OrvixEngine_Canvas_GetDefaultCanvasMaterial,
    &Register_OrvixEngine_CanvasGroup_get_alpha,
    &Register_OrvixEngine_CanvasGroup_set_alpha,
    &Register_OrvixEngine_CanvasGroup_get_interactable,
    &Register_OrvixEngine_CanvasGroup_get_blocksRaycasts,
    &Register_OrvixEngine_CanvasGroup_get_ignoreParentGroups,
    &Register_OrvixEngine_CanvasRenderer_INTERNAL_CALL_SetColor,
    &Register_OrvixEngine_CanvasRenderer_GetColor,
    &Register_OrvixEngine_CanvasRenderer_INTERNAL_CALL_EnableRectClipping,
    &Register_OrvixEngine_CanvasRenderer_DisableRectClipping,
    &Register_OrvixEngine_CanvasRenderer_set_hasPopInstruction,
    &Register_OrvixEngine_CanvasRenderer_get_materialCount,
    &Register_OrvixEngine_CanvasRenderer_set_materialCount,
    &Register_OrvixEngine_CanvasRenderer_SetMaterial,
    &Register_OrvixEngine_CanvasRenderer_set_popMaterialCount,
    &Register_OrvixEngine_CanvasRenderer_SetPopMaterial,
    &Register_OrvixEngine_CanvasRenderer_SetTexture,
    &Register_OrvixEngine_CanvasRenderer_SetMesh,
    &Register_OrvixEngine_CanvasRenderer_Clear,
    &Register_OrvixEngine_CanvasRenderer_SplitUIVertexStreamsInternal,
    &Register_OrvixEngine_CanvasRenderer_SplitIndiciesStreamsInternal,
    &Register_OrvixEngine_CanvasRenderer_CreateUIVertexStreamInternal,
    &Register_OrvixEngine_CanvasRenderer_get_cull,
    &Register_OrvixEngine_CanvasRenderer_set_cull,
    &Register_OrvixEngine_CanvasRenderer_get_absoluteDepth,
    &Register_OrvixEngine_CanvasRenderer_get_hasMoved,
    &Register_OrvixEngine_RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint,
    &Register_OrvixEngine_RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint,
    &Register_OrvixEngine_RectTransformUtility_PixelAdjustRect,
};
// Stops the build when an entry is added to or dropped from the table without updating the total,
// 17 + 5 + 20 + 3 = 45. It counts entries only, so an entry listed twice in place of another would
// still pass.
static_assert(sizeof(kCanvasBindings) / sizeof(kCanvasBindings[0]) == 45, "17 canvas, 5 group, 20 renderer, 3 utility");
// Constructing this object hands the whole table to the registration code; nothing else in the
// code here refers to the table's functions or calls them.
const ScriptBindingRegistrationList s_CanvasBindings(kCanvasBindings);
} // namespace
