/*
 * Answers what value a shader property has right now, and from which source it came. Floats,
 * vectors and matrices share one template that tests the name, then the built-ins, then the
 * sheets; compute buffers go straight to the sheets. Textures have their own longer search,
 * because an entry can exist and still not fit the expected dimension. Nothing is cached, so each
 * call sees the current contents of the sheets and built-in values.
 */
#include "Runtime/GfxDevice/ShaderProperties/PropertyResolution.h"

#include "Runtime/GfxDevice/Core/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/ShaderProperties/GlobalShaderState.h"
#include "Runtime/GfxDevice/ShaderProperties/PropertySheet.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderBuiltinValues.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderPropertyValue.h"
#include "Runtime/GfxDevice/ShaderProperties/ShaderTextureServices.h"
#include "Runtime/GfxDevice/ShaderProperties/TexEnv.h"

using Glintform::FastPropertyName;
using Glintform::PropertySheet;

namespace
{
// The material sheet, then the global one; stops at the first sheet whose
// stored value the caller accepts.
template <class Value, class Accept>
bool FindInSheets(const PropertySheet* material, const GlobalShaderState& global, FastPropertyName name, int kind,
                  Value (PropertySheet::*read)(int) const, Accept accept, Value& value, PropertySource& source)
{
    // This order is the precedence: a material value hides a global one of the same name.
    const PropertySheet* sheets[2] = {material, global.GetProperties()};
    const int kinds[2] = {kPropertySourceMaterial, kPropertySourceGlobal};
    for (int i = 0; i < 2; ++i)
    {
        if (sheets[i] == nullptr)
            continue;
        int offset = -1;
        // The kind must agree with the read function, since an offset is only a position in a
        // buffer that mixes all kinds.
        switch (kind)
        {
        case Glintform::kShaderPropFloat: offset = sheets[i]->FindFloat(name); break;
        case Glintform::kShaderPropVector: offset = sheets[i]->FindVector(name); break;
        case Glintform::kShaderPropMatrix: offset = sheets[i]->FindMatrix(name); break;
        default: offset = sheets[i]->FindComputeBuffer(name); break;
        }
        if (offset < 0)
            continue;
        const Value stored = (sheets[i]->*read)(offset);
        // A rejected value does not end the search; the next sheet still gets its turn.
        if (!accept(stored))
            continue;
        value = stored;
        // A value at offset 32 of the global sheet packs as 0x0000000100000020.
        source = MakePropertySource(kinds[i], offset);
        return true;
    }
    return false;
}

// Being present is enough, whatever the value: a material float of 0 wins over a global 5.
const auto kAcceptAny = [](const auto&) { return true; };

// Lets callers that do not care about the source pass null.
void Store(PropertySource* out, PropertySource value)
{
    if (out != nullptr)
        *out = value;
}

// The shared lookup for floats, vectors and matrices. An id that counts as built-in never reaches
// the sheets, so a sheet value stored under such an id has no effect here.
template <class Value, class ReadBuiltin, class Accept>
Value Resolve(const PropertySheet* material, const GlobalShaderState& global, FastPropertyName name, int kind,
              Value (PropertySheet::*read)(int) const, const Value& absent, ReadBuiltin readBuiltin, Accept accept,
              PropertySource* source)
{
    if (!name.IsValid())
    {
        Store(source, MakePropertySource(kPropertySourceNoName, 0));
        return absent;
    }
    if (name.IsBuiltin())
    {
        const int index = name.BuiltinIndex();
        // The source says built-in even when the absent value is returned for lack of a value
        // block or because the index is too large.
        Store(source, MakePropertySource(kPropertySourceBuiltin, index));
        const BuiltinShaderParamValues* builtins = ShaderServices::GetBuiltinValues();
        return builtins != nullptr ? readBuiltin(*builtins, name) : absent;
    }
    // FindInSheets writes the value and source only on success, so a failed search leaves both as
    // they are.
    Value value = absent;
    PropertySource found = 0;
    if (FindInSheets(material, global, name, kind, read, accept, value, found))
    {
        Store(source, found);
        return value;
    }
    Store(source, MakePropertySource(kPropertySourceDefault, 0));
    return absent;
}

// Any tag reads the block at the id's index; an index past the block reads
// the absent value instead of memory beyond it.
bool IsVectorIndex(FastPropertyName name)
{
    return name.BuiltinIndex() < kBuiltinVectorCount;
}
bool IsMatrixIndex(FastPropertyName name)
{
    return name.BuiltinIndex() < kBuiltinMatrixCount;
}
} // namespace

// Built-in values are held as vectors and matrices, so a float with a built-in id reads the x
// component of that vector.
float ResolveFloatProperty(const PropertySheet* material, const GlobalShaderState& global, FastPropertyName name,
                           PropertySource* source)
{
    return Resolve<float>(
        material, global, name, Glintform::kShaderPropFloat, &PropertySheet::GetFloatAt, 0.0f,
        [](const BuiltinShaderParamValues& values, FastPropertyName id) {
            return IsVectorIndex(id) ? values.GetVectorParam(id.BuiltinIndex()).x : 0.0f;
        },
        kAcceptAny, source);
}

Vector4f ResolveVectorProperty(const PropertySheet* material, const GlobalShaderState& global, FastPropertyName name,
                               PropertySource* source)
{
    return Resolve<Vector4f>(
        material, global, name, Glintform::kShaderPropVector, &PropertySheet::GetVectorAt, Vector4f(),
        [](const BuiltinShaderParamValues& values, FastPropertyName id) {
            return IsVectorIndex(id) ? values.GetVectorParam(id.BuiltinIndex()) : Vector4f();
        },
        kAcceptAny, source);
}

Matrix4x4f ResolveMatrixProperty(const PropertySheet* material, const GlobalShaderState& global,
                                 FastPropertyName name, PropertySource* source)
{
    // Identity serves both as the result for an absent matrix and, through the capture, for a
    // built-in index that is out of range.
    Matrix4x4f identity;
    identity.SetIdentity();
    return Resolve<Matrix4x4f>(
        material, global, name, Glintform::kShaderPropMatrix, &PropertySheet::GetMatrixAt, identity,
        [identity](const BuiltinShaderParamValues& values, FastPropertyName id) {
            return IsMatrixIndex(id) ? values.GetMatrixParam(id.BuiltinIndex()) : identity;
        },
        kAcceptAny, source);
}

// Does not use Resolve because that would divert built-in ids away from the sheets.
std::int32_t ResolveComputeBufferProperty(const PropertySheet* material, const GlobalShaderState& global,
                                          FastPropertyName name, PropertySource* source)
{
    if (!name.IsValid())
    {
        Store(source, MakePropertySource(kPropertySourceNoName, 0));
        return 0;
    }
    // Compute buffers have no built-in values: every id is looked up in the sheets.
    std::int32_t value = 0;
    PropertySource found = 0;
    // The accept test passes over a zero handle: with 0 in the material and 7 in the global sheet
    // the result is 7, with the global sheet as source.
    if (FindInSheets(material, global, name, Glintform::kShaderPropComputeBuffer, &PropertySheet::GetComputeBufferAt,
                     [](std::int32_t handle) { return handle != 0; }, value, found))
    {
        Store(source, found);
        return value;
    }
    Store(source, MakePropertySource(kPropertySourceDefault, 0));
    return 0;
}

namespace
{
// An entry with texture id 0 does not fit, even when any dimension is accepted. A cube texture
// fits an expected cube or any, but not an expected 2D.
bool TexEnvFits(const Glintform::TexEnv* texEnv, int expectedDimension)
{
    return texEnv != nullptr && texEnv->GetAssignedTextureID() != 0 &&
           (expectedDimension == Glintform::kTexDimAny || texEnv->GetCurrentDimension() == expectedDimension);
}

// The device's built-in texture record of an index, as the sheets' record
// type (both share one layout); null without one.
Glintform::TexEnv* BuiltinTexEnvRecord(int index)
{
    // The result points into the live built-in values and is not a copy, so the caller does not
    // own it.
    BuiltinShaderParamValues* builtins = ShaderServices::GetBuiltinValues();
    if (builtins == nullptr || index < 0 || index >= kBuiltinTextureCount)
        return nullptr;
    return reinterpret_cast<Glintform::TexEnv*>(&builtins->GetWritableTexEnvParam(index));
}

bool HasBuiltinTag(std::int32_t id)
{
    // The id -1 has all bits set and would pass the mask test, so it is excluded first.
    return id != -1 && (static_cast<std::uint32_t>(id) & Glintform::kPropertyTagMask) != 0;
}
} // namespace

// Tries the candidates in order and returns the first that fits. Each stage stores its source
// before testing, and a later stage overwrites it, so the source left at the end belongs to the
// record returned.
Glintform::TexEnv* ResolveTextureProperty(const PropertySheet* material, const GlobalShaderState& global,
                                          FastPropertyName name, int expectedDimension, PropertySource* source)
{
    // A built-in id whose record does not fit is not final; the sheets are still searched under
    // the same name.
    if (HasBuiltinTag(name.index))
    {
        Store(source, MakePropertySource(kPropertySourceBuiltin, name.BuiltinIndex()));
        Glintform::TexEnv* builtin = BuiltinTexEnvRecord(name.BuiltinIndex());
        if (TexEnvFits(builtin, expectedDimension))
            return builtin;
    }
    const int materialOffset = material != nullptr && name.IsValid() ? material->FindTexture(name) : -1;
    if (materialOffset >= 0)
    {
        Store(source, MakePropertySource(kPropertySourceMaterial, materialOffset));
        Glintform::TexEnv* texEnv = material->GetTextureEntry(materialOffset).texEnv;
        if (TexEnvFits(texEnv, expectedDimension))
            return texEnv;
        // The material's entry names a default texture for the case that its own does not fit. The
        // source then changes from material to built-in, which makes PrepareReadyValues record the
        // texture for later updates.
        const FastPropertyName defaultName = texEnv != nullptr ? texEnv->GetDefaultTextureName() : FastPropertyName();
        if (HasBuiltinTag(defaultName.index))
        {
            Store(source, MakePropertySource(kPropertySourceBuiltin, defaultName.BuiltinIndex()));
            Glintform::TexEnv* builtin = BuiltinTexEnvRecord(defaultName.BuiltinIndex());
            if (TexEnvFits(builtin, expectedDimension))
                return builtin;
        }
    }
    // Reached when the material has no entry or neither its texture nor its default fits. The
    // default name of a global entry is not consulted.
    const PropertySheet* globalSheet = global.GetProperties();
    const int globalOffset = globalSheet != nullptr && name.IsValid() ? globalSheet->FindTexture(name) : -1;
    if (globalOffset >= 0)
    {
        Store(source, MakePropertySource(kPropertySourceGlobal, globalOffset));
        Glintform::TexEnv* texEnv = globalSheet->GetTextureEntry(globalOffset).texEnv;
        if (TexEnvFits(texEnv, expectedDimension))
            return texEnv;
    }
    // The location is -1, as the fall-back has neither an offset nor a built-in index; the packed
    // source is 0x00000004FFFFFFFF.
    Store(source, MakePropertySource(kPropertySourceDefault, static_cast<std::int32_t>(0xFFFFFFFFu)));
    return GetDefaultTexEnv(expectedDimension);
}

// A value is either a constant or a reference to a float property; id -1 marks the constant, and
// any other id is resolved at each read.
float ShaderPropertyValue::Read(const Glintform::PropertySheet* material, const GlobalShaderState& global) const
{
    if (id == -1)
        return value;
    return ResolveFloatProperty(material, global, Glintform::FastPropertyName{id}, nullptr);
}
