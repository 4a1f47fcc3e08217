// FieldInfo, MethodInfo and PropertyInfo over the runtime's metadata, and the
// Type members that find them. Member lists are gathered as metadata
// pointers first, then turned into managed objects straight into their
// managed array.
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"

#include "Platform/ScriptRuntime/BaseLibrary/Attribute.h"
#include "Platform/ScriptRuntime/Internal/RuntimeInternal.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptDelegate.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

using namespace System::Reflection;

namespace
{
// The access bits hold one number, not separate flags, so a level is compared after masking and
// not tested bit by bit.
constexpr std::int32_t kAccessMask = 0x7;
constexpr std::int32_t kDefaultLookup = static_cast<std::int32_t>(
    BindingFlags::Public | BindingFlags::Instance | BindingFlags::Static);

// True when any bit of `flag` is set, so callers ask about one flag at a time.
bool Has(std::int32_t flags, BindingFlags flag)
{
    return (flags & static_cast<std::int32_t>(flag)) != 0;
}

// Members of bases: instance ones that the class can see (not private).
bool MemberMatches(std::int32_t flags, bool isStatic, bool isPublic, bool isPrivate,
                   bool inherited)
{
    // Flags have to name the kind as well as the access: Public without Instance or Static matches
    // nothing. InvokeMember fills such gaps itself before it comes here.
    if (!Has(flags, isStatic ? BindingFlags::Static : BindingFlags::Instance))
        return false;
    // Whatever is not public counts as NonPublic, not just private members.
    if (!Has(flags, isPublic ? BindingFlags::Public : BindingFlags::NonPublic))
        return false;
    return !inherited || (!isStatic && !isPrivate);
}

bool FieldMatches(const ScriptField& field, std::int32_t flags, bool inherited)
{
    const std::int32_t access = field.flags & kAccessMask;
    return MemberMatches(flags, (field.flags & kScriptFieldStatic) != 0,
                         access == kScriptFieldPublic, access == kScriptFieldPrivate, inherited);
}

// Name and signature both have to agree, so overloads of one name are separate slots and do not
// hide each other.
bool SameMethodSlot(const ScriptMethod* a, const ScriptMethod* b)
{
    return a->signature == b->signature && std::strcmp(a->name, b->name) == 0;
}

// Methods of the class and (unless DeclaredOnly) its bases that pass the
// flags; constructors are not methods, and an override hides what it
// overrides.
std::vector<const ScriptMethod*> CollectMethods(const ScriptClass* klass, std::int32_t flags)
{
    std::vector<const ScriptMethod*> found;
    // The walk goes from the class up to its bases, so derived members come first in the result.
    // The look-ups by name rely on that order to find the most derived member.
    for (const ScriptClass* c = klass; c != nullptr;
         c = Has(flags, BindingFlags::DeclaredOnly) ? nullptr : c->parent)
    {
        for (std::int32_t i = 0; i < c->methodCount; ++i)
        {
            const ScriptMethod* method = c->methods[i];
            const std::int32_t access = method->flags & kAccessMask;
            if ((method->flags & kScriptMethodRTSpecialName) != 0 ||
                !MemberMatches(flags, (method->flags & kScriptMethodStatic) != 0,
                               access == kScriptMethodPublic, access == kScriptMethodPrivate,
                               c != klass))
                continue;
            // Compares with what is already in the list, where a derived method comes before the
            // one it overrides. A derived method that the flags rejected is not in the list and
            // hides nothing.
            bool hidden = false;
            for (const ScriptMethod* seen : found)
                hidden = hidden || SameMethodSlot(seen, method);
            if (!hidden)
                found.push_back(method);
        }
    }
    return found;
}

// Unlike methods, fields do not hide each other: a base field with the same name as a derived one
// is listed too, after it, and a look-up by name returns the derived one.
std::vector<const ScriptField*> CollectFields(const ScriptClass* klass, std::int32_t flags)
{
    std::vector<const ScriptField*> found;
    for (const ScriptClass* c = klass; c != nullptr;
         c = Has(flags, BindingFlags::DeclaredOnly) ? nullptr : c->parent)
    {
        for (std::int32_t i = 0; i < c->fieldCount; ++i)
        {
            // Points into the class's own field array instead of copying the entry, so an info
            // object made from it refers to the metadata itself.
            if (FieldMatches(c->fields[i], flags, c != klass))
                found.push_back(&c->fields[i]);
        }
    }
    return found;
}

FieldInfo* NewFieldInfo(const ScriptField* field)
{
    if (field == nullptr)
        return nullptr;
    auto* info = ScriptAllocate<FieldInfo>();
    info->m_Field = const_cast<ScriptField*>(field);
    return info;
}

// Null passes through, so a failed overload choice becomes a null result in GetMethod, and a
// missing accessor becomes a null one in PropertyInfo.
MethodInfo* NewMethodInfo(const ScriptMethod* method)
{
    if (method == nullptr)
        return nullptr;
    auto* info = ScriptAllocate<MethodInfo>();
    info->m_Method = const_cast<ScriptMethod*>(method);
    return info;
}

// A property: the accessor pair that shares a name after "get_" / "set_".
struct PropertyMethods
{
    // The part after the prefix: get_Length and set_Length share the entry "Length".
    std::string name;
    // One of the two can be null but not both, since CollectProperties makes an entry just before
    // it fills one in. PropertyInfo counts on this when it falls back from the getter to the
    // setter.
    const ScriptMethod* getter = nullptr;
    const ScriptMethod* setter = nullptr;
};

// Properties are not stored as such but pieced together from accessor methods. The flags apply to
// each accessor separately, so a public getter with a private setter shows up as a property
// without a setter under the default flags.
std::vector<PropertyMethods> CollectProperties(const ScriptClass* klass, std::int32_t flags)
{
    std::vector<PropertyMethods> found;
    for (const ScriptMethod* method : CollectMethods(klass, flags))
    {
        // The parameter counts leave out indexers: a get_Item that takes an index is not treated
        // as a property getter. A method named get_ that returns nothing is left out as well.
        const bool isGetter = std::strncmp(method->name, "get_", 4) == 0 &&
                              method->parameterCount == 0 &&
                              method->returnType->code != kScriptTypeVoid;
        const bool isSetter = std::strncmp(method->name, "set_", 4) == 0 &&
                              method->parameterCount == 1;
        if (!isGetter && !isSetter)
            continue;
        const std::string name = method->name + 4;
        PropertyMethods* property = nullptr;
        for (PropertyMethods& existing : found)
            property = existing.name == name ? &existing : property;
        if (property == nullptr)
        {
            found.push_back({name});
            // Taken after the push_back, which may move the entries, and used within this pass of
            // the loop only.
            property = &found.back();
        }
        const ScriptMethod*& accessor = isGetter ? property->getter : property->setter;
        // The first accessor found is kept. CollectMethods lists derived classes first, so a
        // derived accessor wins over one of the same name in a base.
        if (accessor == nullptr)
            accessor = method;
    }
    return found;
}

PropertyInfo* NewPropertyInfo(const PropertyMethods& methods)
{
    auto* info = ScriptAllocate<PropertyInfo>();
    info->m_Name = ScriptStringNew(methods.name.c_str());
    info->m_Getter = NewMethodInfo(methods.getter);
    info->m_Setter = NewMethodInfo(methods.setter);
    return info;
}

System::Type* TypeOf(const ScriptType* type)
{
    return ScriptClassGetSystemType(ScriptClassFromType(type));
}

// The value must not be null, because its class is read for the message.
[[noreturn]] void RaiseCannotConvert(const System::Object* value, const ScriptClass* target)
{
    const std::string message = "Object of type '" + ScriptClassFullName(value->m_Class) +
                                "' cannot be converted to type '" + ScriptClassFullName(target) +
                                "'.";
    ScriptRaiseArgument(message.c_str());
}

// The bytes of a value-type value of class `klass` held by `value` (a box of
// it, or of the enumeration or integer it stands for); a default value for
// null.
void* ValueAddress(System::Object* value, ScriptClass* klass)
{
    if (value == nullptr)
        return ScriptUnboxAddress(ScriptObjectNew(klass), klass); // a zeroed box
    const ScriptClass* own = value->m_Class;
    // Three cases pass: the same class, an enumeration given for its underlying integer, and that
    // integer given for the enumeration. Two different enumerations do not fit each other even
    // when both stand on the same integer.
    const bool fits = own == klass || (own->isEnum && own->elementClass == klass) ||
                      (klass->isEnum && klass->elementClass == own);
    if (!fits)
        RaiseCannotConvert(value, klass);
    // Unboxed as the class the box really has, which can differ from `klass` for enumerations. The
    // result points into the box, so the caller has to keep the box reachable while it uses the
    // address.
    return ScriptUnboxAddress(value, own);
}

// Whether MethodInfo.Invoke would take the argument for the parameter.
bool ArgumentFitsParameter(System::Object* argument, const ScriptType* parameter)
{
    const ScriptClass* klass = parameter->klass;
    // Null fits any parameter, because Invoke passes a zeroed value for it when the parameter is a
    // value type.
    if (argument == nullptr)
        return true;
    if (!klass->isValueType)
        return ScriptIsInstanceOf(argument, klass);
    const ScriptClass* own = argument->m_Class;
    // The same three cases as in ValueAddress. The two have to stay in step, or InvokeMember would
    // pick a method whose Invoke then refuses the argument.
    return own == klass || (own->isEnum && own->elementClass == klass) ||
           (klass->isEnum && klass->elementClass == own);
}

// InvokeMember's conversion of a boxed number to the parameter's number
// type, as the runtime's own binder does it: integers and characters go to
// any integer type their value fits and to float or double, float and
// double to each other. Anything else (booleans, reals to integers, a value
// out of range) does not convert. Null when it does not.
bool IsIntegerCode(std::uint8_t code)
{
    // Relies on the codes from I1 to U8 being consecutive and holding nothing but integer types.
    return code == kScriptTypeChar || (code >= kScriptTypeI1 && code <= kScriptTypeU8);
}

bool IsRealCode(std::uint8_t code)
{
    return code == kScriptTypeR4 || code == kScriptTypeR8;
}

// An integer as its sign and 64 bits: signed sources keep their value, U8 its
// bits (never negative).
struct IntegerValue
{
    bool isNegative;
    std::int64_t asSigned;
    std::uint64_t asUnsigned;
};

// The code has to be one that IsIntegerCode accepts; the default case reads eight bytes as U8
// without checking.
IntegerValue ReadInteger(const void* data, std::uint8_t code)
{
    std::int64_t value = 0;
    switch (code)
    {
    case kScriptTypeI1:
        value = *static_cast<const std::int8_t*>(data);
        break;
    case kScriptTypeU1:
        value = *static_cast<const std::uint8_t*>(data);
        break;
    case kScriptTypeI2:
        value = *static_cast<const std::int16_t*>(data);
        break;
    case kScriptTypeU2:
    case kScriptTypeChar:
        value = *static_cast<const std::uint16_t*>(data);
        break;
    case kScriptTypeI4:
        value = *static_cast<const std::int32_t*>(data);
        break;
    case kScriptTypeU4:
        value = *static_cast<const std::uint32_t*>(data);
        break;
    case kScriptTypeI8:
        value = *static_cast<const std::int64_t*>(data);
        break;
    default:
    {
        // A value above 2^63 - 1 would turn negative in the signed variable, so this case returns
        // early with the sign fixed as not negative.
        const std::uint64_t bits = *static_cast<const std::uint64_t*>(data);
        return {false, static_cast<std::int64_t>(bits), bits};
    }
    }
    return {value < 0, value, static_cast<std::uint64_t>(value)};
}

// Testing the sign first avoids comparing signed with unsigned numbers. For an 8-bit signed target
// -128 fits and 200 does not, as 200 is above 127; for an unsigned target any negative value fails
// at once.
template <class T> bool IntegerFits(const IntegerValue& value)
{
    if (value.isNegative)
        return std::is_signed_v<T> &&
               value.asSigned >= static_cast<std::int64_t>(std::numeric_limits<T>::min());
    return value.asUnsigned <= static_cast<std::uint64_t>(std::numeric_limits<T>::max());
}

template <class T> System::Object* BoxIntegerIfFits(const IntegerValue& value)
{
    if (!IntegerFits<T>(value))
        return nullptr;
    return ScriptBoxValue(value.isNegative ? static_cast<T>(value.asSigned)
                                           : static_cast<T>(value.asUnsigned));
}

System::Object* ConvertNumberArgument(System::Object* argument, const ScriptClass* parameter)
{
    // Null is the answer for "no conversion" throughout, so a null argument ends here too;
    // InvokeMember has already accepted those as fitting.
    if (argument == nullptr || !argument->m_Class->isPrimitive || !parameter->isPrimitive)
        return nullptr;
    const std::uint8_t from = argument->m_Class->byvalType.code;
    const std::uint8_t to = parameter->byvalType.code;
    const void* data = ScriptUnboxAddress(argument, argument->m_Class);
    if (IsIntegerCode(from))
    {
        const IntegerValue value = ReadInteger(data, from);
        // Computed from the half that holds the true value, so a large U8 stays positive. Integers
        // beyond 2^53 may be rounded to the nearest double.
        const double real = value.isNegative ? static_cast<double>(value.asSigned)
                                             : static_cast<double>(value.asUnsigned);
        switch (to)
        {
        case kScriptTypeI1:
            return BoxIntegerIfFits<std::int8_t>(value);
        case kScriptTypeU1:
            return BoxIntegerIfFits<std::uint8_t>(value);
        case kScriptTypeI2:
            return BoxIntegerIfFits<std::int16_t>(value);
        case kScriptTypeU2:
            return BoxIntegerIfFits<std::uint16_t>(value);
        // Characters have the range of U2 but need a box of the character type, so the value is
        // boxed as char16_t and not through BoxIntegerIfFits.
        case kScriptTypeChar:
            return IntegerFits<std::uint16_t>(value)
                       ? ScriptBoxValue(static_cast<char16_t>(value.asUnsigned))
                       : nullptr;
        case kScriptTypeI4:
            return BoxIntegerIfFits<std::int32_t>(value);
        case kScriptTypeU4:
            return BoxIntegerIfFits<std::uint32_t>(value);
        case kScriptTypeI8:
            return BoxIntegerIfFits<std::int64_t>(value);
        case kScriptTypeU8:
            return BoxIntegerIfFits<std::uint64_t>(value);
        case kScriptTypeR4:
            return ScriptBoxValue(static_cast<float>(real));
        case kScriptTypeR8:
            return ScriptBoxValue(real);
        default:
            return nullptr;
        }
    }
    // The source is read at its own width first, since a float's four bytes read as a double would
    // give a wrong number and reach past its data.
    if (IsRealCode(from) && IsRealCode(to))
    {
        const double real = from == kScriptTypeR4 ? *static_cast<const float*>(data)
                                                  : *static_cast<const double*>(data);
        return to == kScriptTypeR4 ? ScriptBoxValue(static_cast<float>(real))
                                   : ScriptBoxValue(real);
    }
    return nullptr;
}

void CheckReference(System::Object* value, const ScriptClass* klass)
{
    if (value != nullptr && !ScriptIsInstanceOf(value, klass))
        RaiseCannotConvert(value, klass);
}

char* FieldAddress(const ScriptField* field, System::Object* target)
{
    if ((field->flags & kScriptFieldStatic) != 0)
    {
        // Runs before the address is handed out, so that a static field is not read or written
        // ahead of its class's own initialisation.
        ScriptRunClassConstructor(field->parent);
        return static_cast<char*>(field->staticAddress);
    }
    if (target == nullptr)
        ScriptRaise<TargetException>("Non-static field requires a target.");
    // Without this check the offset below would be applied to an object of another layout, and the
    // access would land on unrelated memory.
    if (!ScriptIsInstanceOf(target, field->parent))
    {
        const std::string message = std::string("Field '") + field->name + "' defined on type '" +
                                    ScriptClassFullName(field->parent) +
                                    "' is not a field on the target object which is of type '" +
                                    ScriptClassFullName(target->m_Class) + "'.";
        ScriptRaiseArgument(message.c_str());
    }
    // The offset counts from the start of the object itself, not from the first byte after its
    // header.
    return reinterpret_cast<char*>(target) + field->offset;
}

// The attribute objects of each list, one array.
ScriptArray<System::Object*>* JoinAttributes(const std::vector<ScriptAttributeList*>& lists)
{
    // The lists carry their counts, so the joined array can be made at its full size before any
    // attribute object is fetched.
    std::int32_t count = 0;
    for (ScriptAttributeList* list : lists)
        count += list->count;
    auto* joined = ScriptArrayNew<System::Object*>(count);
    std::int32_t at = 0;
    for (ScriptAttributeList* list : lists)
    {
        auto* objects = static_cast<ScriptArray<System::Object*>*>(ScriptAttributesGetObjects(*list));
        for (std::int32_t i = 0; objects != nullptr && i < objects->Length(); ++i)
            joined->AtUnchecked(at++) = objects->AtUnchecked(i);
    }
    return joined;
}

// Decides from the recorded attribute classes alone, so no attribute objects are fetched for the
// answer. An attribute class derived from the requested one counts as well.
bool ListsDefine(const std::vector<ScriptAttributeList*>& lists, System::Type* attributeType)
{
    if (attributeType == nullptr)
        ScriptRaiseArgumentNull("attributeType");
    const ScriptClass* attributeClass = ScriptClassFromSystemType(attributeType);
    for (const ScriptAttributeList* list : lists)
    {
        for (std::int32_t i = 0; i < list->count; ++i)
        {
            if (ScriptClassIsSubclassOf(list->items[i].klass, attributeClass))
                return true;
        }
    }
    return false;
}

// The method and, with inherit, each base method it overrides.
std::vector<ScriptAttributeList*> MethodAttributeLists(const ScriptMethod* method, bool inherit)
{
    std::vector<ScriptAttributeList*> lists{&const_cast<ScriptMethod*>(method)->attributes};
    // A method that is not virtual overrides nothing, so its own list is the whole answer.
    if (!inherit || (method->flags & kScriptMethodVirtual) == 0)
        return lists;
    // Goes through the whole chain of bases, so the lists run from the method itself to its most
    // distant base version. JoinAttributes keeps that order.
    for (const ScriptClass* c = method->klass->parent; c != nullptr; c = c->parent)
    {
        for (std::int32_t i = 0; i < c->methodCount; ++i)
        {
            if ((c->methods[i]->flags & kScriptMethodVirtual) != 0 &&
                SameMethodSlot(c->methods[i], method))
                lists.push_back(&c->methods[i]->attributes);
        }
    }
    return lists;
}

template <class Info, class Item, class Make>
ScriptArray<Info*>* MakeInfos(const std::vector<Item>& items, Make make)
{
    // Each new object goes straight into the managed array, because making the next one allocates
    // and a pointer kept in native memory alone would not hold the earlier ones.
    auto* infos = ScriptArrayNew<Info*>(static_cast<std::int32_t>(items.size()));
    for (std::size_t i = 0; i < items.size(); ++i)
        infos->AtUnchecked(static_cast<std::int32_t>(i)) = make(items[i]);
    return infos;
}

// These overloads give FindNamed one way to read the name of each kind of item.
const char* NameOf(const ScriptField* field)
{
    return field->name;
}
const char* NameOf(const ScriptMethod* method)
{
    return method->name;
}
const char* NameOf(const PropertyMethods& property)
{
    return property.name.c_str();
}

// The first member of that name, made into its info object; null when none.
template <class Item, class Make>
auto FindNamed(const std::vector<Item>& items, System::String* name, Make make)
    -> decltype(make(items[0]))
{
    if (name == nullptr)
        ScriptRaiseArgumentNull("name");
    // Names are compared as exact UTF-8 text, so upper and lower case differ.
    const std::string wanted = ScriptStringToUTF8(name);
    for (const Item& item : items)
    {
        // The first match ends the search, which picks the most derived member and, among
        // overloads in one class, the one listed first. Only this item gets an info object.
        if (wanted == NameOf(item))
            return make(item);
    }
    return nullptr;
}

// The classes of a Type array; a null element raises ArgumentNullException.
std::vector<const ScriptClass*> ClassesOfTypes(ScriptArray<System::Type*>* types)
{
    // An empty array is valid and yields no classes, which selects a method or constructor without
    // parameters.
    if (types == nullptr)
        ScriptRaiseArgumentNull("types");
    std::vector<const ScriptClass*> classes;
    for (std::int32_t i = 0; i < types->Length(); ++i)
    {
        if (types->AtUnchecked(i) == nullptr)
            ScriptRaiseArgumentNull("types");
        classes.push_back(ScriptClassFromSystemType(types->AtUnchecked(i)));
    }
    return classes;
}

// Whether a parameter takes an argument of the class: the same class, or for
// a reference-type parameter a class that derives from it or implements it
// (a value type boxed).
bool ParameterTakes(const ScriptType* parameter, const ScriptClass* argument)
{
    const ScriptClass* klass = parameter->klass;
    // A by-reference parameter needs exactly the class given, since the callee may write a value
    // of its own type back through it.
    if (parameter->byRef || klass == argument)
        return klass == argument;
    // Value types have to match exactly: an Int32 is not taken for an Int64 parameter here, unlike
    // in InvokeMember, which converts numbers.
    return !klass->isValueType && ScriptClassIsSubclassOf(argument, klass);
}

// The default binder's choice: exact parameter types first, then the first
// method whose parameters take the given types.
const ScriptMethod* ChooseByParameters(const std::vector<const ScriptMethod*>& candidates,
                                       const std::vector<const ScriptClass*>& classes)
{
    const ScriptMethod* fitting = nullptr;
    for (const ScriptMethod* method : candidates)
    {
        // Comes first because the loop below indexes the parameters by the number of classes.
        if (method->parameterCount != static_cast<std::int32_t>(classes.size()))
            continue;
        bool exact = true;
        bool takes = true;
        for (std::size_t i = 0; i < classes.size(); ++i)
        {
            const ScriptType* parameter = method->parameters[i];
            // By-reference parameters never count as exact, so for the type Int32 a method taking
            // Int32 is preferred to one taking it by reference.
            exact = exact && !parameter->byRef && parameter->klass == classes[i];
            takes = takes && ParameterTakes(parameter, classes[i]);
        }
        // An exact match is returned even after a looser one was found: for String, M(Object) is
        // remembered first but M(String) is the result.
        if (exact)
            return method;
        if (takes && fitting == nullptr)
            fitting = method;
    }
    return fitting;
}

// "Ns.Name" of an assembly-qualified name, and the image of its assembly
// part ("" when there is none): "Ns.Name, Assembly, Version=..." names
// "Assembly.dll". Commas inside brackets belong to generic arguments.
void SplitQualifiedName(const std::string& qualified, std::string& typeName, std::string& image)
{
    // For "Ns.Pair[Ns.A,Ns.B], Core, Version=1" the comma between the arguments is at depth 1 and
    // is passed over. The next one splits off "Ns.Pair[Ns.A,Ns.B]", and the image becomes
    // "Core.dll".
    int depth = 0;
    std::size_t comma = std::string::npos;
    for (std::size_t i = 0; i < qualified.size() && comma == std::string::npos; ++i)
    {
        const char c = qualified[i];
        depth += c == '[' ? 1 : c == ']' ? -1 : 0;
        if (c == ',' && depth == 0)
            comma = i;
    }
    auto trim = [](std::string text)
    {
        const std::size_t first = text.find_first_not_of(" \t");
        const std::size_t last = text.find_last_not_of(" \t");
        return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
    };
    // Without a comma the count is npos, and the whole text is the type name.
    typeName = trim(qualified.substr(0, comma));
    image.clear();
    if (comma == std::string::npos)
        return;
    const std::string rest = qualified.substr(comma + 1);
    // Only the text up to the next comma names the assembly; version and other parts are dropped.
    // If it is blank, the image stays empty and GetType searches as if no assembly had been given.
    const std::string assembly = trim(rest.substr(0, rest.find(',')));
    if (!assembly.empty())
        image = assembly + ".dll";
}
} // namespace

// FieldInfo -----------------------------------------------------------------------------

System::String* FieldInfo::get_Name()
{
    return ScriptStringNew(GetField()->name);
}

System::Type* FieldInfo::get_FieldType()
{
    return TypeOf(GetField()->type);
}

System::Type* FieldInfo::get_DeclaringType()
{
    return ScriptClassGetSystemType(GetField()->parent);
}

bool FieldInfo::get_IsStatic()
{
    return (GetField()->flags & kScriptFieldStatic) != 0;
}

bool FieldInfo::get_IsPublic()
{
    return (GetField()->flags & kAccessMask) == kScriptFieldPublic;
}

bool FieldInfo::get_IsPrivate()
{
    return (GetField()->flags & kAccessMask) == kScriptFieldPrivate;
}

bool FieldInfo::get_IsLiteral()
{
    return (GetField()->flags & kScriptFieldLiteral) != 0;
}

System::Object* FieldInfo::GetValue(Object* target)
{
    const ScriptField* field = GetField();
    // The address is found first, which also checks the target and runs the class constructor of a
    // static field.
    char* address = FieldAddress(field, target);
    ScriptClass* type = ScriptClassFromType(field->type);
    if (type->isValueType)
        return ScriptBox(type, address);
    return *reinterpret_cast<Object**>(address);
}

void FieldInfo::SetValue(Object* target, Object* value)
{
    const ScriptField* field = GetField();
    if ((field->flags & kScriptFieldLiteral) != 0)
        ScriptRaiseArgument("Cannot set a constant field.");
    ScriptClass* type = ScriptClassFromType(field->type);
    if (type->isValueType)
    {
        // The value is checked before the target, so a wrong value raises its error first. Null
        // writes the type's zeroed value. An enumeration and its underlying integer have the same
        // size, so the copy below suits either kind of box.
        const void* bytes = ValueAddress(value, type);
        std::memcpy(FieldAddress(field, target), bytes,
                    static_cast<std::size_t>(ScriptClassValueSize(type)));
        return;
    }
    CheckReference(value, type);
    *reinterpret_cast<Object**>(FieldAddress(field, target)) = value;
}

// The inherit argument has no effect for fields: the field's own list is the whole answer.
ScriptArray<System::Object*>* FieldInfo::GetCustomAttributes(bool)
{
    return JoinAttributes({&const_cast<ScriptField*>(GetField())->attributes});
}

bool FieldInfo::IsDefined(Type* attributeType, bool)
{
    return ListsDefine({&const_cast<ScriptField*>(GetField())->attributes}, attributeType);
}

// MethodInfo ----------------------------------------------------------------------------

System::String* MethodInfo::get_Name()
{
    return ScriptStringNew(GetMethod()->name);
}

System::Type* MethodInfo::get_ReturnType()
{
    return TypeOf(GetMethod()->returnType);
}

System::Type* MethodInfo::get_DeclaringType()
{
    return ScriptClassGetSystemType(GetMethod()->klass);
}

bool MethodInfo::get_IsStatic()
{
    return (GetMethod()->flags & kScriptMethodStatic) != 0;
}

bool MethodInfo::get_IsVirtual()
{
    return (GetMethod()->flags & kScriptMethodVirtual) != 0;
}

bool MethodInfo::get_IsAbstract()
{
    return (GetMethod()->flags & kScriptMethodAbstract) != 0;
}

bool MethodInfo::get_IsPublic()
{
    return (GetMethod()->flags & kAccessMask) == kScriptMethodPublic;
}

std::int32_t MethodInfo::GetParameterCount()
{
    return GetMethod()->parameterCount;
}

ScriptArray<System::Reflection::ParameterInfo*>* MethodInfo::GetParameters()
{
    const ScriptMethod* method = GetMethod();
    auto* parameters = ScriptArrayNew<ParameterInfo*>(method->parameterCount);
    for (std::int32_t i = 0; i < method->parameterCount; ++i)
    {
        auto* parameter = ScriptAllocate<ParameterInfo>();
        parameter->m_ParameterType = TypeOf(method->parameters[i]);
        parameters->AtUnchecked(i) = parameter;
    }
    return parameters;
}

System::Object* MethodInfo::Invoke(Object* target, ScriptArray<Object*>* parameters)
{
    const ScriptMethod* method = GetMethod();
    // A null array counts as no arguments, which PropertyInfo::GetValue uses for getters.
    const std::int32_t count = parameters != nullptr ? parameters->Length() : 0;
    if (count != method->parameterCount)
        ScriptRaise<TargetParameterCountException>("Parameter count mismatch.");
    void* receiver = nullptr;
    const ScriptMethod* called = method;
    if ((method->flags & kScriptMethodStatic) == 0)
    {
        if (target == nullptr)
            ScriptRaise<TargetException>("Non-static method requires a target.");
        if (!ScriptIsInstanceOf(target, method->klass))
            ScriptRaise<TargetException>("Object does not match target type.");
        // The target's override is what runs, while the checks and argument passing below go by
        // the parameters of `method`.
        called = ScriptResolveVirtualMethod(target, method);
        // A method of a value type works on the bytes inside the box, so what it changes in its
        // receiver stays in the target that was passed.
        receiver = method->klass->isValueType ? ScriptUnboxAddress(target, method->klass)
                                              : static_cast<void*>(target);
    }
    // Value-type arguments by the address of their bytes (inside the boxes,
    // so by-reference parameters write back into the array's boxes),
    // references as they are.
    // The slots live in native memory, so every box they point into is also
    // held by a managed array: the caller's, or `defaults` (on this stack)
    // for the default values made for null.
    std::vector<void*> slots(static_cast<std::size_t>(count) + 1, nullptr);
    // Made when the first null for a value-type parameter turns up, so that ordinary calls
    // allocate nothing extra.
    ScriptArray<Object*>* defaults = nullptr;
    for (std::int32_t i = 0; i < count; ++i)
    {
        ScriptClass* type = method->parameters[i]->klass;
        Object* argument = parameters->AtUnchecked(i);
        if (type->isValueType)
        {
            if (argument == nullptr)
            {
                argument = ScriptObjectNew(type); // a zeroed box
                // The caller looks for by-reference results in its own array, so the new box has
                // to be put there. For a parameter passed by value the caller's null stays.
                if (method->parameters[i]->byRef)
                    parameters->AtUnchecked(i) = argument;
                if (defaults == nullptr)
                    defaults = ScriptArrayNew<Object*>(count);
                defaults->AtUnchecked(i) = argument;
            }
            // Raises an argument error if the box does not fit, before the method has started.
            slots[static_cast<std::size_t>(i)] = ValueAddress(argument, type);
        }
        else
        {
            CheckReference(argument, type);
            slots[static_cast<std::size_t>(i)] = argument;
        }
    }
    // Covers just the call itself. Errors from the checks above reach the caller as they are,
    // while what the called method throws arrives wrapped.
    try
    {
        System::Object* result = called->invoker(called, receiver, slots.data());
        // Keeps the default boxes reachable until the call is over.
        asm volatile("" : : "g"(defaults) : "memory");
        return result;
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        System::Exception* outer = ScriptExceptionNew(
            ScriptClassOf<TargetInvocationException>(),
            "Exception has been thrown by the target of an invocation.");
        // The original exception travels as the inner one; callers that want the real cause have
        // to read it from there.
        outer->m_InnerException = wrapper.GetException();
        ScriptRaise(outer);
    }
}

ScriptArray<System::Object*>* MethodInfo::GetCustomAttributes(bool inherit)
{
    return JoinAttributes(MethodAttributeLists(GetMethod(), inherit));
}

bool MethodInfo::IsDefined(Type* attributeType, bool inherit)
{
    return ListsDefine(MethodAttributeLists(GetMethod(), inherit), attributeType);
}

// ConstructorInfo -----------------------------------------------------------------------

System::Type* ConstructorInfo::get_DeclaringType()
{
    return ScriptClassGetSystemType(GetMethod()->klass);
}

std::int32_t ConstructorInfo::GetParameterCount()
{
    return GetMethod()->parameterCount;
}

System::Object* ConstructorInfo::Invoke(ScriptArray<Object*>* parameters)
{
    const ScriptMethod* method = GetMethod();
    // The object exists before its constructor runs; the constructor is then invoked on it like an
    // instance method. For a value type the constructor fills the bytes inside this box, which is
    // the one returned.
    System::Object* created = ScriptObjectNew(method->klass);
    MethodInfo* body = NewMethodInfo(method);
    // Going through MethodInfo::Invoke gives constructors the same argument checks, defaults for
    // null and wrapping of exceptions. Its return value is not needed.
    body->Invoke(created, parameters);
    return created;
}

// PropertyInfo --------------------------------------------------------------------------

System::Type* PropertyInfo::get_PropertyType()
{
    if (m_Getter != nullptr)
        return m_Getter->get_ReturnType();
    // With no getter there has to be a setter, and a setter has exactly one parameter, which is
    // the property's type.
    return TypeOf(m_Setter->GetMethod()->parameters[0]);
}

System::Type* PropertyInfo::get_DeclaringType()
{
    return (m_Getter != nullptr ? m_Getter : m_Setter)->get_DeclaringType();
}

System::Object* PropertyInfo::GetValue(Object* target)
{
    if (m_Getter == nullptr)
        ScriptRaiseArgument("Property get method not found.");
    // An exception from the getter reaches the caller wrapped in a TargetInvocationException, as
    // with any method invoked this way.
    return m_Getter->Invoke(target, nullptr);
}

void PropertyInfo::SetValue(Object* target, Object* value)
{
    if (m_Setter == nullptr)
        ScriptRaiseArgument("Property set method not found.");
    // The arguments have to be in a managed array because Invoke takes one, and it also keeps the
    // value reachable during the call.
    auto* arguments = ScriptArrayNew<Object*>(1);
    arguments->AtUnchecked(0) = value;
    m_Setter->Invoke(target, arguments);
}

// Type --------------------------------------------------------------------------------

FieldInfo* System::Type::GetField(String* name)
{
    return GetField(name, static_cast<BindingFlags>(kDefaultLookup));
}

FieldInfo* System::Type::GetField(String* name, BindingFlags flags)
{
    return FindNamed(
        CollectFields(ScriptClassFromSystemType(this), static_cast<std::int32_t>(flags)), name,
        &NewFieldInfo);
}

ScriptArray<FieldInfo*>* System::Type::GetFields()
{
    return GetFields(static_cast<BindingFlags>(kDefaultLookup));
}

ScriptArray<FieldInfo*>* System::Type::GetFields(BindingFlags flags)
{
    return MakeInfos<FieldInfo>(
        CollectFields(ScriptClassFromSystemType(this), static_cast<std::int32_t>(flags)),
        &NewFieldInfo);
}

// When a name has several overloads this returns the first one listed and reports no ambiguity;
// the overload that takes parameter types chooses between them.
MethodInfo* System::Type::GetMethod(String* name)
{
    return GetMethod(name, static_cast<BindingFlags>(kDefaultLookup));
}

MethodInfo* System::Type::GetMethod(String* name, BindingFlags flags)
{
    return FindNamed(
        CollectMethods(ScriptClassFromSystemType(this), static_cast<std::int32_t>(flags)), name,
        &NewMethodInfo);
}

// The binder argument is ignored, and ChooseByParameters makes the choice.
MethodInfo* System::Type::GetMethod(String* name, BindingFlags flags, Binder*,
                                   ScriptArray<Type*>* types)
{
    if (name == nullptr)
        ScriptRaiseArgumentNull("name");
    const std::vector<const ScriptClass*> classes = ClassesOfTypes(types);
    const std::string wanted = ScriptStringToUTF8(name);
    // Narrowed by name first, in derived-to-base order, so that among equally fitting methods the
    // most derived one is chosen.
    std::vector<const ScriptMethod*> named;
    for (const ScriptMethod* method :
         CollectMethods(ScriptClassFromSystemType(this), static_cast<std::int32_t>(flags)))
    {
        if (wanted == method->name)
            named.push_back(method);
    }
    // Null when no method of that name takes the given types.
    return NewMethodInfo(ChooseByParameters(named, classes));
}

ConstructorInfo* System::Type::GetConstructor(ScriptArray<Type*>* types)
{
    const std::vector<const ScriptClass*> classes = ClassesOfTypes(types);
    const ScriptClass* klass = ScriptClassFromSystemType(this);
    std::vector<const ScriptMethod*> constructors;
    // Looks at this class alone, because constructors are not inherited. The tests below also
    // leave out static constructors and those that are not public.
    for (std::int32_t i = 0; i < klass->methodCount; ++i)
    {
        const ScriptMethod* method = klass->methods[i];
        if ((method->flags & kScriptMethodRTSpecialName) != 0 &&
            (method->flags & kScriptMethodStatic) == 0 &&
            (method->flags & kAccessMask) == kScriptMethodPublic)
            constructors.push_back(method);
    }
    const ScriptMethod* chosen = ChooseByParameters(constructors, classes);
    if (chosen == nullptr)
        return nullptr;
    auto* info = ScriptAllocate<ConstructorInfo>();
    info->m_Method = const_cast<ScriptMethod*>(chosen);
    return info;
}

ScriptArray<MethodInfo*>* System::Type::GetMethods()
{
    return GetMethods(static_cast<BindingFlags>(kDefaultLookup));
}

ScriptArray<MethodInfo*>* System::Type::GetMethods(BindingFlags flags)
{
    return MakeInfos<MethodInfo>(
        CollectMethods(ScriptClassFromSystemType(this), static_cast<std::int32_t>(flags)),
        &NewMethodInfo);
}

PropertyInfo* System::Type::GetProperty(String* name)
{
    return GetProperty(name, static_cast<BindingFlags>(kDefaultLookup));
}

PropertyInfo* System::Type::GetProperty(String* name, BindingFlags flags)
{
    return FindNamed(
        CollectProperties(ScriptClassFromSystemType(this), static_cast<std::int32_t>(flags)), name,
        &NewPropertyInfo);
}

ScriptArray<PropertyInfo*>* System::Type::GetProperties()
{
    return GetProperties(static_cast<BindingFlags>(kDefaultLookup));
}

ScriptArray<PropertyInfo*>* System::Type::GetProperties(BindingFlags flags)
{
    return MakeInfos<PropertyInfo>(
        CollectProperties(ScriptClassFromSystemType(this), static_cast<std::int32_t>(flags)),
        &NewPropertyInfo);
}

System::Object* System::Type::InvokeMember(String* name, BindingFlags invokeAttr, Binder*,
                                           Object* target, ScriptArray<Object*>* args)
{
    if (name == nullptr)
        ScriptRaiseArgumentNull("name");
    std::int32_t flags = static_cast<std::int32_t>(invokeAttr);
    // Calling a method is the one operation supported here, so flags without InvokeMethod are
    // refused.
    if (!Has(flags, BindingFlags::InvokeMethod))
        ScriptRaiseArgument("Must specify binding flags describing the invoke operation required.");
    // Flags that name no access look among public members, and flags that
    // name neither kind among static and instance ones.
    if (!Has(flags, BindingFlags::Public) && !Has(flags, BindingFlags::NonPublic))
        flags |= static_cast<std::int32_t>(BindingFlags::Public);
    if (!Has(flags, BindingFlags::Instance) && !Has(flags, BindingFlags::Static))
        flags |= static_cast<std::int32_t>(BindingFlags::Instance | BindingFlags::Static);
    const ScriptClass* klass = ScriptClassFromSystemType(this);
    const std::string wanted = ScriptStringToUTF8(name);
    // With null arguments the count is 0, so the loops below never touch `args`.
    const std::int32_t count = args != nullptr ? args->Length() : 0;
    // The first pass takes arguments as they are, so a method that fits directly wins over one
    // that needs a conversion, even if that one comes earlier in the list.
    for (const ScriptMethod* method : CollectMethods(klass, flags))
    {
        if (wanted != method->name || method->parameterCount != count)
            continue;
        bool fits = true;
        for (std::int32_t i = 0; fits && i < count; ++i)
            fits = ArgumentFitsParameter(args->AtUnchecked(i), method->parameters[i]);
        if (fits)
            return NewMethodInfo(method)->Invoke(target, args);
    }
    // No exact fit: the first method whose number parameters take the
    // arguments converted.
    for (const ScriptMethod* method : CollectMethods(klass, flags))
    {
        if (wanted != method->name || method->parameterCount != count)
            continue;
        // Converted numbers are new boxes, so they are kept in a managed array while further ones
        // are made. Each candidate gets a fresh array, and nothing is left over from one that
        // failed halfway.
        ScriptArray<Object*>* converted = ScriptArrayNew<Object*>(count);
        bool fits = true;
        for (std::int32_t i = 0; fits && i < count; ++i)
        {
            // A boxed Int32 of 5 given for an Int64 parameter fails the first pass and is boxed
            // anew as an Int64 here. An Int32 of 300 given for a Byte does not fit, and the search
            // moves on to the next method.
            Object* argument = args->AtUnchecked(i);
            if (ArgumentFitsParameter(argument, method->parameters[i]))
                converted->AtUnchecked(i) = argument;
            else if (Object* number = ConvertNumberArgument(argument, method->parameters[i]->klass))
                converted->AtUnchecked(i) = number;
            else
                fits = false;
        }
        // The call gets the converted array, so what the method writes to a by-reference number
        // that was converted does not show in the caller's `args`.
        if (fits)
            return NewMethodInfo(method)->Invoke(target, converted);
    }
    const std::string message =
        "Method '" + ScriptClassFullName(klass) + "." + wanted + "' not found.";
    ScriptRaise<MissingMethodException>(message.c_str());
}

System::Type* System::Type::get_BaseType()
{
    return ScriptClassGetSystemType(ScriptClassFromSystemType(this)->parent);
}

bool System::Type::get_IsValueType()
{
    return ScriptClassFromSystemType(this)->isValueType;
}

bool System::Type::get_IsPrimitive()
{
    return ScriptClassFromSystemType(this)->isPrimitive;
}

bool System::Type::IsAssignableFrom(Type* other)
{
    // The order matters: `other` has to derive from or implement this type, not the other way
    // round. A null type gives false instead of raising.
    return other != nullptr &&
           ScriptClassIsSubclassOf(ScriptClassFromSystemType(other), ScriptClassFromSystemType(this));
}

// Looks for an instance of the generic type that already exists; no new one is built here. `this`
// serves as a sample from which its siblings with other arguments are found.
System::Type* System::Type::MakeGenericType(ScriptArray<Type*>* typeArguments)
{
    const std::vector<const ScriptClass*> requested = ClassesOfTypes(typeArguments);
    const ScriptClass* sibling = ScriptClassFromSystemType(this);
    if (sibling->genericArgumentCount == 0)
        ScriptRaise<InvalidOperationException>("The type is not generic.");
    std::vector<ScriptClass*> arguments;
    for (const ScriptClass* klass : requested)
        arguments.push_back(const_cast<ScriptClass*>(klass));
    const std::int32_t count = static_cast<std::int32_t>(arguments.size());
    // The exact arguments are tried first, so an instance made for a particular reference type is
    // preferred to the shared one looked up below.
    if (ScriptClass* exact = ScriptFindGenericInstance(sibling, arguments.data(), count))
        return ScriptClassGetSystemType(exact);
    // Reference-type arguments are replaced by Object, and value types stay as they are: a request
    // for String and Int32 becomes Object and Int32.
    for (ScriptClass*& argument : arguments)
    {
        if (!argument->isValueType)
            argument = ScriptClassOf<System::Object>();
    }
    return ScriptClassGetSystemType(ScriptFindGenericInstance(sibling, arguments.data(), count));
}

System::Type* System::Type::GetType(String* typeName, bool throwOnError)
{
    if (typeName == nullptr)
        ScriptRaiseArgumentNull("typeName");
    std::string name;
    std::string image;
    SplitQualifiedName(ScriptStringToUTF8(typeName), name, image);
    Type* found = nullptr;
    if (image.empty())
    {
        // Without an assembly part the search is left to the overload that takes just a name.
        found = GetType(ScriptStringNew(name.c_str()));
    }
    else if (ScriptImage* record = ScriptFindImage(image.c_str()))
    {
        // Reflection names write a nested class with '+', while the class look-up below is given
        // '/'.
        for (char& c : name)
            c = c == '+' ? '/' : c;
        // Searches backwards from the first '/', so the namespace ends at the last dot before the
        // outermost class. "Ns.Sub.Outer/Inner" splits into "Ns.Sub" and "Outer/Inner"; without a
        // '/' the search starts from the end of the name.
        const std::size_t dot = name.rfind('.', name.find('/'));
        const std::string space = dot == std::string::npos ? "" : name.substr(0, dot);
        const std::string className = dot == std::string::npos ? name : name.substr(dot + 1);
        found = ScriptClassGetSystemType(
            ScriptClassFromName(record, space.c_str(), className.c_str()));
    }
    // Also reached when the assembly has no image, so an unknown assembly and an unknown class are
    // reported alike: null, or an exception on request.
    if (found == nullptr && throwOnError)
    {
        const std::string message = "Could not load type '" + ScriptStringToUTF8(typeName) + "'.";
        ScriptRaise<TypeLoadException>(message.c_str());
    }
    return found;
}

System::Delegate* System::Delegate::CreateDelegate(Type* type, Object* target, MethodInfo* method)
{
    if (type == nullptr)
        ScriptRaiseArgumentNull("type");
    if (method == nullptr)
        ScriptRaiseArgumentNull("method");
    ScriptClass* delegateClass = ScriptClassFromSystemType(type);
    if (!ScriptClassIsSubclassOf(delegateClass, ScriptClassOf<System::MulticastDelegate>()))
        ScriptRaiseArgument("Type must derive from Delegate.");
    return ScriptDelegateNew(delegateClass, target, method->GetMethod());
}

System::Object* System::Delegate::DynamicInvoke(ScriptArray<Object*>* args)
{
    const ScriptMethod* invoke = ScriptClassFindMethod(m_Class, "Invoke", -1, 0);
    if (invoke == nullptr || invoke->invoker == nullptr)
        ScriptRaise<MissingMethodException>("The delegate type has no Invoke method.");
    const std::int32_t given = args != nullptr ? args->Length() : 0;
    const std::int32_t count = invoke->parameterCount;
    // Too few and too many arguments raise different exceptions, unlike MethodInfo::Invoke, which
    // reports both as a parameter count mismatch.
    if (given < count)
        ScriptRaiseIndexOutOfRange();
    if (given > count)
        ScriptRaise<TargetParameterCountException>("Parameter count mismatch.");
    // As MethodInfo.Invoke: value arguments by the address of their bytes,
    // references as they are; `defaults` keeps the boxes made for null.
    std::vector<void*> slots(static_cast<std::size_t>(count) + 1, nullptr);
    ScriptArray<Object*>* defaults = nullptr;
    for (std::int32_t i = 0; i < count; ++i)
    {
        ScriptClass* type = invoke->parameters[i]->klass;
        // `args` can be null only if the delegate takes no parameters, and then the loop does not
        // run.
        Object* argument = args->AtUnchecked(i);
        if (!type->isValueType)
        {
            // A wrong reference type raises an invalid cast here, where MethodInfo::Invoke raises
            // an argument error.
            if (argument != nullptr && !ScriptIsInstanceOf(argument, type))
                ScriptRaiseInvalidCast(argument->m_Class, type);
            slots[static_cast<std::size_t>(i)] = argument;
            continue;
        }
        if (argument == nullptr)
        {
            argument = ScriptObjectNew(type);
            if (defaults == nullptr)
                defaults = ScriptArrayNew<Object*>(count);
            // The slot points into the new box from native memory, so the box is also stored where
            // the collector can find it. The caller's array is not changed, even for by-reference
            // parameters.
            defaults->AtUnchecked(i) = argument;
        }
        slots[static_cast<std::size_t>(i)] = ScriptUnboxAddress(argument, type);
    }
    // There is no try block, so an exception from the delegate comes out as it was thrown, without
    // the wrapper MethodInfo::Invoke adds.
    Object* result = invoke->invoker(invoke, this, slots.data());
    // Emits no instruction but counts as a use of `defaults`, so the compiler has to keep the
    // pointer until after the call.
    asm volatile("" : : "g"(defaults) : "memory");
    return result;
}

MethodInfo* System::Delegate::get_Method()
{
    return NewMethodInfo(m_Method);
}

// Gives code outside this anonymous namespace access to NewMethodInfo; a null method gives null.
MethodInfo* ScriptMethodGetInfo(const ScriptMethod* method)
{
    return NewMethodInfo(method);
}

ScriptArray<System::Object*>* System::Type::GetCustomAttributes(Type* attributeType, bool inherit)
{
    if (attributeType == nullptr)
        ScriptRaiseArgumentNull("attributeType");
    const ScriptClass* attributeClass = ScriptClassFromSystemType(attributeType);
    // The full set is fetched first and then filtered by class, so attributes of other classes are
    // fetched too.
    ScriptArray<Object*>* all = GetCustomAttributes(inherit);
    std::int32_t count = 0;
    for (std::int32_t i = 0; i < all->Length(); ++i)
        count += ScriptIsInstanceOf(all->AtUnchecked(i), attributeClass) ? 1 : 0;
    // If all of them match, including when there are none, the array just made is returned without
    // a second copy.
    if (count == all->Length())
        return all;
    // Arrays have a fixed length, which is why the matches were counted before this second pass
    // copies them.
    auto* matching = ScriptArrayNew<Object*>(count);
    std::int32_t at = 0;
    for (std::int32_t i = 0; i < all->Length(); ++i)
    {
        if (ScriptIsInstanceOf(all->AtUnchecked(i), attributeClass))
            matching->AtUnchecked(at++) = all->AtUnchecked(i);
    }
    return matching;
}

ScriptArray<System::Object*>* System::Type::GetCustomAttributes(bool inherit)
{
    std::vector<ScriptAttributeList*> lists;
    // With inherit the walk continues to the root, so the class's own attributes come before those
    // of its bases; otherwise it stops after one class.
    for (ScriptClass* c = ScriptClassFromSystemType(this); c != nullptr;
         c = inherit ? c->parent : nullptr)
        lists.push_back(&c->attributes);
    return JoinAttributes(lists);
}

// Registration --------------------------------------------------------------------------

namespace
{

ORVIX_SCRIPT_CLASS(BindingFlags, kCorlibImageName, "System.Reflection")
{
    builder.Attribute<System::FlagsAttribute>();
    ORVIX_ENUM_VALUES(Default, DeclaredOnly, Instance, Static, Public, NonPublic, InvokeMethod);
}
ORVIX_SCRIPT_CLASS(Binder, kCorlibImageName, "System.Reflection")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
}
ORVIX_SCRIPT_CLASS(MemberInfo, kCorlibImageName, "System.Reflection")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract);
}
ORVIX_SCRIPT_CLASS(FieldInfo, kCorlibImageName, "System.Reflection")
{
    builder.Parent<MemberInfo>();
    ORVIX_PRIVATE_FIELDS(m_Field);
    ORVIX_METHODS(get_Name, get_FieldType, get_DeclaringType, get_IsStatic, get_IsPublic,
                  get_IsPrivate, get_IsLiteral, GetValue, SetValue, GetCustomAttributes, IsDefined);
}
ORVIX_SCRIPT_CLASS(ParameterInfo, kCorlibImageName, "System.Reflection")
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrSerializable);
    // Registered under a name that differs from the C++ member, so the name is spelled out instead
    // of coming from the field macro.
    builder.Field("ClassImpl", &ParameterInfo::m_ParameterType, kScriptFieldPrivate);
    ORVIX_METHODS(get_ParameterType);
}
ORVIX_SCRIPT_CLASS(MethodInfo, kCorlibImageName, "System.Reflection")
{
    builder.Parent<MemberInfo>();
    ORVIX_PRIVATE_FIELDS(m_Method);
    ORVIX_METHODS(get_Name, get_ReturnType, get_DeclaringType, get_IsStatic, get_IsVirtual,
                  get_IsAbstract, get_IsPublic, GetParameters, Invoke, GetCustomAttributes,
                  IsDefined);
}
ORVIX_SCRIPT_CLASS(ConstructorInfo, kCorlibImageName, "System.Reflection")
{
    builder.Parent<MemberInfo>();
    ORVIX_PRIVATE_FIELDS(m_Method);
    ORVIX_METHODS(get_DeclaringType, GetParameterCount, Invoke);
}
ORVIX_SCRIPT_CLASS(PropertyInfo, kCorlibImageName, "System.Reflection")
{
    builder.Parent<MemberInfo>();
    ORVIX_PRIVATE_FIELDS(m_Getter, m_Setter, m_Name);
    ORVIX_METHODS(get_Name, get_PropertyType, get_DeclaringType, get_CanRead, get_CanWrite,
                  GetGetMethod, GetSetMethod, GetValue, SetValue);
}
ORVIX_SCRIPT_CLASS(TargetException, kCorlibImageName, "System.Reflection")
{
    builder.Parent<System::Exception>();
}
ORVIX_SCRIPT_CLASS(TypeLoadException, kCorlibImageName, "System")
{
    builder.Parent<System::SystemException>();
}
ORVIX_SCRIPT_CLASS(TargetParameterCountException, kCorlibImageName, "System.Reflection")
{
    builder.Parent<System::Exception>();
}
ORVIX_SCRIPT_CLASS(TargetInvocationException, kCorlibImageName, "System.Reflection")
{
    builder.Parent<System::Exception>();
}
} // namespace
