// Matrix4x4's indexers, binding members, object overrides and registration.
// Every value reaches a binding as the address of a local copy.
#include "Scripts/OrvixEngine/Matrix4x4.h"

#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Internal/ValueSupport.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/ValueTexts.h"

namespace
{
using OrvixEngine::Matrix4x4;
using OrvixEngine::Quaternion;
using OrvixEngine::Vector3;
using OrvixEngine::Vector4;

// Reads, writes, compares, hashes and prints 4x4 float matrices, and hands inversion,
// transposition and the transform and projection builders to engine functions through the bindings
// below. Row and column access goes through the two-index get_Item and set_Item, which fold the
// pair into one storage index and meet the range check in the one-index form. Two notions of
// equality live side by side: Equality is approximate, while Equals_Impl is exact and pairs with
// GetHashCode_Impl. The registration at the end exposes these members, and the inline ones of the
// class, to scripts.
ScriptBinding<Matrix4x4(Matrix4x4*)>
    s_MatrixInverse("OrvixEngine.Matrix4x4::INTERNAL_CALL_Inverse(OrvixEngine.Matrix4x4&)");
ScriptBinding<Matrix4x4(Matrix4x4*)>
    s_MatrixTranspose("OrvixEngine.Matrix4x4::INTERNAL_CALL_Transpose(OrvixEngine.Matrix4x4&)");
ScriptBinding<std::int32_t(Matrix4x4*, Matrix4x4*)>
    s_MatrixInvert("OrvixEngine.Matrix4x4::INTERNAL_CALL_Invert(OrvixEngine.Matrix4x4&,"
                   "OrvixEngine.Matrix4x4&)");
ScriptBinding<std::int32_t(Matrix4x4*)>
    s_MatrixIsIdentity("OrvixEngine.Matrix4x4::get_isIdentity()");
ScriptBinding<Matrix4x4(Vector3*, Quaternion*, Vector3*)> s_MatrixTRS(
    "OrvixEngine.Matrix4x4::INTERNAL_CALL_TRS(OrvixEngine.Vector3&,OrvixEngine.Quaternion&,"
    "OrvixEngine.Vector3&)");
ScriptBinding<Matrix4x4(float, float, float, float, float, float)> s_MatrixOrtho(
    "OrvixEngine.Matrix4x4::Ortho(System.Single,System.Single,System.Single,System.Single,"
    "System.Single,System.Single)");
ScriptBinding<Matrix4x4(float, float, float, float)> s_MatrixPerspective(
    "OrvixEngine.Matrix4x4::Perspective(System.Single,System.Single,System.Single,"
    "System.Single)");
} // namespace

float OrvixEngine::Matrix4x4::get_Item(std::int32_t index)
{
    // The unsigned cast folds both bounds into one test: -1 becomes 4294967295 and is refused just
    // as 16 is, while 0 to 15 pass.
    if (static_cast<std::uint32_t>(index) >= 16u)
        ScriptRaise<System::IndexOutOfRangeException>(kMatrix4x4IndexMessage);
    return GetElements()[static_cast<std::size_t>(index)];
}

void OrvixEngine::Matrix4x4::set_Item(std::int32_t index, float value)
{
    if (static_cast<std::uint32_t>(index) >= 16u)
        ScriptRaise<System::IndexOutOfRangeException>(kMatrix4x4IndexMessage);
    // Edits a copy of the sixteen floats and stores it back whole, so the write uses the same
    // order as GetElements. Index 13 changes e13: row 1 + 4 * column 3.
    Elements elements = GetElements();
    elements[static_cast<std::size_t>(index)] = value;
    *this = FromElements(elements);
}

// A column fills four consecutive slots: column 2 reads indices 8 to 11. Column 4 would start at
// 16, so its first read raises.
Vector4 OrvixEngine::Matrix4x4::GetColumn(std::int32_t i)
{
    return {get_Item(0, i), get_Item(1, i), get_Item(2, i), get_Item(3, i)};
}

void OrvixEngine::Matrix4x4::SetColumn(std::int32_t i, Vector4 v)
{
    set_Item(0, i, v.x);
    set_Item(1, i, v.y);
    set_Item(2, i, v.z);
    set_Item(3, i, v.w);
}

// A row is spread over the storage with a stride of 4: row 1 reads indices 1, 5, 9 and 13.
Vector4 OrvixEngine::Matrix4x4::GetRow(std::int32_t i)
{
    return {get_Item(i, 0), get_Item(i, 1), get_Item(i, 2), get_Item(i, 3)};
}

void OrvixEngine::Matrix4x4::SetRow(std::int32_t i, Vector4 v)
{
    set_Item(i, 0, v.x);
    set_Item(i, 1, v.y);
    set_Item(i, 2, v.z);
    set_Item(i, 3, v.w);
}

Matrix4x4 OrvixEngine::Matrix4x4::Inverse(Matrix4x4 m)
{
    return s_MatrixInverse(&m);
}

Matrix4x4 OrvixEngine::Matrix4x4::Transpose(Matrix4x4 m)
{
    return s_MatrixTranspose(&m);
}

// dest is the caller's own storage, while inMatrix is a copy. Passing one matrix as both arguments
// therefore still gives the binding two separate addresses.
bool OrvixEngine::Matrix4x4::Invert(Matrix4x4 inMatrix, Matrix4x4& dest)
{
    return s_MatrixInvert(&inMatrix, &dest) != 0;
}

// The binding gets the address of this object itself, not of a copy, and any non-zero answer
// counts as true.
bool OrvixEngine::Matrix4x4::get_isIdentity()
{
    return s_MatrixIsIdentity(this) != 0;
}

Matrix4x4 OrvixEngine::Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale)
{
    return s_MatrixTRS(&position, &rotation, &scale);
}

// Six plain floats travel by value. Swapping two of them would still compile, so the order here
// has to stay that of the parameters.
Matrix4x4 OrvixEngine::Matrix4x4::Ortho(float left, float right, float bottom, float top,
                                        float zNear, float zFar)
{
    return s_MatrixOrtho(left, right, bottom, top, zNear, zFar);
}

Matrix4x4 OrvixEngine::Matrix4x4::Perspective(float fov, float aspect, float zNear, float zFar)
{
    return s_MatrixPerspective(fov, aspect, zNear, zFar);
}

bool OrvixEngine::Matrix4x4::Equality(Matrix4x4 lhs, Matrix4x4 rhs)
{
    for (std::int32_t column = 0; column < 4; ++column)
    {
        // One differing column settles the answer. Since the column test is approximate, two
        // matrices that pass here may still hash differently; hashed lookups belong with
        // Equals_Impl.
        if (Vector4::NotEquals(lhs.GetColumn(column), rhs.GetColumn(column)))
            return false;
    }
    return true;
}

bool OrvixEngine::Matrix4x4::Equals_Impl(System::Object* other)
{
    // The type test has to come before the ScriptUnbox below, which takes the object to be a
    // Matrix4x4.
    if (!ScriptIsInstanceOf(other, ScriptClassOf<Matrix4x4>()))
        return false;
    // Column by column, as Vector4.Equals would compare them.
    const Elements a = GetElements();
    const Elements b = ScriptUnbox<Matrix4x4>(other).GetElements();
    // Steps of 4 walk whole columns: i = 4 compares e01, e11, e21 and e31.
    for (std::size_t i = 0; i < 16; i += 4)
    {
        if (!ScriptFourFloatsEqual(a[i], a[i + 1], a[i + 2], a[i + 3], b[i], b[i + 1], b[i + 2],
                                   b[i + 3]))
            return false;
    }
    return true;
}

std::int32_t OrvixEngine::Matrix4x4::GetHashCode_Impl()
{
    // The Vector4 hashes of the columns, combined as the components of one.
    const std::int32_t columns[4] = {
        ScriptFourFloatHash(e00, e10, e20, e30), ScriptFourFloatHash(e01, e11, e21, e31),
        ScriptFourFloatHash(e02, e12, e22, e32), ScriptFourFloatHash(e03, e13, e23, e33)};
    // The differing shifts make column order count. Column hashes 1, 2, 4, 8 give 1 ^ 8 ^ 1 ^ 4 =
    // 12; with the first two swapped they give 2 ^ 4 ^ 1 ^ 4 = 3.
    return columns[0] ^ (columns[1] << 2) ^ (columns[2] >> 2) ^ (columns[3] >> 1);
}

System::String* OrvixEngine::Matrix4x4::ToString_Impl()
{
    // Arguments run row by row although storage runs by column: e01 comes second here but sits at
    // index 4. Passing them in storage order would print the transpose.
    return System::String::Format(kMatrix4x4Text, e00, e01, e02, e03, e10, e11, e12, e13, e20, e21,
                                  e22, e23, e30, e31, e32, e33);
}

System::String* OrvixEngine::Matrix4x4::ToString(System::String* format)
{
    // Each element becomes text with the caller's format first, so the shared template receives
    // sixteen strings instead of sixteen floats, in the same row order.
    return System::String::Format(
        kMatrix4x4Text, ScriptToString(e00, format), ScriptToString(e01, format),
        ScriptToString(e02, format), ScriptToString(e03, format), ScriptToString(e10, format),
        ScriptToString(e11, format), ScriptToString(e12, format), ScriptToString(e13, format),
        ScriptToString(e20, format), ScriptToString(e21, format), ScriptToString(e22, format),
        ScriptToString(e23, format), ScriptToString(e30, format), ScriptToString(e31, format),
        ScriptToString(e32, format), ScriptToString(e33, format));
}

namespace
{
ORVIX_SCRIPT_CLASS(OrvixEngine::Matrix4x4, "OrvixEngine.dll", "OrvixEngine")
{
    using M = OrvixEngine::Matrix4x4;
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetHasReferences(false);
    // Listed in the struct's storage order, column by column, not in the row order used for
    // printing.
    ORVIX_FIELDS(e00, e10, e20, e30, e01, e11, e21, e31, e02, e12, e22, e32, e03, e13, e23, e33);
    // get_Item and set_Item each have a one-index and a two-index form under one script name, so a
    // cast has to pick the overload whose address is registered.
    builder.Method<static_cast<float (M::*)(std::int32_t)>(&M::get_Item)>("get_Item");
    builder.Method<static_cast<void (M::*)(std::int32_t, float)>(&M::set_Item)>("set_Item");
    builder.Method<static_cast<float (M::*)(std::int32_t, std::int32_t)>(&M::get_Item)>("get_Item");
    builder.Method<static_cast<void (M::*)(std::int32_t, std::int32_t, float)>(&M::set_Item)>(
        "set_Item");
    ORVIX_METHODS(GetColumn, SetColumn, GetRow, SetRow);
    builder.Method<static_cast<M (*)(M, M)>(&M::Multiply)>("Multiply");
    builder.Method<static_cast<Vector4 (*)(M, Vector4)>(&M::Multiply)>("Multiply");
    ORVIX_METHODS(MultiplyPoint, MultiplyPoint3x4, MultiplyVector, Scale, get_zero, get_identity,
                  Inverse, Transpose, Invert, get_isIdentity, TRS, Ortho, Perspective, Equality,
                  NotEquals);
    ORVIX_OVERRIDES(Equals, GetHashCode, ToString);
    builder.Method<static_cast<System::String* (M::*)(System::String*)>(&M::ToString)>("ToString");
}
} // namespace
