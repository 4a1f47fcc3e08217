// The JSON writer's strategy for values that are not JSON primitives, and
// the copy-on-write type cache that keeps its per-type member maps.
#include "Scripts/OrvixEngine/Json/JsonMemberStrategy.h"

#include "Platform/ScriptRuntime/BaseLibrary/DateTime.h"
#include "Platform/ScriptRuntime/BaseLibrary/GuidUri.h"
#include "Platform/ScriptRuntime/BaseLibrary/Reflection.h"
#include "Platform/ScriptRuntime/BaseLibrary/Threading.h"
#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/OrvixEngine/Json/JsonCodec.h"

#include <cstring>

namespace
{
using OrvixEngine::JsonDictionary;
using OrvixEngine::JsonConstructorDelegate;
using OrvixEngine::JsonGetDelegate;
using OrvixEngine::JsonMemberSetter;
using OrvixEngine::JsonMemberStrategy;
using OrvixEngine::JsonSetDelegate;
using OrvixEngine::ThreadSafeTypeCache;
using OrvixEngine::ThreadSafeTypeCacheFactory;
using System::String;
using System::Type;
using System::Reflection::BindingFlags;
using System::Reflection::FieldInfo;
using System::Reflection::PropertyInfo;
using MemberMap = System::Collections::Generic::Dictionary<String*, System::Object*>;

// Universal time with milliseconds; the reader takes it back as a string.
constexpr char kJsonDateTimeFormat[] = "yyyy-MM-ddTHH:mm:ss.fffZ";
// The first entry is the format the writer uses; StaticCtor copies all three, in this order, into
// s_Iso8601Format.
constexpr const char* kJsonDateTimeFormats[] = {kJsonDateTimeFormat, "yyyy-MM-ddTHH:mm:ssZ", "yyyy-MM-ddTHH:mm:ss"};

// Being noreturn lets the refusing methods that return bool end without a return statement.
[[noreturn]] void JsonRaiseCacheIsFilledByItsFactory()
{
    ScriptRaise<System::NotSupportedException>("The type cache is filled by its factory only.");
}

// The enumeration value's underlying integer, widened.
double JsonEnumValue(System::Object* value)
{
    // For an enumeration class the element class is its underlying integer type, which decides
    // both width and signedness.
    const ScriptClass* underlying = value->GetClass()->elementClass;
    const void* address = ScriptUnboxAddress(value, value->GetClass());
    const std::int32_t size = ScriptClassValueSize(underlying);
    // Size alone cannot tell the sign: a byte of 200 read as a signed byte would come out as -56.
    const bool isUnsigned = underlying == ScriptClassOf<std::uint8_t>() || underlying == ScriptClassOf<std::uint16_t>() ||
                            underlying == ScriptClassOf<std::uint32_t>() || underlying == ScriptClassOf<std::uint64_t>();
    // Two accumulators, because an unsigned 64-bit value above the signed maximum would turn
    // negative if it passed through the signed one.
    std::int64_t wide = 0;
    std::uint64_t unsignedWide = 0;
    switch (size)
    {
    case 1:
        isUnsigned ? unsignedWide = *static_cast<const std::uint8_t*>(address)
                   : wide = *static_cast<const std::int8_t*>(address);
        break;
    case 2:
        isUnsigned ? unsignedWide = *static_cast<const std::uint16_t*>(address)
                   : wide = *static_cast<const std::int16_t*>(address);
        break;
    case 8:
        isUnsigned ? unsignedWide = *static_cast<const std::uint64_t*>(address)
                   : wide = *static_cast<const std::int64_t*>(address);
        break;
    // Four-byte enumerations, the usual case, land here.
    default:
        isUnsigned ? unsignedWide = *static_cast<const std::uint32_t*>(address)
                   : wide = *static_cast<const std::int32_t*>(address);
        break;
    }
    // The conversion is made from the accumulator that was filled. A double holds integers exactly
    // up to 2^53; larger 64-bit values are rounded to the nearest double.
    return isUnsigned ? static_cast<double>(unsignedWide) : static_cast<double>(wide);
}

// Date-times carry no kind here: like a value of unspecified kind they are
// read as local time, and the local offset is taken off.
System::DateTime JsonUniversalTime(System::DateTime local)
{
    // The offset is taken as the difference of two clock reads, so it can miss the true value by a
    // few ticks until it is rounded below.
    const System::TimeSpan offset = System::DateTime::get_Now() - System::DateTime::get_UtcNow();
    // Whole minutes: the two clock reads are a moment apart.
    const std::int64_t minute = System::TimeSpan::kTicksPerMinute;
    // Division truncates toward zero, so half a minute is first added in the direction of the
    // sign. At UTC+2 a measured 71,999,999,950 ticks plus 300,000,000 gives 120 whole minutes,
    // hence exactly 72,000,000,000; without the half it would give 119. The minus branch does the
    // same for zones west of UTC.
    const std::int64_t rounded = (offset.get_Ticks() + (offset.get_Ticks() >= 0 ? minute / 2 : -minute / 2)) / minute * minute;
    // The subtraction is unsigned and relies on wraparound: west of UTC the rounded offset is
    // negative, and subtracting its cast value adds the hours, so 12:00 at UTC-5 becomes 17:00.
    return {local._dateData - static_cast<std::uint64_t>(rounded)};
}
} // namespace

// No dictionary is made here; AddValue creates the first one when a type is first asked for.
void ThreadSafeTypeCache::Ctor(ThreadSafeTypeCacheFactory* factory)
{
    m_Lock = ScriptNew<System::Object>();
    m_Factory = factory;
}

System::Object* ThreadSafeTypeCache::get_Item(Type* key)
{
    System::Object* value = nullptr;
    // The comma makes the lookup run before value is read. A type not yet cached is built on the
    // spot, so no missing-key error arises here.
    return TryGetValue(key, value), value;
}

// The result is true in every case, since a miss is filled through the factory. The value itself
// may be null, as for a type in which ConstructorValueFactory finds no constructor.
bool ThreadSafeTypeCache::TryGetValue(Type* key, System::Object*& value)
{
    // Readers take no lock. A published dictionary is not modified again, and this acquire load
    // pairs with the release stores in AddValue, so a reader that sees the pointer also sees its
    // filled contents.
    Entries* entries = __atomic_load_n(&m_Entries, __ATOMIC_ACQUIRE);
    // Presence is judged by the lookup's result and not by the value, so a cached null counts as a
    // hit and the factory is not run again for it.
    if (entries == nullptr || !entries->TryGetValue(key, value))
        value = AddValue(key);
    return true;
}

System::Object* ThreadSafeTypeCache::AddValue(Type* key)
{
    // Built outside the lock: two threads may both build, the first stored wins.
    System::Object* value = ScriptNullCheck(m_Factory)->Invoke(key);
    // The lock serializes writers, so that two threads adding different types cannot each copy the
    // same old dictionary and lose one of the entries.
    ScriptLock lock(m_Lock);
    // A plain read is enough here: m_Entries is stored to only in this method, under this same
    // lock.
    Entries* entries = m_Entries;
    if (entries == nullptr)
    {
        auto* created = ScriptNew<Entries>();
        created->set_Item(key, value);
        // Stored after the entry is in, so that no reader can meet an empty or half-built
        // dictionary.
        __atomic_store_n(&m_Entries, created, __ATOMIC_RELEASE);
        return value;
    }
    System::Object* stored = nullptr;
    // Another thread may have stored this type while the factory ran outside the lock. Its value
    // is returned and the one built here is dropped, so callers share a single value for each
    // type.
    if (entries->TryGetValue(key, stored))
        return stored;
    // Readers may be searching or enumerating the current dictionary at this moment, so the entry
    // goes into a copy. Adding a type costs a copy of those already held, which is paid once per
    // type.
    auto* copy = ScriptNew<Entries>();
    for (auto pair : *entries)
        copy->set_Item(pair.Key, pair.Value);
    copy->set_Item(key, value);
    __atomic_store_n(&m_Entries, copy, __ATOMIC_RELEASE);
    return value;
}

// Unlike TryGetValue this does not build a missing entry; it reports what has been stored so far.
// The null check is there because m_Entries stays null until the first AddValue.
bool ThreadSafeTypeCache::ContainsKey(Type* key)
{
    return ScriptNullCheck(__atomic_load_n(&m_Entries, __ATOMIC_ACQUIRE))->ContainsKey(key);
}

// Counts the types met so far, not those the factory could serve.
std::int32_t ThreadSafeTypeCache::get_Count()
{
    return ScriptNullCheck(__atomic_load_n(&m_Entries, __ATOMIC_ACQUIRE))->get_Count();
}

// The collection belongs to the dictionary current at the call; types added later go into a new
// dictionary and do not show up in it.
ThreadSafeTypeCache::Collection<Type*>* ThreadSafeTypeCache::get_Keys()
{
    return ScriptNullCheck(__atomic_load_n(&m_Entries, __ATOMIC_ACQUIRE))->GetKeysCollection();
}

ThreadSafeTypeCache::Collection<System::Object*>* ThreadSafeTypeCache::get_Values()
{
    return ScriptNullCheck(__atomic_load_n(&m_Entries, __ATOMIC_ACQUIRE))->GetValuesCollection();
}

// Enumeration walks the dictionary current at the call, so additions by other threads in the
// meantime do not disturb it.
System::Collections::IEnumerator* ThreadSafeTypeCache::GetEnumerator()
{
    return ScriptNullCheck(__atomic_load_n(&m_Entries, __ATOMIC_ACQUIRE))->GetEnumerator();
}

// The mutators of the dictionary interface are refused from here on, so that AddValue stays the
// sole way in and the copy-on-write rule holds.
void ThreadSafeTypeCache::Add(Type*, System::Object*)
{
    JsonRaiseCacheIsFilledByItsFactory();
}

bool ThreadSafeTypeCache::Remove(Type*)
{
    JsonRaiseCacheIsFilledByItsFactory();
}

void ThreadSafeTypeCache::set_Item(Type*, System::Object*)
{
    JsonRaiseCacheIsFilledByItsFactory();
}

// Entries stay for the life of the cache; there is no way to drop them.
void ThreadSafeTypeCache::Clear()
{
    JsonRaiseCacheIsFilledByItsFactory();
}

void ThreadSafeTypeCache::Add(Pair)
{
    JsonRaiseCacheIsFilledByItsFactory();
}

bool ThreadSafeTypeCache::Remove(Pair)
{
    JsonRaiseCacheIsFilledByItsFactory();
}

// The pair-based reads, Contains and CopyTo, are refused as well; use ContainsKey, TryGetValue or
// GetEnumerator instead.
bool ThreadSafeTypeCache::Contains(Pair)
{
    JsonRaiseCacheIsFilledByItsFactory();
}

void ThreadSafeTypeCache::CopyTo(ScriptArray<Pair>*, std::int32_t)
{
    JsonRaiseCacheIsFilledByItsFactory();
}

// Raises rather than answering true, so generic code cannot probe this dictionary before writing
// to it.
bool ThreadSafeTypeCache::get_IsReadOnly()
{
    JsonRaiseCacheIsFilledByItsFactory();
}

void JsonMemberStrategy::Ctor()
{
    // The getter and setter factories need the strategy for its member name mapping, so their
    // delegates capture it.
    JsonMemberStrategy* self = this;
    // Each type maps to a MemberMap from JSON field name to a JsonGetDelegate; nothing is
    // reflected until a type is first looked up.
    m_GetCache = ScriptNew<ThreadSafeTypeCache>(
        ScriptLambda<ThreadSafeTypeCacheFactory>([self](Type* type) { return GetterValueFactory(self, type); }));
    // The same shape as the getter cache, but the map's values are JsonMemberSetter entries.
    m_SetCache = ScriptNew<ThreadSafeTypeCache>(
        ScriptLambda<ThreadSafeTypeCacheFactory>([self](Type* type) { return SetterValueFactory(self, type); }));
    // Captures nothing, because finding a constructor does not depend on the strategy's naming.
    m_ConstructorCache = ScriptNew<ThreadSafeTypeCache>(
        ScriptLambda<ThreadSafeTypeCacheFactory>([](Type* type) { return ConstructorValueFactory(type); }));
}

System::Object* JsonMemberStrategy::ConstructorValueFactory(Type* type)
{
    ScriptClass* klass = ScriptClassFromSystemType(type);
    // A one-dimensional array type gets a delegate taking its length: for an int array, the single
    // argument 5 makes an array of five elements. Other types go on to the parameterless
    // constructor.
    if (klass != nullptr && klass->rank == 1)
    {
        ScriptClass* element = klass->elementClass;
        return ScriptLambda<JsonConstructorDelegate>(
            [element](ScriptArray<System::Object*>* arguments) -> System::Object*
            {
                // The argument count is checked by hand, since no reflected constructor stands
                // behind this delegate to do it.
                if (arguments == nullptr || arguments->Length() != 1)
                    ScriptRaise<System::Reflection::TargetParameterCountException>("Parameter count mismatch.");
                return ScriptArrayNew(element, ScriptUnbox<std::int32_t>(arguments->At(0)));
            });
    }
    System::Reflection::ConstructorInfo* constructor = type->GetConstructor(s_EmptyTypes.Get());
    // The null is cached like a delegate would be, so whoever reads the constructor cache has to
    // test the value.
    if (constructor == nullptr)
        return nullptr;
    return ScriptLambda<JsonConstructorDelegate>(
        [constructor](ScriptArray<System::Object*>* arguments) { return constructor->Invoke(arguments); });
}

void JsonMemberStrategy::StaticCtor()
{
    s_EmptyTypes.m_Value = ScriptArrayNew<Type*>(0);
    // One 32-bit integer, the length, which is the parameter list of a one-dimensional array's
    // constructor.
    auto* oneInteger = ScriptArrayNew<Type*>(1);
    oneInteger->At(0) = ScriptTypeObjectOf<std::int32_t>();
    s_ArrayConstructorParameterTypes.m_Value = oneInteger;
    auto* formats = ScriptArrayNew<String*>(std::ssize(kJsonDateTimeFormats));
    for (std::int32_t i = 0; i < formats->Length(); ++i)
        formats->At(i) = ScriptStringNew(kJsonDateTimeFormats[i]);
    s_Iso8601Format.m_Value = formats;
}

// Known types go first: a date-time or Uri also has public properties and would otherwise be
// written as an object of members. Null input is declined by the first step and raises
// ArgumentNullException in the second.
bool JsonMemberStrategy::TrySerializeNonPrimitiveObject(System::Object* input, System::Object*& output)
{
    return TrySerializeKnownTypes(input, output) || TrySerializeUnknownTypes(input, output);
}

bool JsonMemberStrategy::TrySerializeKnownTypes(System::Object* input, System::Object*& output)
{
    // Cleared before any test, so that a false result leaves no stale value with the caller.
    output = nullptr;
    if (input == nullptr)
        return false;
    // Comparing the exact class is enough for value types, since nothing can derive from them.
    if (input->GetClass() == ScriptClassOf<System::DateTime>())
    {
        output = JsonUniversalTime(ScriptUnbox<System::DateTime>(input)).ToString(kJsonDateTimeFormat);
        return true;
    }
    if (input->GetClass() == ScriptClassOf<System::DateTimeOffset>())
    {
        // This type carries its own offset, so the local zone plays no part: 12:00 at +02:00 is
        // written as 10:00:00.000Z.
        output = ScriptUnbox<System::DateTimeOffset>(input).get_UtcDateTime().ToString(kJsonDateTimeFormat);
        return true;
    }
    if (input->GetClass() == ScriptClassOf<System::Guid>())
    {
        output = ScriptUnbox<System::Guid>(input).ToString_Impl();
        return true;
    }
    // A Uri is a class and can be derived from, hence the cast test in place of an exact class
    // comparison.
    if (ScriptAs<System::Uri>(input) != nullptr)
    {
        output = input->ToString();
        return true;
    }
    // Each enumeration has a class of its own, so the flag is tested; the value is written as its
    // number, not its name.
    if (input->GetClass()->isEnum)
    {
        output = SerializeEnum(input);
        return true;
    }
    return false;
}

bool JsonMemberStrategy::TrySerializeUnknownTypes(System::Object* input, System::Object*& output)
{
    output = nullptr;
    if (input == nullptr)
        ScriptRaiseArgumentNull("input");
    Type* type = ScriptClassGetSystemType(input->GetClass());
    // A type without a full name is declined, and the caller gets false with a null output.
    if (type == nullptr || type->get_FullName() == nullptr)
        return false;
    auto* members = ScriptNew<JsonDictionary>();
    // The first object of a type pays for the reflection in GetterValueFactory; later ones reuse
    // the map.
    auto* getters = static_cast<MemberMap*>(m_GetCache->get_Item(type));
    // Conversion is one level deep: member values are stored as the getters return them. The keys
    // were already mapped in GetterValueFactory and are mapped again here, so a name mapping has
    // to leave its own results unchanged for the two to agree.
    for (auto pair : *getters)
        members->set_Item(MapMemberNameToJsonFieldName(pair.Key), static_cast<JsonGetDelegate*>(pair.Value)->Invoke(input));
    output = members;
    return true;
}

System::Object* JsonMemberStrategy::SerializeEnum(System::Object* value)
{
    // Boxed as a double whatever the underlying type: an enumeration value of 3 becomes 3.0.
    return ScriptBoxValue(JsonEnumValue(value));
}

System::Object* JsonMemberStrategy::GetterValueFactory(JsonMemberStrategy* strategy, Type* type)
{
    auto* map = ScriptNew<MemberMap>();
    const BindingFlags allProperties =
        BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance | BindingFlags::Static;
    ScriptArray<PropertyInfo*>* properties = type->GetProperties(allProperties);
    for (std::int32_t i = 0; i < properties->Length(); ++i)
    {
        PropertyInfo* property = properties->AtUnchecked(i);
        // A write-only property has no getter to call.
        if (!property->get_CanRead())
            continue;
        System::Reflection::MethodInfo* getter = property->GetGetMethod();
        // The search flags above include static properties; they are sorted out here, because the
        // delegate reads from an instance.
        if (!getter->get_IsPublic() || getter->get_IsStatic())
            continue;
        // The delegate captures the reflected property and takes the object as its argument, so
        // one map serves all instances of the type. Assigning by key, instead of Add, lets two
        // members with the same JSON name coexist without an error: the later one wins.
        map->set_Item(strategy->MapMemberNameToJsonFieldName(property->get_Name()),
                      ScriptLambda<JsonGetDelegate>([property](System::Object* source) { return property->GetValue(source); }));
    }
    // Fields come after properties, so a field whose mapped name equals a property's replaces it
    // in the map. The flags leave out private fields, backing fields among them.
    ScriptArray<FieldInfo*>* fields = type->GetFields(BindingFlags::Public | BindingFlags::Instance);
    for (std::int32_t i = 0; i < fields->Length(); ++i)
    {
        FieldInfo* field = fields->AtUnchecked(i);
        if (!field->get_IsPublic() || field->get_IsStatic())
            continue;
        map->set_Item(strategy->MapMemberNameToJsonFieldName(field->get_Name()),
                      ScriptLambda<JsonGetDelegate>([field](System::Object* source) { return field->GetValue(source); }));
    }
    return map;
}

System::Object* JsonMemberStrategy::SetterValueFactory(JsonMemberStrategy* strategy, Type* type)
{
    auto* map = ScriptNew<MemberMap>();
    ScriptArray<PropertyInfo*>* properties =
        type->GetProperties(BindingFlags::Public | BindingFlags::NonPublic | BindingFlags::Instance);
    for (std::int32_t i = 0; i < properties->Length(); ++i)
    {
        PropertyInfo* property = properties->AtUnchecked(i);
        // A property without a setter gets no entry, although it can still appear in the getter
        // map.
        if (!property->get_CanWrite())
            continue;
        System::Reflection::MethodInfo* setter = property->GetSetMethod();
        if (!setter->get_IsPublic() || setter->get_IsStatic())
            continue;
        // The declared type is kept beside the delegate because the delegate takes a plain object
        // and does not reveal which type the member expects.
        auto* entry = ScriptNew<JsonMemberSetter>();
        entry->m_MemberType = property->get_PropertyType();
        entry->m_Setter = ScriptLambda<JsonSetDelegate>(
            [property](System::Object* source, System::Object* value) { property->SetValue(source, value); });
        map->set_Item(strategy->MapMemberNameToJsonFieldName(property->get_Name()), entry);
    }
    ScriptArray<FieldInfo*>* fields = type->GetFields(BindingFlags::Public | BindingFlags::Instance);
    for (std::int32_t i = 0; i < fields->Length(); ++i)
    {
        FieldInfo* field = fields->AtUnchecked(i);
        // A literal field is a compile-time constant with no storage to assign to.
        if (!field->get_IsPublic() || field->get_IsStatic() || field->get_IsLiteral())
            continue;
        auto* entry = ScriptNew<JsonMemberSetter>();
        entry->m_MemberType = field->get_FieldType();
        entry->m_Setter =
            ScriptLambda<JsonSetDelegate>([field](System::Object* source, System::Object* value) { field->SetValue(source, value); });
        // As in the getter map, a field takes the place of a property with the same mapped name.
        map->set_Item(strategy->MapMemberNameToJsonFieldName(field->get_Name()), entry);
    }
    return map;
}

namespace
{
constexpr const char* kJsonStrategyImage = "OrvixEngine.dll";

// The delegate types are registered with empty bodies, as they add no fields or methods here.
ORVIX_SCRIPT_CLASS(JsonGetDelegate, kJsonStrategyImage, "OrvixEngine")
{
}
ORVIX_SCRIPT_CLASS(JsonSetDelegate, kJsonStrategyImage, "OrvixEngine")
{
}
ORVIX_SCRIPT_CLASS(JsonConstructorDelegate, kJsonStrategyImage, "OrvixEngine")
{
}
ORVIX_SCRIPT_CLASS(ThreadSafeTypeCacheFactory, kJsonStrategyImage, "OrvixEngine")
{
}

ORVIX_SCRIPT_CLASS(JsonMemberSetter, kJsonStrategyImage, "OrvixEngine")
{
    ORVIX_PRIVATE_FIELDS(m_MemberType, m_Setter);
}

ORVIX_SCRIPT_CLASS(ThreadSafeTypeCache, kJsonStrategyImage, "OrvixEngine")
{
    using C = ThreadSafeTypeCache;
    // Script code sees the cache as an ordinary dictionary from type to object, which is why the
    // refused members have to exist and be registered too.
    builder.Interface<System::Collections::Generic::IDictionary<Type*, System::Object*>>();
    builder.Interface<System::Collections::IEnumerable>();
    ORVIX_PRIVATE_FIELDS(m_Lock, m_Factory, m_Entries);
    ORVIX_CONSTRUCTOR(ThreadSafeTypeCacheFactory*);
    ORVIX_METHODS(get_Item, TryGetValue, ContainsKey, get_Count, set_Item, Clear, get_Keys, get_Values, GetEnumerator,
                  Contains, CopyTo, get_IsReadOnly);
    // Add and Remove are overloaded, so the bare name would be ambiguous; each cast picks one
    // overload, and both are registered under the same script name.
    builder.Method<static_cast<void (C::*)(Type*, System::Object*)>(&C::Add)>("Add");
    builder.Method<static_cast<void (C::*)(C::Pair)>(&C::Add)>("Add");
    builder.Method<static_cast<bool (C::*)(Type*)>(&C::Remove)>("Remove");
    builder.Method<static_cast<bool (C::*)(C::Pair)>(&C::Remove)>("Remove");
}

ORVIX_SCRIPT_CLASS(JsonMemberStrategy, kJsonStrategyImage, "OrvixEngine")
{
    builder.Flags(kScriptTypeAttrPublic);
    ORVIX_PRIVATE_FIELDS(m_GetCache, m_SetCache, m_ConstructorCache);
    using S = JsonMemberStrategy;
    // The static fields are registered under names without the C++ prefix, so renaming the members
    // in C++ leaves these strings as they are.
    builder.StaticField("EmptyTypes", &S::s_EmptyTypes, kScriptFieldPrivate);
    builder.StaticField("ArrayConstructorParameterTypes", &S::s_ArrayConstructorParameterTypes, kScriptFieldPrivate);
    builder.StaticField("Iso8601Format", &S::s_Iso8601Format, kScriptFieldPrivate);
    // Registers StaticCtor, which fills the three static arrays above.
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_CONSTRUCTOR();
    // The value factories are not listed: they are reached through the delegates that Ctor hands
    // to the caches.
    ORVIX_METHODS(TrySerializeNonPrimitiveObject, TrySerializeKnownTypes, TrySerializeUnknownTypes,
                  MapMemberNameToJsonFieldName, SerializeEnum);
}
} // namespace
