// The core library's fundamental classes: System.Object, the value-type
// bases, the primitives, String, Array, Type, Attribute and the delegate
// bases.
#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Enumerator.h"
#include "Platform/ScriptRuntime/BaseLibrary/ObsoleteAttribute.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"

#include <cstring>
#include <string>
#include <type_traits>

// The primitives' classes are value types holding one value.
namespace
{
// Decimal text of an integer, as the integral primitives' ToString gives it.
template <class I> System::String* IntegerText(I value)
{
    // The longest results are the 20 digits of the largest 64-bit unsigned value and a minus sign
    // with 19 digits for the smallest signed one, so 24 bytes hold each type's text. Digits are
    // written from the end backwards and no terminator is stored, because the string is built from
    // a pointer and a length.
    char text[24];
    char* end = text + sizeof(text);
    char* out = end;
    bool negative = false;
    // Converting a negative value wraps modulo 2^64, and subtracting the result from 0 gives its
    // magnitude. An SByte of -5 becomes 2^64 - 5 and then 5. Negating in unsigned arithmetic also
    // works for the smallest Int64, whose magnitude of 2^63 has no signed form.
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if constexpr (std::is_signed_v<I>)
    {
        negative = value < 0;
        if (negative)
            magnitude = 0 - magnitude;
    }
    // The test comes after the first digit so that 0 gives "0" rather than an empty text.
    do
    {
        *--out = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--out = '-';
    return ScriptStringNewUTF8(out, static_cast<std::size_t>(end - out));
}
} // namespace

namespace System
{
struct Boolean
{
    bool m_value;
    String* ToString_Impl() { return m_value ? ORVIX_STR("True") : ORVIX_STR("False"); }
};
struct Char
{
    char16_t m_value;
    // The text is one UTF-16 unit, so half of a surrogate pair becomes a string of length 1
    // holding just that half.
    String* ToString_Impl() { return ScriptStringNewUTF16(&m_value, 1); }
};
// Going through IntegerText makes the two 8-bit types print as numbers. An SByte of 65 gives "65",
// not the letter its native type could also stand for.
#define ORVIX_INTEGRAL_PRIMITIVE(Tag, Native)                                                      \
    struct Tag                                                                                     \
    {                                                                                              \
        Native m_value;                                                                            \
        String* ToString_Impl() { return IntegerText(m_value); }                                   \
    };
ORVIX_INTEGRAL_PRIMITIVE(SByte, std::int8_t)
ORVIX_INTEGRAL_PRIMITIVE(Byte, std::uint8_t)
ORVIX_INTEGRAL_PRIMITIVE(Int16, std::int16_t)
ORVIX_INTEGRAL_PRIMITIVE(UInt16, std::uint16_t)
ORVIX_INTEGRAL_PRIMITIVE(Int32, std::int32_t)
ORVIX_INTEGRAL_PRIMITIVE(UInt32, std::uint32_t)
ORVIX_INTEGRAL_PRIMITIVE(Int64, std::int64_t)
ORVIX_INTEGRAL_PRIMITIVE(UInt64, std::uint64_t)
#undef ORVIX_INTEGRAL_PRIMITIVE
struct Single
{
    float m_value;
    String* ToString_Impl() { return ScriptToString(m_value); }
};
struct Double
{
    double m_value;
    String* ToString_Impl() { return ScriptToString(m_value); }
};
// With no ToString_Impl here, RegisterPrimitive adds no override and the class keeps the ToString
// it inherits.
struct IntPtr
{
    void* m_value;
};
struct Void
{
};
} // namespace System

namespace
{

// The root of the virtual table. The four VirtualMethod calls introduce the slots that the classes
// below replace with Override and the same kSlot constants, so a slot and its signature must stay
// in step across all these registrations.
const ScriptClassRegistration<System::Object> s_Object(
    kCorlibImageName, "System", "Object",
    [](ScriptClassBuilder<System::Object>& builder)
    {
        builder.AddFlags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
        builder.Constructor<&System::Object::Ctor>();
        builder.VirtualMethod<&System::Object::Equals_Impl>("Equals", System::Object::kSlotEquals);
        // Registered with family (protected) access, unlike the other three virtual methods, which
        // take the default access.
        builder.VirtualMethod<&System::Object::Finalize_Impl>(
            "Finalize", System::Object::kSlotFinalize, kScriptMethodFamily);
        builder.VirtualMethod<&System::Object::GetHashCode_Impl>("GetHashCode",
                                                                 System::Object::kSlotGetHashCode);
        builder.VirtualMethod<&System::Object::ToString_Impl>("ToString",
                                                              System::Object::kSlotToString);
    });

// Supplies the field-wise Equals and GetHashCode that the primitives and enumerations rely on,
// since their own registrations replace at most ToString. Both overrides must change together,
// because equal values have to hash alike.
const ScriptClassRegistration<System::ValueType> s_ValueType(
    kCorlibImageName, "System", "ValueType",
    [](ScriptClassBuilder<System::ValueType>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract |
                      kScriptTypeAttrSerializable);
        builder.Override<&System::ValueType::Equals_Impl>("Equals", System::Object::kSlotEquals);
        builder.Override<&System::ValueType::GetHashCode_Impl>("GetHashCode",
                                                               System::Object::kSlotGetHashCode);
    });

// Sits between ValueType and the enumeration classes, and replaces just ToString. Equality and
// hashing still come from ValueType, which handles enumerations through their underlying type.
const ScriptClassRegistration<System::Enum> s_Enum(kCorlibImageName, "System", "Enum",
                                                   [](ScriptClassBuilder<System::Enum>& builder)
                                                   {
                                                       builder.Parent<System::ValueType>();
                                                       builder.Flags(kScriptTypeAttrPublic |
                                                                     kScriptTypeAttrAbstract |
                                                                     kScriptTypeAttrSerializable);
                                                       ORVIX_OVERRIDES(ToString);
                                                   });

ORVIX_SCRIPT_CLASS(System::FlagsAttribute, kCorlibImageName, "System")
{
    builder.Parent<System::Attribute>();
}

// Type::IsDefined answers queries for this class from the type's flag bits and does not search the
// attribute list for it.
ORVIX_SCRIPT_CLASS(System::SerializableAttribute, kCorlibImageName, "System")
{
    builder.Parent<System::Attribute>();
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed);
}

ORVIX_SCRIPT_CLASS(System::ObsoleteAttribute, kCorlibImageName, "System")
{
    builder.Parent<System::Attribute>();
    builder.Flags(kScriptTypeAttrPublic);
    builder.Field("_message", &System::ObsoleteAttribute::m_Message, kScriptFieldPrivate);
    builder.Field("_error", &System::ObsoleteAttribute::m_IsError, kScriptFieldPrivate);
    // Three constructors are exposed: none, a message, and a message with the error flag. Each
    // argument list must match a Ctor overload of the class.
    ORVIX_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR(System::String*);
    ORVIX_CONSTRUCTOR(System::String*, bool);
    ORVIX_METHODS(get_Message, get_IsError);
}

// Shared registration of the value-holding primitives. The code given here is what FieldEquals and
// FieldHash later switch on, so a wrong code would, for example, make a Single compare by its
// bytes, where 0 and -0 differ.
template <class T> void RegisterPrimitive(ScriptClassBuilder<T>& builder, std::uint8_t code)
{
    builder.Flags(kScriptTypeAttrPublic);
    builder.SetPrimitive(code);
    builder.Field("m_value", &T::m_value, kScriptFieldPrivate);
    // The override is registered just for types that define ToString_Impl. The check happens at
    // compile time, so IntPtr goes through the same template without one.
    if constexpr (requires(T value) { value.ToString_Impl(); })
        builder.template Override<&T::ToString_Impl>("ToString", System::Object::kSlotToString);
}

#define ORVIX_REGISTER_PRIMITIVE(Tag, Code)                                                        \
    const ScriptClassRegistration<System::Tag> s_##Tag(                                            \
        kCorlibImageName, "System", #Tag,                                                          \
        [](ScriptClassBuilder<System::Tag>& builder) { RegisterPrimitive(builder, Code); });
ORVIX_REGISTER_PRIMITIVE(Boolean, kScriptTypeBoolean)
ORVIX_REGISTER_PRIMITIVE(Char, kScriptTypeChar)
ORVIX_REGISTER_PRIMITIVE(SByte, kScriptTypeI1)
ORVIX_REGISTER_PRIMITIVE(Byte, kScriptTypeU1)
ORVIX_REGISTER_PRIMITIVE(Int16, kScriptTypeI2)
ORVIX_REGISTER_PRIMITIVE(UInt16, kScriptTypeU2)
ORVIX_REGISTER_PRIMITIVE(Int32, kScriptTypeI4)
ORVIX_REGISTER_PRIMITIVE(UInt32, kScriptTypeU4)
ORVIX_REGISTER_PRIMITIVE(Int64, kScriptTypeI8)
ORVIX_REGISTER_PRIMITIVE(UInt64, kScriptTypeU8)
ORVIX_REGISTER_PRIMITIVE(Single, kScriptTypeR4)
ORVIX_REGISTER_PRIMITIVE(Double, kScriptTypeR8)
ORVIX_REGISTER_PRIMITIVE(IntPtr, kScriptTypeI)
#undef ORVIX_REGISTER_PRIMITIVE

const ScriptClassRegistration<System::Void> s_Void(kCorlibImageName, "System", "Void",
                                                   [](ScriptClassBuilder<System::Void>& builder)
                                                   {
                                                       // Registered by hand because Void has no m_value,
                                                       // which RegisterPrimitive needs for its field
                                                       // registration.
                                                       builder.Flags(kScriptTypeAttrPublic);
                                                       builder.SetPrimitive(kScriptTypeVoid);
                                                   });

const ScriptClassRegistration<System::String> s_String(
    kCorlibImageName, "System", "String",
    [](ScriptClassBuilder<System::String>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSealed | kScriptTypeAttrSerializable);
        builder.SetTypeCode(kScriptTypeString);
        // A string holds its length and characters and no object references, so the collector has
        // nothing to follow inside it.
        builder.SetHasReferences(false);
        builder.Field("m_stringLength", &System::String::m_Length, kScriptFieldPrivate);
        builder.Field("m_firstChar", &System::String::m_FirstChar, kScriptFieldPrivate);
        builder.Method<&System::String::get_Length>("get_Length");
        builder.Method<&System::String::get_Chars>("get_Chars");
        // The cast selects the static two-argument Equals. The instance Equals is registered
        // separately further down, as an override of Object's slot, so both exist under the same
        // name and differ by their parameters.
        builder.Method<static_cast<bool (*)(System::String*, System::String*)>(
            &System::String::Equals)>("Equals");
        builder.Method<&System::String::op_Equality>("op_Equality");
        builder.Method<&System::String::op_Inequality>("op_Inequality");
        builder.Method<&System::String::IsNullOrEmpty>("IsNullOrEmpty");
        builder.Method<static_cast<System::String* (*)(System::String*, System::String*)>(
            &System::String::Concat)>("Concat");
        builder.Method<&System::String::get_Empty>("get_Empty");
        builder.Override<&System::String::Equals_Impl>("Equals", System::Object::kSlotEquals);
        builder.Override<&System::String::GetHashCode_Impl>("GetHashCode",
                                                            System::Object::kSlotGetHashCode);
        builder.Override<&System::String::ToString_Impl>("ToString", System::Object::kSlotToString);
    });

const ScriptClassRegistration<System::Array>
    s_Array(kCorlibImageName, "System", "Array",
            [](ScriptClassBuilder<System::Array>& builder)
            {
                builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract |
                              kScriptTypeAttrSerializable);
                // Declaring the interface lets code that knows an array just as IEnumerable walk
                // it. GetEnumerator below is the method that serves it.
                builder.Interface<System::Collections::IEnumerable>();
                builder.Method<&System::Array::get_Length>("get_Length");
                builder.Method<&System::Array::GetEnumerator>("GetEnumerator");
            });

const ScriptClassRegistration<System::Type>
    s_Type(kCorlibImageName, "System", "Type",
           [](ScriptClassBuilder<System::Type>& builder)
           {
               builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
               builder.Method<&System::Type::get_Name>("get_Name");
               builder.Method<&System::Type::get_Namespace>("get_Namespace");
               builder.Method<&System::Type::get_FullName>("get_FullName");
               builder.Method<static_cast<System::Type* (*)(System::String*)>(
                   &System::Type::GetType)>("GetType");
               builder.Method<static_cast<System::Type* (*)(System::String*, bool)>(
                   &System::Type::GetType)>("GetType");
               builder.Method<&System::Type::IsDefined>("IsDefined");
               using System::String;
               using System::Type;
               using namespace System::Reflection;
               // Several names from here on are registered more than once with different
               // parameters. The casts pick the C++ overload, since the address of an overloaded
               // member is ambiguous as a template argument. A new overload needs its own cast and
               // its own registration.
               builder.Method<static_cast<ScriptArray<System::Object*>* (Type::*)(bool)>(
                   &Type::GetCustomAttributes)>("GetCustomAttributes");
               builder.Method<static_cast<FieldInfo* (Type::*)(String*)>(&Type::GetField)>(
                   "GetField");
               builder.Method<static_cast<ScriptArray<FieldInfo*>* (Type::*)()>(
                   &Type::GetFields)>("GetFields");
               builder.Method<static_cast<MethodInfo* (Type::*)(String*)>(&Type::GetMethod)>(
                   "GetMethod");
               builder.Method<static_cast<ScriptArray<MethodInfo*>* (Type::*)()>(
                   &Type::GetMethods)>("GetMethods");
               builder.Method<static_cast<PropertyInfo* (Type::*)(String*)>(
                   &Type::GetProperty)>("GetProperty");
               builder.Method<static_cast<ScriptArray<PropertyInfo*>* (Type::*)()>(
                   &Type::GetProperties)>("GetProperties");
               builder.Method<static_cast<ScriptArray<System::Object*>* (Type::*)(Type*, bool)>(
                   &Type::GetCustomAttributes)>("GetCustomAttributes");
               builder.Method<&Type::get_BaseType>("get_BaseType");
               builder.Method<static_cast<MethodInfo* (Type::*)(String*, BindingFlags, Binder*,
                                                                ScriptArray<Type*>*)>(
                   &Type::GetMethod)>("GetMethod");
               builder.Method<&Type::GetConstructor>("GetConstructor");
               builder.Method<&Type::get_IsValueType>("get_IsValueType");
               builder.Method<&Type::get_IsPrimitive>("get_IsPrimitive");
               builder.Method<&Type::IsAssignableFrom>("IsAssignableFrom");
               builder.Method<&Type::MakeGenericType>("MakeGenericType");
               builder.Method<&Type::InvokeMember>("InvokeMember");
               builder.Override<&System::Type::ToString_Impl>("ToString",
                                                              System::Object::kSlotToString);
           });

const ScriptClassRegistration<System::Attribute>
    s_Attribute(kCorlibImageName, "System", "Attribute",
                [](ScriptClassBuilder<System::Attribute>& builder) {
                    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract |
                                  kScriptTypeAttrSerializable);
                });

const ScriptClassRegistration<System::Delegate> s_Delegate(
    kCorlibImageName, "System", "Delegate",
    [](ScriptClassBuilder<System::Delegate>& builder)
    {
        builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract |
                      kScriptTypeAttrSerializable);
        builder.Method<&System::Delegate::get_Target>("get_Target");
        builder.Method<&System::Delegate::get_Method>("get_Method");
        builder.Method<&System::Delegate::CreateDelegate>("CreateDelegate");
        builder.Method<&System::Delegate::DynamicInvoke>("DynamicInvoke");
        // Combine and Remove are free functions of the delegate runtime, exposed here as static
        // methods of Delegate. The casts fix the signature to the base Delegate type.
        builder.Method<static_cast<System::Delegate* (*)(System::Delegate*, System::Delegate*)>(
            &ScriptDelegateCombine)>("Combine");
        builder.Method<static_cast<System::Delegate* (*)(System::Delegate*, System::Delegate*)>(
            &ScriptDelegateRemove)>("Remove");
        builder.Override<&System::Delegate::Equals_Impl>("Equals", System::Object::kSlotEquals);
        builder.Override<&System::Delegate::GetHashCode_Impl>("GetHashCode",
                                                              System::Object::kSlotGetHashCode);
    });

// Adds no methods of its own. Combining, removing, equality and hashing are inherited from
// Delegate.
const ScriptClassRegistration<System::MulticastDelegate>
    s_MulticastDelegate(kCorlibImageName, "System", "MulticastDelegate",
                        [](ScriptClassBuilder<System::MulticastDelegate>& builder)
                        {
                            builder.Parent<System::Delegate>();
                            builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract |
                                          kScriptTypeAttrSerializable);
                        });
} // namespace

// System.ValueType -----------------------------------------------------------------
//
// Values compare and hash field by field through their registered fields, so
// padding bytes (which a copy from a dirty stack carries along) never count:
// numbers by value (NaN equals NaN, 0 equals -0), references through their
// Equals, nested values recursively. A value type that registered no fields
// falls back to its bytes.

namespace
{
// Declared ahead because the recursion is mutual: these two visit fields through FieldEquals and
// FieldHash, which call back here for a field that is itself a struct.
bool ValueEquals(const ScriptClass* klass, const char* a, const char* b);
std::uint32_t ValueHash(const ScriptClass* klass, const char* value);

template <class F> bool SameFloat(const char* a, const char* b)
{
    // Copying the bytes into locals avoids any demand on the alignment or the static type of the
    // field's address.
    F x;
    F y;
    std::memcpy(&x, a, sizeof(F));
    std::memcpy(&y, b, sizeof(F));
    return x == y || (x != x && y != y);
}

template <class F> std::uint32_t FloatHash(const char* value)
{
    F x;
    std::memcpy(&x, value, sizeof(F));
    // The comparison is true for both zeros, and the assignment clears the sign bit. Without it 0
    // and -0, which SameFloat calls equal, would hash differently.
    if (x == 0)
        x = 0; // -0 hashes as 0
    // NaN has many bit patterns that SameFloat treats as equal, so they all share one hash. The
    // test works because NaN is the one value that differs from itself.
    if (x != x)
        return 0x7FC00000u;
    // Starts at zero because a float fills just four of the eight bytes.
    std::uint64_t bits = 0;
    std::memcpy(&bits, &x, sizeof(F));
    // Folds both halves of a double into the result. The double 1.0 has the bits
    // 0x3FF0000000000000 and gives 0x3FF00000, so a hash of the low half alone would be 0 for it
    // and for many other round numbers.
    return static_cast<std::uint32_t>(bits ^ (bits >> 32));
}

std::uint32_t MixHash(std::uint32_t hash, std::uint32_t value)
{
    // The multiplication after each xor makes the order of inputs count, so a value with fields
    // (1, 2) and one with (2, 1) normally hash differently. Overflow wraps, as unsigned arithmetic
    // defines.
    return (hash ^ value) * 16777619u;
}

// One field's value at a and b, of the field's class.
bool FieldEquals(const ScriptClass* type, const char* a, const char* b)
{
    // Anything that is not a value type is stored as an object pointer. The rank test sends arrays
    // the same way, whatever their element type is.
    if (!type->isValueType || type->rank != 0)
    {
        System::Object* x = *reinterpret_cast<System::Object* const*>(a);
        System::Object* y = *reinterpret_cast<System::Object* const*>(b);
        // Covers the same object on both sides and two nulls without a virtual call. After this, a
        // single null means unequal, and Equals is called on a non-null object with a non-null
        // argument.
        if (x == y)
            return true;
        return x != nullptr && y != nullptr && x->Equals(y);
    }
    // An enumeration compares as its underlying number, whose class is kept in elementClass.
    const ScriptClass* scalar = type->isEnum ? type->elementClass : type;
    switch (scalar->byvalType.code)
    {
    case kScriptTypeR4:
        return SameFloat<float>(a, b);
    case kScriptTypeR8:
        return SameFloat<double>(a, b);
    // Any nonzero byte counts as true, so stored bytes of 1 and 2 are equal here although their
    // bits differ. FieldHash reduces them to 1 in the same way.
    case kScriptTypeBoolean:
        return (*a != 0) == (*b != 0);
    case kScriptTypeValueType:
    case kScriptTypeGenericInst:
        return ValueEquals(scalar, a, b);
    // Integers, characters and pointer-sized values have no two encodings of one value, so
    // comparing their bytes is exact.
    default:
        return std::memcmp(a, b, static_cast<std::size_t>(ScriptClassValueSize(scalar))) == 0;
    }
}

// Follows the same cases as FieldEquals, so fields that compare equal hash equal. A case added or
// changed in one has to be matched in the other.
std::uint32_t FieldHash(const ScriptClass* type, const char* value)
{
    if (!type->isValueType || type->rank != 0)
    {
        // A null reference contributes 0. Otherwise the object's own virtual GetHashCode is used,
        // which must agree with the Equals that FieldEquals calls.
        System::Object* object = *reinterpret_cast<System::Object* const*>(value);
        return object != nullptr ? static_cast<std::uint32_t>(object->GetHashCode()) : 0u;
    }
    const ScriptClass* scalar = type->isEnum ? type->elementClass : type;
    switch (scalar->byvalType.code)
    {
    case kScriptTypeR4:
        return FloatHash<float>(value);
    case kScriptTypeR8:
        return FloatHash<double>(value);
    case kScriptTypeBoolean:
        return *value != 0 ? 1u : 0u;
    case kScriptTypeValueType:
    case kScriptTypeGenericInst:
        return ValueHash(scalar, value);
    default:
    {
        std::uint32_t hash = 2166136261u;
        const std::int32_t size = ScriptClassValueSize(scalar);
        // The cast to unsigned char keeps a byte such as 0xFF at 255. Where char is signed it
        // would otherwise widen to 0xFFFFFFFF.
        for (std::int32_t i = 0; i < size; ++i)
            hash = MixHash(hash, static_cast<unsigned char>(value[i]));
        return hash;
    }
    }
}

// Calls visit(fieldClass, offsetInValue) for each instance field; false when
// the class registered none.
template <class F> bool ForEachValueField(const ScriptClass* klass, F&& visit)
{
    // Records that an instance field exists, not how the visit ended. A visitor that stops the
    // loop early by returning false still leaves the result true, so callers can tell a mismatch
    // from a class without fields.
    bool any = false;
    for (std::int32_t i = 0; i < klass->fieldCount; ++i)
    {
        const ScriptField& field = klass->fields[i];
        // Static fields are not part of the value, and a negative offset gives no place inside it
        // to read.
        if ((field.flags & kScriptFieldStatic) != 0 || field.offset < 0)
            continue;
        any = true;
        // Field offsets count the box header; values start after it.
        if (!visit(field.type->klass,
                   field.offset - static_cast<std::int32_t>(kScriptObjectHeaderSize)))
            break;
    }
    return any;
}

bool ValueEquals(const ScriptClass* klass, const char* a, const char* b)
{
    // Starts as true and is cleared by the first differing field, which also ends the walk. It
    // means nothing when no field was visited, hence the check of any before it is returned.
    bool equal = true;
    const bool any = ForEachValueField(klass,
                                       [&](const ScriptClass* type, std::int32_t at)
                                       {
                                           equal = FieldEquals(type, a + at, b + at);
                                           return equal;
                                       });
    // Compares the whole value after the box header. This is also the path for a struct whose
    // registered fields are all static.
    if (!any)
        return std::memcmp(a, b, klass->instanceSize - kScriptObjectHeaderSize) == 0;
    return equal;
}

std::uint32_t ValueHash(const ScriptClass* klass, const char* value)
{
    // The same starting value is used for the field walk and for the byte fallback, so an empty
    // walk leaves it untouched for the loop below.
    std::uint32_t hash = 2166136261u;
    const bool any = ForEachValueField(klass,
                                       [&](const ScriptClass* type, std::int32_t at)
                                       {
                                           // The visitor returns true every time, since each field
                                           // has to enter the hash, whereas ValueEquals may stop
                                           // early.
                                           hash = MixHash(hash, FieldHash(type, value + at));
                                           return true;
                                       });
    if (!any)
    {
        for (std::size_t i = 0; i < klass->instanceSize - kScriptObjectHeaderSize; ++i)
            hash = MixHash(hash, static_cast<unsigned char>(value[i]));
    }
    return hash;
}

const char* ValueOf(const System::Object* box)
{
    // The value starts directly after the object header, so the argument must be a boxed value
    // type.
    return reinterpret_cast<const char*>(box) + kScriptObjectHeaderSize;
}
} // namespace

bool System::ValueType::Equals_Impl(Object* other)
{
    // The classes must be identical, with no numeric conversion: a boxed Int32 of 5 does not equal
    // a boxed Int64 of 5, nor an enumeration whose underlying value is 5. The same class on both
    // sides also lets one field layout serve both boxes.
    if (other == nullptr || other->m_Class != m_Class)
        return false;
    // A primitive or enumeration is compared as one scalar by its type code, without walking
    // registered fields. GetHashCode_Impl branches the same way.
    if (m_Class->isPrimitive || m_Class->isEnum)
        return FieldEquals(m_Class, ValueOf(this), ValueOf(other));
    return ValueEquals(m_Class, ValueOf(this), ValueOf(other));
}

std::int32_t System::ValueType::GetHashCode_Impl()
{
    if (m_Class->isPrimitive || m_Class->isEnum)
        return static_cast<std::int32_t>(FieldHash(m_Class, ValueOf(this)));
    return static_cast<std::int32_t>(ValueHash(m_Class, ValueOf(this)));
}

// System.Type -----------------------------------------------------------------------

System::Type* ScriptClassGetSystemType(ScriptClass* klass)
{
    if (klass == nullptr)
        return nullptr;
    // The acquire load pairs with the release in the exchange below, so a thread that sees the
    // pointer also sees its m_Handle set.
    if (System::Type* existing = klass->typeObject.load(std::memory_order_acquire))
        return existing;
    // The class record lives in scanned memory, so the cached object stays.
    auto* type = static_cast<System::Type*>(ScriptObjectNew(ScriptClassOf<System::Type>()));
    // Must be set before the exchange publishes the object, because other threads may use it from
    // that moment.
    type->m_Handle = &klass->byvalType;
    System::Type* expected = nullptr;
    // If two threads create the object at once, the first to store it wins and the other returns
    // the winner's, leaving its own to the collector. Each class thus has one Type object, and
    // Types can be compared by reference. The strong form matters: a spurious failure would leave
    // expected null and return that.
    if (!klass->typeObject.compare_exchange_strong(expected, type, std::memory_order_acq_rel))
        return expected;
    return type;
}

ScriptClass* ScriptClassFromSystemType(const System::Type* type)
{
    // The inverse of ScriptClassGetSystemType, with null passed through in both directions.
    return type != nullptr ? ScriptClassFromType(type->m_Handle) : nullptr;
}

System::String* System::Type::get_Name()
{
    return ScriptStringNew(m_Handle->klass->name);
}

System::String* System::Type::get_Namespace()
{
    return ScriptStringNew(m_Handle->klass->namespaceName);
}

System::String* System::Type::get_FullName()
{
    // The returned buffer belongs to this method. It is copied into a managed string first and
    // released afterwards, and a null name becomes an empty text.
    char* name = ScriptTypeGetName(m_Handle);
    String* result = ScriptStringNew(name != nullptr ? name : "");
    ScriptRuntimeFree(name);
    return result;
}

System::Type* System::Type::GetType(String* fullName)
{
    if (fullName == nullptr)
        ScriptRaiseArgumentNull("typeName");
    std::string name = ScriptStringToUTF8(fullName);
    // Reflection names separate a nested class from its outer one with '+', while the class lookup
    // is given '/'.
    for (char& c : name)
    {
        if (c == '+')
            c = '/';
    }
    // Looks for the last dot before the first '/', or in the whole name when there is none.
    // "A.B.Outer/Inner" has its slash at 9 and the dot found at 3, giving namespace "A.B" and
    // class "Outer/Inner". A name without a dot gets an empty namespace.
    const std::size_t dot = name.rfind('.', name.find('/'));
    const std::string namespaceName = dot == std::string::npos ? "" : name.substr(0, dot);
    const std::string className = dot == std::string::npos ? name : name.substr(dot + 1);
    // A null class from the lookup comes back as a null Type, so this overload raises nothing for
    // it.
    return ScriptClassGetSystemType(ScriptFindClass(namespaceName.c_str(), className.c_str()));
}

bool ScriptClassIsDefined(const ScriptClass* klass, const ScriptClass* attributeClass, bool inherit)
{
    // Walks up the base classes when inherit is set, and otherwise stops after the class itself.
    for (const ScriptClass* c = klass; c != nullptr; c = inherit ? c->parent : nullptr)
    {
        for (std::int32_t i = 0; i < c->attributes.count; ++i)
        {
            // Tests by subclass relation, so asking for a base attribute class also finds
            // attributes derived from it.
            if (ScriptClassIsSubclassOf(c->attributes.items[i].klass, attributeClass))
                return true;
        }
    }
    return false;
}

bool System::Type::IsDefined(Type* attributeType, bool inherit)
{
    if (attributeType == nullptr)
        ScriptRaiseArgumentNull("attributeType");
    // Serializable is answered from the type's own flag. The inherit argument plays no part here,
    // so a class does not count as serializable because its base is.
    if (ScriptClassFromSystemType(attributeType) == ScriptClassOf<SerializableAttribute>())
        return (ScriptClassFromSystemType(this)->flags & kScriptTypeAttrSerializable) != 0;
    return ScriptClassIsDefined(ScriptClassFromSystemType(this),
                                ScriptClassFromSystemType(attributeType), inherit);
}
