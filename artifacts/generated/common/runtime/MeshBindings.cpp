// Native bodies of OrvixEngine.Mesh and OrvixEngine.MeshFilter. A mesh whose
// readable flag is off refuses every channel and index access from scripts
// with a logged error naming it; getters then answer a new empty array.
// Content errors (sizes, index ranges) are the mesh's own reports. Main thread.
#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Math/ColorRGBA.h"
#include "Runtime/Base/Math/Vector2f.h"
#include "Runtime/Base/Math/Vector3f.h"
#include "Runtime/Base/Math/Vector4f.h"
#include "Runtime/Camera/MeshRenderer/MeshFilter.h"
#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/Meshes/Mesh/Mesh.h"
#include "Runtime/Meshes/VertexData/VertexData.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Gives scripts access to native meshes: a binding body turns the wrapper into its native object,
// and the channel and index bodies then ask the readability guard before touching data. Setters
// view the managed array or list in place and pass pointer and count to the mesh. Getters allocate
// a managed array and have it filled from vertex data, by the mesh, or from a temporary index
// list. The macro near the end wraps bodies in registration functions, and the table after it
// hands those to the registration list, so a new binding needs a body, a macro line and a table
// entry.
Mesh* MeshFromWrapper(ScriptingObjectPtr self)
{
    return NativeFromScriptingWrapperChecked<Mesh>(self);
}

// The readability guard: logs "Not allowed to <verb> <what> on mesh '<name>'"
// as an error (no source file) and answers false for an unreadable mesh.
bool MeshAllowsScriptAccess(const Mesh& mesh, const char* verb, const char* what)
{
    // The readable path leaves here before any string work, so the check costs a readable mesh one
    // flag test.
    if (mesh.GetIsReadable())
        return true;
    // Held in a local because both formatting passes below read its characters, and they must see
    // the same text for the measured length to fit.
    const std::string name = mesh.GetName();
    // The first pass writes nothing and only measures. For verb "access", what "vertices" and a
    // mesh named Rock the result is 45 characters, without the terminator.
    const int length = std::snprintf(nullptr, 0, "Not allowed to %s %s on mesh '%s'", verb, what, name.c_str());
    std::string message(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    // The size passed is one more than the string's, since snprintf counts the terminator: 46 for
    // a 45-character message. The terminator lands on the string's own closing null. If measuring
    // failed, the string is empty and the size is 1, so only that null is written.
    std::snprintf(message.data(), message.size() + 1, "Not allowed to %s %s on mesh '%s'", verb, what,
                  name.c_str());
    // The instance ID ties the log entry to the mesh, beside the name already in the text.
    ReportLogMessage(message.c_str(), 0, "", 0, kLogModeError, mesh.GetInstanceID());
    return false;
}

// The class is looked up by name on each call; no result is kept here.
ScriptingClassPtr MeshScriptClass(const char* namespaceName, const char* name)
{
    return FindScriptingClass("OrvixEngine.dll", namespaceName, name);
}

// The length is signed, so callers cast their unsigned vertex and index counts first. A length of
// 0 is the ordinary way for a getter to answer "nothing".
ScriptingArrayPtr NewMeshScriptArray(const char* namespaceName, const char* name, std::int32_t length)
{
    return ScriptingArrayNew(MeshScriptClass(namespaceName, name), length);
}

// The elements of a managed array as (data, count); null gives (null, 0).
struct MeshArrayView
{
    // Points into the managed array itself, not at a copy, so a view should be used up within the
    // call that made it. Untyped; the setters cast it to the element type they asked for.
    const void* data = nullptr;
    // Counts elements of the size the caller asked for, not bytes.
    std::uint32_t count = 0;
};

// The count is the array's own length, with no comparison of element sizes. The caller must
// therefore pass the size of the array's real element type, as the setters do with Vector3f for a
// Vector3 array. ViewOfScriptList, by contrast, does compare byte sizes.
MeshArrayView ViewOfScriptArray(ScriptingArrayPtr array, std::size_t elementSize)
{
    MeshArrayView view;
    const std::int32_t length = GetScriptingArrayLength(array);
    // The address of element 0 is only asked for when that element exists; otherwise the view
    // keeps its (null, 0) defaults.
    if (length > 0)
    {
        view.data = ScriptingArrayElementAddress(array, 0, elementSize);
        view.count = static_cast<std::uint32_t>(length);
    }
    return view;
}

// A List<T>: its backing array's first count elements, read as elementSize
// bytes each and never past the array. A null list gives (null, 0); anything
// that is no List<T> raises ArgumentException.
MeshArrayView ViewOfScriptList(ScriptingObjectPtr list, std::size_t elementSize)
{
    MeshArrayView view;
    if (list == nullptr)
        return view;
    // The list's fields by position (a name search per call cost more than
    // the copy it serves).
    ScriptingListFields fields;
    // On success the fields hold the addresses of the list's items and size slots, not their
    // values, which is why both are copied out with memcpy below. The raise must not return, since
    // the fields would then be read unfilled.
    if (!ScriptingListGetFields(list, fields))
        RaiseArgumentException("The list has to be a List<T>.");
    ScriptingArrayPtr items;
    std::memcpy(&items, fields.items, sizeof(items));
    std::int32_t size;
    std::memcpy(&size, fields.size, sizeof(size));
    // Never past the backing array, whatever element type the list really has.
    const std::int32_t length = GetScriptingArrayLength(items);
    // Capacity in bytes, using the element size of the array's actual class rather than the
    // requested one. The class is only asked for when the length is positive, so an absent or
    // empty array gives 0 bytes.
    const std::size_t arrayBytes =
        length > 0 ? static_cast<std::size_t>(length) *
                         static_cast<std::size_t>(ScriptingArrayClassGetElementSize(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(items))))
                   : 0;
    // The sign test comes first because a negative size cast to size_t would be huge. Example: 4
    // elements of 8 bytes in a full array give 32 bytes; read as 12-byte elements they would need
    // 48, so the count drops to 32 / 12 = 2, and the 8 bytes left over are ignored. A matching
    // list of 5 in an array of 8 needs 60 of 96 bytes and keeps its 5.
    if (size < 0 || static_cast<std::size_t>(size) * elementSize > arrayBytes)
        size = static_cast<std::int32_t>(arrayBytes / elementSize);
    if (size > 0)
    {
        // Only the used part of the backing array is exposed: the count is the list's size, not
        // its capacity.
        view.data = ScriptingArrayElementAddress(items, 0, elementSize);
        view.count = static_cast<std::uint32_t>(size);
    }
    return view;
}

// A new array of the channel's values, vertex-count long (0 without vertex
// data); empty when the layout has no such channel. Float channels of the
// wanted width are copied by stride; other formats convert.
ScriptingArrayPtr CopyChannelOut(const Mesh& mesh, int channel, int dimension, const char* elementName)
{
    // Channel layout and data pointer are separate questions: a layout can name the channel while
    // no vertex data exists, and both cases must end in an empty array.
    const VertexData& data = mesh.GetVertexData();
    const ChannelInfo& info = data.GetChannel(channel);
    if (!info.IsValid())
        return NewMeshScriptArray("OrvixEngine", elementName, 0);
    const std::uint32_t count = data.GetDataPtr() != nullptr ? data.GetVertexCount() : 0;
    ScriptingArrayPtr array = NewMeshScriptArray("OrvixEngine", elementName, static_cast<std::int32_t>(count));
    // Stops before the address of element 0 is taken in an array that has none.
    if (count == 0)
        return array;
    // The managed element must be exactly this many bytes, so dimension and elementName have to
    // agree: 3 with Vector3 gives 12, 4 with Vector4 gives 16.
    const std::size_t elementSize = sizeof(float) * static_cast<std::size_t>(dimension);
    auto* out = static_cast<std::uint8_t*>(ScriptingArrayElementAddress(array, 0, elementSize));
    // A wider float channel qualifies too, because its leading floats are the wanted ones: four
    // stored floats read as Vector3 give the first 12 bytes of each vertex. A narrower one, such
    // as two floats for a Vector3, goes to the conversion below.
    if (info.format == kVertexFormatFloat && info.dimension >= dimension)
    {
        const StreamInfo& stream = data.GetStream(info.stream);
        // Two offsets add up: where the stream starts in the vertex data, and where the channel
        // sits within one vertex of that stream.
        const std::uint8_t* source = data.GetDataPtr() + stream.offset + info.offset;
        // A stride equal to the element size means the stream holds nothing but this channel,
        // packed tightly, so one copy serves: 100 vertices of 12 bytes are 1200 bytes. With
        // interleaved data the same copy would pull in neighbouring channels.
        if (stream.stride == elementSize)
        {
            std::memcpy(out, source, elementSize * count);
            return array;
        }
        // Source and destination advance by different steps. With a stride of 32 and 12-byte
        // elements, vertex 2 is read 64 bytes into the source and written 24 bytes into the array.
        for (std::uint32_t v = 0; v < count; ++v, source += stream.stride, out += elementSize)
            std::memcpy(out, source, elementSize);
        return array;
    }
    // Describes the managed array as vertex data with a single float channel, so the conversion
    // writes straight into it and no second copy follows. The mask has just this channel's bit
    // set, which keeps the others out.
    VertexData view;
    view.InitExternalView(out, count, channel, kVertexFormatFloat, dimension);
    ConvertVertexChannels(count, 1u << channel, data, view);
    return array;
}

// Copies the native list into a new Int32 array, so callers can let their temporary list go as
// soon as this returns. An empty list skips the copy and gives an empty array.
ScriptingArrayPtr IndicesToScriptArray(const dynamic_array<std::int32_t>& indices)
{
    const auto count = static_cast<std::int32_t>(indices.size());
    ScriptingArrayPtr array = NewMeshScriptArray("System", "Int32", count);
    if (count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(std::int32_t)), indices.data(),
                    indices.size() * sizeof(std::int32_t));
    return array;
}

// Getters answer this rather than null when access is refused or a channel is missing, so a script
// can read the length without a null test.
ScriptingArrayPtr EmptyMeshScriptArray(const char* namespaceName, const char* name)
{
    return NewMeshScriptArray(namespaceName, name, 0);
}

// MeshFilter -------------------------------------------------------------------------

ScriptingObjectPtr MeshFilterGetMeshBody(ScriptingObjectPtr self)
{
    // Asks for the instantiated mesh, where get_sharedMesh asks for the shared one. The two
    // setters both end in SetSharedMesh.
    return GetOrCreateManagedWrapper(NativeFromScriptingWrapperChecked<MeshFilter>(self)->GetInstantiatedMesh());
}

// Through the wrapper's native pointer: a wrapper whose mesh is gone clears.
void MeshFilterSetMeshBody(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    MeshFilter* filter = NativeFromScriptingWrapperChecked<MeshFilter>(self);
    // Typed as Object, since only its instance ID is needed; whether it is a mesh is not tested
    // here.
    Object* native = GetCachedPtrFromScriptingWrapper(mesh);
    filter->SetSharedMesh(native != nullptr ? native->GetInstanceID() : kInstanceIDNone);
}

// Reads the shared mesh without going through GetInstantiatedMesh, so the two getters need not be
// interchangeable for a caller.
ScriptingObjectPtr MeshFilterGetSharedMeshBody(ScriptingObjectPtr self)
{
    return GetOrCreateManagedWrapper(NativeFromScriptingWrapperChecked<MeshFilter>(self)->GetSharedMesh());
}

// Takes the ID from the wrapper without looking at its native pointer. Unlike set_mesh, there is
// no step here that turns a wrapper whose mesh is gone into kInstanceIDNone.
void MeshFilterSetSharedMeshBody(ScriptingObjectPtr self, ScriptingObjectPtr mesh)
{
    NativeFromScriptingWrapperChecked<MeshFilter>(self)->SetSharedMesh(GetInstanceIDFromScriptingWrapper(mesh));
}

// Mesh: creation, layout, flags ------------------------------------------------------

void MeshInternalCreateBody(ScriptingObjectPtr self)
{
    // If no object comes back, the wrapper is left unconnected and the steps below are skipped.
    Mesh* mesh = NewObjectOfClass<Mesh>(kMemBaseObject, kCreateObjectDefault);
    if (mesh == nullptr)
        return;
    // The order matters: the mesh gets its identity and its default state before the wrapper is
    // connected, so scripts never reach a half-prepared mesh through it. The after-load step comes
    // last, when ID, defaults and wrapper are in place.
    mesh->AllocateInstanceID();
    mesh->Reset();
    ConnectScriptingWrapper(self, mesh);
    mesh->OnAfterLoad(kAfterLoadCreatedAtRuntime);
}

// Does not consult the readable flag, so the call goes through on an unreadable mesh too. A
// nonzero flag asks the mesh to keep its vertex layout.
void MeshClearBody(ScriptingObjectPtr self, ScriptingBool keepVertexLayout)
{
    MeshFromWrapper(self)->Clear(keepVertexLayout != 0);
}

// Reports the same flag the guard tests, but without logging, so a script can ask before it tries
// an access.
ScriptingBool MeshGetCanAccessBody(ScriptingObjectPtr self)
{
    return MeshFromWrapper(self)->GetIsReadable() ? 1 : 0;
}

// Not guarded: the count reads no channel contents, so it is answered for unreadable meshes as
// well.
std::int32_t MeshGetVertexCountBody(ScriptingObjectPtr self)
{
    return static_cast<std::int32_t>(MeshFromWrapper(self)->GetVertexCount());
}

// Like the vertex count, answered without the readability check.
std::int32_t MeshGetSubMeshCountBody(ScriptingObjectPtr self)
{
    return static_cast<std::int32_t>(MeshFromWrapper(self)->GetSubMeshCount());
}

// Silent on an unreadable mesh.
void MeshMarkDynamicBody(ScriptingObjectPtr self)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (mesh->GetIsReadable())
        mesh->MarkDynamic();
}

// The verb "call" and the parentheses make the refusal read "Not allowed to call
// RecalculateBounds() on mesh ...", whereas channel properties use "access".
void MeshRecalculateBoundsBody(ScriptingObjectPtr self)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (MeshAllowsScriptAccess(*mesh, "call", "RecalculateBounds()"))
        mesh->RecalculateBoundsAndNotify();
}

// Mesh: vertex channels ---------------------------------------------------------------

ScriptingArrayPtr MeshGetVerticesBody(ScriptingObjectPtr self)
{
    // The guard comes first in this and the other channel getters, so a refused read allocates
    // nothing but the empty array.
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "vertices"))
        return EmptyMeshScriptArray("OrvixEngine", "Vector3");
    return CopyChannelOut(*mesh, kShaderChannelVertex, 3, "Vector3");
}

// A null or empty array still reaches the mesh, as a null pointer with count 0; what that means is
// left to SetVertices. The length is not compared with the current vertex count here.
void MeshSetVerticesBody(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "vertices"))
        return;
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(Vector3f));
    mesh->SetVertices(static_cast<const Vector3f*>(view.data), view.count);
}

// List form of the setter. The guard runs before the list is examined, so on an unreadable mesh a
// wrong list type is logged as a refusal and raises no exception.
void MeshSetVerticesInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "vertices"))
        return;
    // Only the list's used elements are passed on: 5 vertices in a list with room for 8 give a
    // count of 5.
    const MeshArrayView view = ViewOfScriptList(list, sizeof(Vector3f));
    mesh->SetVertices(static_cast<const Vector3f*>(view.data), view.count);
}

// Same path as the vertices, on the normal channel. A mesh without normals gives an empty array,
// not one filled with zeros.
ScriptingArrayPtr MeshGetNormalsBody(ScriptingObjectPtr self)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "normals"))
        return EmptyMeshScriptArray("OrvixEngine", "Vector3");
    return CopyChannelOut(*mesh, kShaderChannelNormal, 3, "Vector3");
}

// The count goes to the mesh as given; comparing it with the vertex count is the mesh's own
// business.
void MeshSetNormalsBody(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "normals"))
        return;
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(Vector3f));
    mesh->SetNormals(static_cast<const Vector3f*>(view.data), view.count);
}

// Differs from the array setter only in how the view is made; both end in SetNormals.
void MeshSetNormalsInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "normals"))
        return;
    const MeshArrayView view = ViewOfScriptList(list, sizeof(Vector3f));
    mesh->SetNormals(static_cast<const Vector3f*>(view.data), view.count);
}

// Four floats per vertex, so the direct copy needs a float channel of width 4; a narrower or
// non-float one is converted.
ScriptingArrayPtr MeshGetTangentsBody(ScriptingObjectPtr self)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "tangents"))
        return EmptyMeshScriptArray("OrvixEngine", "Vector4");
    return CopyChannelOut(*mesh, kShaderChannelTangent, 4, "Vector4");
}

// Elements are 16 bytes here, not 12 as for vertices and normals; the size passed to the view and
// the cast must change together.
void MeshSetTangentsBody(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "tangents"))
        return;
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(Vector4f));
    mesh->SetTangents(static_cast<const Vector4f*>(view.data), view.count);
}

// With 16-byte elements, a list really holding 12-byte vectors is cut to what its array can
// supply: 4 full elements are 48 bytes, giving a count of 3.
void MeshSetTangentsInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "tangents"))
        return;
    const MeshArrayView view = ViewOfScriptList(list, sizeof(Vector4f));
    mesh->SetTangents(static_cast<const Vector4f*>(view.data), view.count);
}

// A texture-coordinate set as two floats per vertex; empty when absent.
ScriptingArrayPtr GetMeshUvSet(Mesh& mesh, int set, const char* what)
{
    if (!MeshAllowsScriptAccess(mesh, "access", what))
        return EmptyMeshScriptArray("OrvixEngine", "Vector2");
    // Tested before allocating, so an absent set gives length 0 instead of an array as long as the
    // vertex count.
    if (!mesh.GetVertexData().HasChannel(kShaderChannelTexCoord0 + set))
        return EmptyMeshScriptArray("OrvixEngine", "Vector2");
    const auto count = static_cast<std::int32_t>(mesh.GetVertexCount());
    ScriptingArrayPtr array = NewMeshScriptArray("OrvixEngine", "Vector2", count);
    // The mesh writes into the managed array directly, two floats per vertex, matching the Vector2
    // elements. With no vertices there is no element 0 to point at, so the call is skipped.
    if (count > 0)
        mesh.GetUV(set, static_cast<float*>(ScriptingArrayElementAddress(array, 0, sizeof(Vector2f))), 2);
    return array;
}

// Shared by uv and uv2. The label serves only the refusal message; the set number alone decides
// where the data goes.
void SetMeshUvSet(Mesh& mesh, int set, ScriptingArrayPtr values, const char* what)
{
    if (!MeshAllowsScriptAccess(mesh, "access", what))
        return;
    // The count is in vertices, not floats: 100 Vector2 values are passed as width 2 and count
    // 100.
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(Vector2f));
    mesh.SetUV(set, static_cast<const float*>(view.data), 2, view.count);
}

// The plain uv property is set 0.
ScriptingArrayPtr MeshGetUvBody(ScriptingObjectPtr self)
{
    return GetMeshUvSet(*MeshFromWrapper(self), 0, "uv");
}

// Writes set 0, the one MeshGetUvBody reads.
void MeshSetUvBody(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetMeshUvSet(*MeshFromWrapper(self), 0, values, "uv");
}

// Property names count from one but sets from zero, so uv2 is set 1.
ScriptingArrayPtr MeshGetUv2Body(ScriptingObjectPtr self)
{
    return GetMeshUvSet(*MeshFromWrapper(self), 1, "uv2");
}

// Writes set 1; the label must stay "uv2" for the log to name the property the script used.
void MeshSetUv2Body(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    SetMeshUvSet(*MeshFromWrapper(self), 1, values, "uv2");
}

// The list's elements are read as groups of dimension floats; sets outside
// 0..3 and dimensions outside 1..4 are ignored by the mesh without a message.
void MeshSetUVInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list, std::int32_t channel,
                           std::int32_t dimension)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "uvs"))
        return;
    // A null list is handed on as an empty set before the dimension is looked at, so it gets
    // through even with a dimension outside 1 to 4. The 2 is just a valid width to go with a count
    // of 0.
    if (list == nullptr)
    {
        mesh->SetUV(channel, nullptr, 2, 0);
        return;
    }
    // Must come before the element size is computed. A dimension of 0 would make that size 0,
    // which ViewOfScriptList may divide by, and a negative one would become a huge unsigned value.
    if (dimension < 1 || dimension > 4)
        return;
    // Dimension 3 reads 12 bytes per vertex. The set number is passed on unchecked, because the
    // mesh itself ignores those out of range.
    const MeshArrayView view = ViewOfScriptList(list, sizeof(float) * static_cast<std::size_t>(dimension));
    mesh->SetUV(channel, static_cast<const float*>(view.data), dimension, view.count);
}

// Lets the mesh produce the values as ColorRGBAf, whatever the stored format, instead of using
// CopyChannelOut. The channel test therefore has to be made here.
ScriptingArrayPtr MeshGetColorsBody(ScriptingObjectPtr self)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "colors"))
        return EmptyMeshScriptArray("OrvixEngine", "Color");
    if (!mesh->GetVertexData().HasChannel(kShaderChannelColor))
        return EmptyMeshScriptArray("OrvixEngine", "Color");
    const auto count = static_cast<std::int32_t>(mesh->GetVertexCount());
    ScriptingArrayPtr array = NewMeshScriptArray("OrvixEngine", "Color", count);
    if (count > 0)
        mesh->GetColors(static_cast<ColorRGBAf*>(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBAf))));
    return array;
}

// Hands over float colours; SetColors32 is the path for ColorRGBA32 values. Both properties belong
// to the same colour channel.
void MeshSetColorsBody(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "colors"))
        return;
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(ColorRGBAf));
    mesh->SetColors(static_cast<const ColorRGBAf*>(view.data), view.count);
}

// Reads the same channel as the colors getter, only in the other element type. The refusal says
// "colors" for both, so the log does not tell which property was used.
ScriptingArrayPtr MeshGetColors32Body(ScriptingObjectPtr self)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "colors"))
        return EmptyMeshScriptArray("OrvixEngine", "Color32");
    if (!mesh->GetVertexData().HasChannel(kShaderChannelColor))
        return EmptyMeshScriptArray("OrvixEngine", "Color32");
    const auto count = static_cast<std::int32_t>(mesh->GetVertexCount());
    ScriptingArrayPtr array = NewMeshScriptArray("OrvixEngine", "Color32", count);
    if (count > 0)
        mesh->GetColors32(static_cast<ColorRGBA32*>(ScriptingArrayElementAddress(array, 0, sizeof(ColorRGBA32))));
    return array;
}

// The view's element size must be that of ColorRGBA32, not ColorRGBAf, since the count and the
// cast pointer are used together by the mesh.
void MeshSetColors32Body(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "colors"))
        return;
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(ColorRGBA32));
    mesh->SetColors32(static_cast<const ColorRGBA32*>(view.data), view.count);
}

// List form of the colors32 setter; the list view limits the count to what the backing array
// holds.
void MeshSetColors32InternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "colors"))
        return;
    const MeshArrayView view = ViewOfScriptList(list, sizeof(ColorRGBA32));
    mesh->SetColors32(static_cast<const ColorRGBA32*>(view.data), view.count);
}

// Mesh: triangles and indices -----------------------------------------------------------

ScriptingArrayPtr MeshGetTrianglesBody(ScriptingObjectPtr self)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "triangles"))
        return EmptyMeshScriptArray("System", "Int32");
    // A temporary list is needed because the index count is only known once the mesh has filled
    // it; the managed array is then made to that length. This overload takes no sub-mesh.
    dynamic_array<std::int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles);
    return IndicesToScriptArray(triangles);
}

// The mesh becomes one sub-mesh holding the triangles.
void MeshSetTrianglesBody(ScriptingObjectPtr self, ScriptingArrayPtr values)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "access", "triangles"))
        return;
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(std::int32_t));
    // Comes before SetTriangles so that sub-mesh 0, the target of the next call, exists, and no
    // other sub-mesh remains beside it.
    mesh->SetSubMeshCount(1, true);
    mesh->SetTriangles(static_cast<const std::int32_t*>(view.data), view.count, 0, kPrimitiveTriangles);
}

// The index is cast to unsigned unchecked, so -1 arrives as 4294967295; range errors are for the
// mesh to report.
ScriptingArrayPtr MeshGetTrianglesOfSubMeshBody(ScriptingObjectPtr self, std::int32_t subMesh)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "call", "GetTriangles()"))
        return EmptyMeshScriptArray("System", "Int32");
    dynamic_array<std::int32_t> triangles(kMemTempAlloc);
    mesh->GetTriangles(triangles, static_cast<std::uint32_t>(subMesh));
    return IndicesToScriptArray(triangles);
}

// The sub-mesh count stays.
void MeshSetTrianglesOfSubMeshBody(ScriptingObjectPtr self, ScriptingArrayPtr values, std::int32_t subMesh)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "call", "SetTriangles()"))
        return;
    const MeshArrayView view = ViewOfScriptArray(values, sizeof(std::int32_t));
    // Unlike the triangles property, this writes one chosen sub-mesh and makes no SetSubMeshCount
    // call first, so the sub-mesh should already exist.
    mesh->SetTriangles(static_cast<const std::int32_t*>(view.data), view.count, static_cast<std::uint32_t>(subMesh),
                       kPrimitiveTriangles);
}

// List form of SetTriangles with the same refusal text, so the log reads alike for either route.
void MeshSetTrianglesInternalBody(ScriptingObjectPtr self, ScriptingObjectPtr list, std::int32_t subMesh)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "call", "SetTriangles()"))
        return;
    const MeshArrayView view = ViewOfScriptList(list, sizeof(std::int32_t));
    mesh->SetTriangles(static_cast<const std::int32_t*>(view.data), view.count, static_cast<std::uint32_t>(subMesh),
                       kPrimitiveTriangles);
}

// Goes through the mesh's GetIndices rather than GetTriangles; the temporary list and the copy out
// are the same.
ScriptingArrayPtr MeshGetIndicesBody(ScriptingObjectPtr self, std::int32_t subMesh)
{
    Mesh* mesh = MeshFromWrapper(self);
    if (!MeshAllowsScriptAccess(*mesh, "call", "GetIndices()"))
        return EmptyMeshScriptArray("System", "Int32");
    dynamic_array<std::int32_t> indices(kMemTempAlloc);
    mesh->GetIndices(indices, static_cast<std::uint32_t>(subMesh));
    return IndicesToScriptArray(indices);
}

// Pastes the names into a function and also turns them into the call's key: (Mesh, get_uv, ...)
// defines Register_OrvixEngine_Mesh_get_uv, which registers "OrvixEngine.Mesh::get_uv". The cast
// drops the body's signature, so the compiler cannot check that parameters and return type match
// the managed declaration.
#define ORVIX_MESH_BINDING(className, member, body)                                                  \
    void Register_OrvixEngine_##className##_##member()                                               \
    {                                                                                                \
        AddInternalCall("OrvixEngine." #className "::" #member, reinterpret_cast<const void*>(&body)); \
    }

// The member names are the keys for the managed side and need not resemble the bodies:
// GetTriangles maps to the sub-mesh body, get_triangles to the whole-mesh one. Renaming a body is
// harmless, renaming a member changes the key.
ORVIX_MESH_BINDING(MeshFilter, get_mesh, MeshFilterGetMeshBody)
ORVIX_MESH_BINDING(MeshFilter, set_mesh, MeshFilterSetMeshBody)
ORVIX_MESH_BINDING(MeshFilter, get_sharedMesh, MeshFilterGetSharedMeshBody)
ORVIX_MESH_BINDING(MeshFilter, set_sharedMesh, MeshFilterSetSharedMeshBody)
ORVIX_MESH_BINDING(Mesh, Internal_Create, MeshInternalCreateBody)
ORVIX_MESH_BINDING(Mesh, Clear, MeshClearBody)
ORVIX_MESH_BINDING(Mesh, get_canAccess, MeshGetCanAccessBody)
ORVIX_MESH_BINDING(Mesh, get_vertices, MeshGetVerticesBody)
ORVIX_MESH_BINDING(Mesh, set_vertices, MeshSetVerticesBody)
ORVIX_MESH_BINDING(Mesh, SetVerticesInternal, MeshSetVerticesInternalBody)
ORVIX_MESH_BINDING(Mesh, get_normals, MeshGetNormalsBody)
ORVIX_MESH_BINDING(Mesh, set_normals, MeshSetNormalsBody)
ORVIX_MESH_BINDING(Mesh, SetNormalsInternal, MeshSetNormalsInternalBody)
ORVIX_MESH_BINDING(Mesh, get_tangents, MeshGetTangentsBody)
ORVIX_MESH_BINDING(Mesh, set_tangents, MeshSetTangentsBody)
ORVIX_MESH_BINDING(Mesh, SetTangentsInternal, MeshSetTangentsInternalBody)
ORVIX_MESH_BINDING(Mesh, get_uv, MeshGetUvBody)
ORVIX_MESH_BINDING(Mesh, set_uv, MeshSetUvBody)
ORVIX_MESH_BINDING(Mesh, get_uv2, MeshGetUv2Body)
ORVIX_MESH_BINDING(Mesh, set_uv2, MeshSetUv2Body)
ORVIX_MESH_BINDING(Mesh, SetUVInternal, MeshSetUVInternalBody)
ORVIX_MESH_BINDING(Mesh, get_colors, MeshGetColorsBody)
ORVIX_MESH_BINDING(Mesh, set_colors, MeshSetColorsBody)
ORVIX_MESH_BINDING(Mesh, get_colors32, MeshGetColors32Body)
ORVIX_MESH_BINDING(Mesh, set_colors32, MeshSetColors32Body)
ORVIX_MESH_BINDING(Mesh, SetColors32Internal, MeshSetColors32InternalBody)
ORVIX_MESH_BINDING(Mesh, RecalculateBounds, MeshRecalculateBoundsBody)
ORVIX_MESH_BINDING(Mesh, get_triangles, MeshGetTrianglesBody)
ORVIX_MESH_BINDING(Mesh, set_triangles, MeshSetTrianglesBody)
ORVIX_MESH_BINDING(Mesh, GetTriangles, MeshGetTrianglesOfSubMeshBody)
ORVIX_MESH_BINDING(Mesh, SetTriangles, MeshSetTrianglesOfSubMeshBody)
ORVIX_MESH_BINDING(Mesh, SetTrianglesInternal, MeshSetTrianglesInternalBody)
ORVIX_MESH_BINDING(Mesh, GetIndices, MeshGetIndicesBody)
ORVIX_MESH_BINDING(Mesh, get_vertexCount, MeshGetVertexCountBody)
ORVIX_MESH_BINDING(Mesh, get_subMeshCount, MeshGetSubMeshCountBody)
ORVIX_MESH_BINDING(Mesh, MarkDynamic, MeshMarkDynamicBody)
#undef ORVIX_MESH_BINDING

const ScriptBindingRegistrationFunction kMeshBindings[] = {
    &Register_OrvixEngine_MeshFilter_get_mesh,
    &Register_OrvixEngine_MeshFilter_set_mesh,
    &Register_OrvixEngine_MeshFilter_get_sharedMesh,
    &Register_OrvixEngine_MeshFilter_set_sharedMesh,
    &Register_OrvixEngine_Mesh_Internal_Create,
    &Register_OrvixEngine_Mesh_Clear,
    &Register_OrvixEngine_Mesh_get_canAccess,
    &Register_OrvixEngine_Mesh_get_vertices,
    &Register_OrvixEngine_Mesh_set_vertices,
    &Register_OrvixEngine_Mesh_SetVerticesInternal,
    &Register_OrvixEngine_Mesh_get_normals,
    &Register_OrvixEngine_Mesh_set_normals,
    &Register_OrvixEngine_Mesh_SetNormalsInternal,
    &Register_OrvixEngine_Mesh_get_tangents,
    &Register_OrvixEngine_Mesh_set_tangents,
    &Register_OrvixEngine_Mesh_SetTangentsInternal,
    &Register_OrvixEngine_Mesh_get_uv,
    &Register_OrvixEngine_Mesh_set_uv,
    &Register_OrvixEngine_Mesh_get_uv2,
    &Register_OrvixEngine_Mesh_set_uv2,
    &Register_OrvixEngine_Mesh_SetUVInternal,
    &Register_OrvixEngine_Mesh_get_colors,
    &Register_OrvixEngine_Mesh_set_colors,
    &Register_OrvixEngine_Mesh_get_colors32,
    &Register_OrvixEngine_Mesh_set_colors32,
    &Register_OrvixEngine_Mesh_SetColors32Internal,
    &Register_OrvixEngine_Mesh_RecalculateBounds,
    &Register_OrvixEngine_Mesh_get_triangles,
    &Register_OrvixEngine_Mesh_set_triangles,
    &Register_OrvixEngine_Mesh_GetTriangles,
    &Register_OrvixEngine_Mesh_SetTriangles,
    &Register_OrvixEngine_Mesh_SetTrianglesInternal,
    &Register_OrvixEngine_Mesh_GetIndices,
    &Register_OrvixEngine_Mesh_get_vertexCount,
    &Register_OrvixEngine_Mesh_get_subMeshCount,
    &Register_OrvixEngine_Mesh_MarkDynamic,
};
// The registration functions are reached in this code only through this array, so one that is
// defined but not listed would not be handed over.
const ScriptBindingRegistrationList s_MeshBindings(kMeshBindings);
} // namespace
