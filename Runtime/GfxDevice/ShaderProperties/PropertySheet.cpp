/*
 * Stores shader properties of several kinds in one byte buffer, with parallel arrays for name,
 * offset and flags. The arrays are grouped by kind, and m_KindBegin marks where each group starts.
 * Setters look a name up, append it when it is new and then write the value at its byte offset. A
 * texture property also owns a heap-allocated TexEnv and three companion vectors, which the
 * texture setters keep in step with it. Adding a property moves indices, but offsets stay put, so
 * code here holds on to offsets.
 */
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"

#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Base/Log/LogAssert.h"
#include "Runtime/Base/Memory/Memory.h"
#include "Runtime/Base/Strings/StringFormat.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"

#include <memory>
#include <new>
#include <string>

namespace Glintform
{
// Entries are copied into the value buffer as raw bytes, so their size is part of its layout.
static_assert(sizeof(TexturePropertyEntry) == 24, "texture values take 24 bytes");

namespace
{
// Scale 1 in x and y, offset 0 in z and w.
const Vector4f kDefaultST(1.0f, 1.0f, 0.0f, 0.0f);
// The layout is texel width, texel height, width, height, so these values describe a texture of 1
// by 1.
const Vector4f kDefaultTexelSize(1.0f, 1.0f, 1.0f, 1.0f);

// Constructs the sheet in memory allocated under the label, and passes the same label on for the
// sheet's own arrays.
template <class... Args> PropertySheet* NewSheet(MemoryLabel label, Args&&... args)
{
    void* memory = MemoryAllocate(sizeof(PropertySheet), label, alignof(PropertySheet), __FILE__, __LINE__);
    return ::new (memory) PropertySheet(label, args...);
}
} // namespace

PropertySheet* PropertySheet::Create(MemoryLabel label)
{
    return NewSheet(label);
}

PropertySheet* PropertySheet::CreateCopy(MemoryLabel label, const PropertySheet& source)
{
    return NewSheet(label, source);
}

PropertySheet::PropertySheet(MemoryLabel label)
    : m_Names(label), m_Offsets(label), m_Values(label), m_Flags(label), m_Label(label)
{
}

// CopyFrom begins by deleting the texture environments of this sheet, so the delegated constructor
// has to leave it empty first.
PropertySheet::PropertySheet(MemoryLabel label, const PropertySheet& source) : PropertySheet(label)
{
    CopyFrom(source);
}

// The value buffer sees the TexEnv pointers as plain bytes, so they have to be deleted explicitly.
PropertySheet::~PropertySheet()
{
    DeleteTexEnvs();
}

void PropertySheet::CopyFrom(const PropertySheet& source)
{
    // Copying onto itself would delete the environments and then try to clone them from null
    // pointers.
    if (this == &source)
        return;
    // Must run before the arrays are replaced, because it finds the old environments through the
    // old ranges and offsets.
    DeleteTexEnvs();
    std::memcpy(m_KindBegin, source.m_KindBegin, sizeof(m_KindBegin));
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Offsets.assign(source.m_Offsets.begin(), source.m_Offsets.end());
    // From here until CloneTexEnvs the texture entries hold the source's pointers. Without the
    // cloning both sheets would delete the same objects.
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    m_Flags.assign(source.m_Flags.begin(), source.m_Flags.end());
    m_Owner = source.m_Owner;
    CloneTexEnvs();
}

void PropertySheet::DeleteTexEnvs()
{
    for (int i = m_KindBegin[kShaderPropTexture]; i < m_KindBegin[kShaderPropTexture + 1]; ++i)
    {
        TexturePropertyEntry entry = GetTextureEntry(m_Offsets[i]);
        std::unique_ptr<TexEnv> owned(entry.texEnv);
        entry.texEnv = nullptr;
        // The null written back keeps a deleted pointer out of the buffer. The property itself
        // stays listed.
        Write(m_Offsets[i], entry);
    }
}

// Replaces each copied pointer with a clone owned by this sheet. The companion offsets in the
// entry need no change, since the buffer was copied byte for byte.
void PropertySheet::CloneTexEnvs()
{
    for (int i = m_KindBegin[kShaderPropTexture]; i < m_KindBegin[kShaderPropTexture + 1]; ++i)
    {
        TexturePropertyEntry entry = GetTextureEntry(m_Offsets[i]);
        auto clone = std::make_unique<TexEnv>(*entry.texEnv);
        clone->SetOwnerSheet(this);
        entry.texEnv = clone.release();
        Write(m_Offsets[i], entry);
    }
}

// Searches only the range of one kind, from m_KindBegin[kind] up to the next kind's start. The
// same name can therefore exist once as a float and again as a vector.
int PropertySheet::FindIndex(int kind, FastPropertyName name) const
{
    const std::int32_t* names = m_Names.data();
    for (int i = m_KindBegin[kind], end = m_KindBegin[kind + 1]; i < end; ++i)
    {
        if (names[i] == name.index)
            return i;
    }
    return -1;
}

// Gives the byte offset into m_Values, not the index into the parallel arrays; -1 means not found.
int PropertySheet::Find(int kind, FastPropertyName name) const
{
    const int index = FindIndex(kind, name);
    return index >= 0 ? m_Offsets[index] : -1;
}

// Searches across all kinds, so a name present in several gives the index in the earliest group.
int PropertySheet::FindPropertyIndex(FastPropertyName name) const
{
    for (int i = 0, count = GetPropertyCount(); i < count; ++i)
    {
        if (m_Names[i] == name.index)
            return i;
    }
    return -1;
}

// Appends to the end of the kind's range and returns the new value's offset. It does not look for
// an existing property, so callers must search first or the name appears twice.
int PropertySheet::AddNewProperty(FastPropertyName name, int kind, int size, int alignment)
{
    // With this kind at [0, 2) and the next at [2, 3), the new property takes index 2 and the next
    // range becomes [3, 4).
    const int position = m_KindBegin[kind + 1];
    for (int k = kind + 1; k <= kShaderPropKindCount; ++k)
        ++m_KindBegin[k];
    const int bufferSize = static_cast<int>(m_Values.size());
    // Rounds the end of the buffer up to the alignment: with 52 bytes used and an alignment of 8,
    // (52 + 7) / 8 * 8 gives 56.
    const int offset = (bufferSize + alignment - 1) / alignment * alignment;
    m_Names.emplace_back(0);
    m_Offsets.emplace_back(0);
    m_Flags.emplace_back(0);
    // Runs from the back so that no element is overwritten before it has moved. Names, offsets and
    // flags must shift together, as one index addresses all three.
    for (int i = static_cast<int>(m_Names.size()) - 1; i > position; --i)
    {
        m_Names[i] = m_Names[i - 1];
        m_Offsets[i] = m_Offsets[i - 1];
        m_Flags[i] = m_Flags[i - 1];
    }
    m_Names[position] = name.index;
    m_Offsets[position] = offset;
    m_Flags[position] = 0;
    // Growing can move the buffer, so pointers into m_Values do not survive this call, while
    // offsets do.
    m_Values.resize(static_cast<std::size_t>(offset + size));
    return offset;
}

// Like the other plain setters, overwrites an existing value in place, so its offset stays the
// same for anyone who holds it.
void PropertySheet::SetFloat(FastPropertyName name, float value)
{
    int offset = FindFloat(name);
    if (offset < 0)
        offset = AddNewProperty(name, kShaderPropFloat, sizeof(float), 4);
    Write(offset, value);
}

void PropertySheet::SetVector(FastPropertyName name, const Vector4f& value)
{
    int offset = FindVector(name);
    if (offset < 0)
        offset = AddNewProperty(name, kShaderPropVector, sizeof(Vector4f), 4);
    Write(offset, value);
}

void PropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    int offset = FindMatrix(name);
    if (offset < 0)
        offset = AddNewProperty(name, kShaderPropMatrix, sizeof(Matrix4x4f), 4);
    Write(offset, value);
}

// A handle of 0 is stored like any other and does not remove the property;
// ResolveComputeBufferProperty then looks past it to the global sheet.
void PropertySheet::SetComputeBuffer(FastPropertyName name, std::int32_t handle)
{
    int offset = FindComputeBuffer(name);
    if (offset < 0)
        offset = AddNewProperty(name, kShaderPropComputeBuffer, sizeof(std::int32_t), 4);
    Write(offset, handle);
}

// Takes an index, not an offset. Adding a property can shift indices, so it should be looked up
// after the last addition.
void PropertySheet::SetGammaFlag(int propertyIndex)
{
    ORVIX_PRECONDITION(propertyIndex >= 0 && propertyIndex < GetPropertyCount(), ,
                       "SetGammaFlag: property index %d out of range", propertyIndex);
    m_Flags[propertyIndex] |= kShaderPropFlagGamma;
}

std::size_t PropertySheet::GetMemoryUsage() const
{
    return sizeof(PropertySheet) + m_Names.size() + m_Offsets.size() + m_Values.size() + m_Flags.size();
}

// Sets the vector and flags it as belonging to a texture. A vector already stored under that name
// is overwritten with the given value.
int PropertySheet::AddTextureCompanion(const char* nameText, const Vector4f& value)
{
    const FastPropertyName name{GetPropertyNameID(nameText)};
    SetVector(name, value);
    // Flags are kept by index, and SetVector may just have inserted the property, so the index is
    // looked up afterwards.
    const int index = FindIndex(kShaderPropVector, name);
    m_Flags[index] |= kShaderPropFlagTextureCompanion;
    return m_Offsets[index];
}

// Takes ownership of texEnv. A property named Foo also gets the vectors Foo_ST, Foo_TexelSize and
// Foo_HDR. They are added first because the entry stores their offsets.
void PropertySheet::AddTextureProperty(FastPropertyName name, TexEnv* texEnv)
{
    std::unique_ptr<TexEnv> owned(texEnv);
    owned->SetOwnerSheet(this);
    const std::string base = name.GetName();
    TexturePropertyEntry entry;
    entry.stOffset = AddTextureCompanion((base + "_ST").c_str(), kDefaultST);
    entry.texelSizeOffset = AddTextureCompanion((base + "_TexelSize").c_str(), kDefaultTexelSize);
    entry.hdrOffset = AddTextureCompanion((base + "_HDR").c_str(), ShaderServices::GetTextureDecodeValues(0, 0));
    entry.texEnv = owned.release();
    // The entry holds a pointer, hence the alignment of 8 where the plain values use 4.
    const int offset = AddNewProperty(name, kShaderPropTexture, sizeof(TexturePropertyEntry), 8);
    Write(offset, entry);
}

// The entry returned is a copy, but its pointer and offsets refer to the live TexEnv and vectors,
// so changes made through them take effect.
TexturePropertyEntry PropertySheet::GetOrAddTextureEntry(FastPropertyName name)
{
    int offset = FindTexture(name);
    if (offset < 0)
    {
        AddTextureProperty(name, std::make_unique<TexEnv>().release());
        offset = FindTexture(name);
    }
    return GetTextureEntry(offset);
}

void PropertySheet::UpdateTextureCompanions(FastPropertyName name, const TexturePropertyEntry& entry,
                                            const Texture* texture)
{
    // Without a texture the vectors return to the values a new texture property starts with.
    if (texture == nullptr)
    {
        Write(entry.texelSizeOffset, kDefaultTexelSize);
        Write(entry.hdrOffset, ShaderServices::GetTextureDecodeValues(0, 0));
        return;
    }
    Write(entry.texelSizeOffset, TextureTexelSizeValue(*texture));
    Write(entry.hdrOffset, TextureDecodeValue(*texture));
    const int expected = entry.texEnv->GetExpectedDimension();
    const int dimension = ShaderServices::GetDimension(*texture);
    // A mismatch is only reported; the texture stays assigned. ResolveTextureProperty makes its
    // own check against the dimension the program expects.
    if (expected != kTexDimAny && dimension != expected)
    {
        const std::string message = FormatString(
            "Error assigning %s texture to %s texture property '%s': Dimensions must match",
            GetTextureDimensionName(dimension), GetTextureDimensionName(expected), name.GetName());
        ReportLogMessage(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
    }
}

// A null texture clears the id to 0, so TexEnvFits rejects the entry and resolution moves on. The
// property and its companions remain.
void PropertySheet::AssignTexture(const TexturePropertyEntry& entry, const Texture* texture)
{
    if (texture != nullptr)
        entry.texEnv->SetTexture(ShaderServices::GetTextureID(*texture), ShaderServices::GetDimension(*texture),
                                 texture, entry.stOffset);
    else
        entry.texEnv->SetTexture(0, kTexDimNone, nullptr, entry.stOffset);
}

void PropertySheet::SetTexture(FastPropertyName name, const Texture* texture)
{
    const TexturePropertyEntry entry = GetOrAddTextureEntry(name);
    AssignTexture(entry, texture);
    UpdateTextureCompanions(name, entry, texture);
    // The vector is read back from the environment after the assignment, so the sheet and the
    // TexEnv agree.
    Write(entry.stOffset, entry.texEnv->GetSTValue());
}

void PropertySheet::SetTextureWithPlacement(FastPropertyName name, const Texture* texture, float scaleX,
                                            float scaleY, float offsetX, float offsetY)
{
    const TexturePropertyEntry entry = GetOrAddTextureEntry(name);
    AssignTexture(entry, texture);
    // Offset and scale must be set before GetSTValue is read, or the sheet would receive the old
    // placement.
    entry.texEnv->SetOffset(offsetX, offsetY);
    entry.texEnv->SetScale(scaleX, scaleY);
    Write(entry.stOffset, entry.texEnv->GetSTValue());
    UpdateTextureCompanions(name, entry, texture);
}

// Serves textures known only by id. With no Texture object to ask, the caller supplies the size
// and UV scale, the dimension is taken as 2D and the decode values are the defaults.
void PropertySheet::SetTextureByID(FastPropertyName name, std::int32_t textureID, int width, int height,
                                   float texelSizeX, float texelSizeY, float uvScaleX, float uvScaleY)
{
    const TexturePropertyEntry entry = GetOrAddTextureEntry(name);
    if (textureID != 0)
    {
        entry.texEnv->SetTexture(textureID, kTexDim2D, nullptr, entry.stOffset);
        // Has to come before the GetSTValue call below, so that the stored vector is read with the
        // new UV scale in place.
        entry.texEnv->SetUVScale(uvScaleX, uvScaleY);
        Write(entry.texelSizeOffset,
              Vector4f(texelSizeX, texelSizeY, static_cast<float>(width), static_cast<float>(height)));
    }
    else
    {
        entry.texEnv->SetTexture(0, kTexDimNone, nullptr, entry.stOffset);
        Write(entry.texelSizeOffset, kDefaultTexelSize);
    }
    Write(entry.stOffset, entry.texEnv->GetSTValue());
    Write(entry.hdrOffset, ShaderServices::GetTextureDecodeValues(0, 0));
}

void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    const TexturePropertyEntry entry = GetOrAddTextureEntry(name);
    entry.texEnv->SetScale(x, y);
    Vector4f st = GetVectorAt(entry.stOffset);
    // The environment keeps the caller's scale, while the vector gets it multiplied by the UV
    // scale: 2 with a UV scale of 0.5 is stored as 1. Offsets in z and w are left alone.
    st.x = entry.texEnv->GetUVScaleX() * x;
    st.y = entry.texEnv->GetUVScaleY() * y;
    Write(entry.stOffset, st);
}

// Unlike the scale, the offset goes into the vector without the UV scale.
void PropertySheet::SetTextureOffset(FastPropertyName name, float x, float y)
{
    const TexturePropertyEntry entry = GetOrAddTextureEntry(name);
    entry.texEnv->SetOffset(x, y);
    Vector4f st = GetVectorAt(entry.stOffset);
    st.z = x;
    st.w = y;
    Write(entry.stOffset, st);
}

// Components 0 and 1 are the x and y scale, 2 and 3 the x and y offset. This sets one of them and
// leaves the other three unchanged.
void PropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    ORVIX_PRECONDITION(component >= 0 && component < 4, ,
                       "SetTextureScaleOffsetComponent: component %d is not 0 to 3", component);
    const TexturePropertyEntry entry = GetOrAddTextureEntry(name);
    entry.texEnv->SetScaleOffsetComponent(component, value);
    float st[4];
    std::memcpy(st, m_Values.data() + entry.stOffset, sizeof(st));
    // Only the scale components are multiplied by the UV scale, matching SetTextureScale and
    // SetTextureOffset.
    if (component == 0)
        st[0] = value * entry.texEnv->GetUVScaleX();
    else if (component == 1)
        st[1] = value * entry.texEnv->GetUVScaleY();
    else
        st[component] = value;
    std::memcpy(m_Values.data() + entry.stOffset, st, sizeof(st));
}
} // namespace Glintform
