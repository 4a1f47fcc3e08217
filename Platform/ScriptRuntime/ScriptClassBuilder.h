// Registration of managed classes. Each managed C++ type has one static
// ScriptClassRegistration in its .cpp file; it links itself into a list
// during static initialisation (no allocation), and ScriptRuntimeStart runs
// every registration's build function, then links the classes (ancestry,
// vtables, interface blocks). Libraries with managed classes are linked
// whole, so the registrations are never dropped.
//
//   static const ScriptClassRegistration<Samples::Counter> s_Counter(
//       "Game.dll", "Samples", "Counter", [](ScriptClassBuilder<Samples::Counter>& builder) {
//           builder.Parent<System::Object>();
//           builder.Field("m_Count", &Samples::Counter::m_Count);
//           builder.Constructor<&Samples::Counter::Ctor>();
//           builder.Method<&Samples::Counter::Add>("Add");
//       });
//
// Declaration order of fields and methods is the order reflection reports.
// Included only by .cpp files of managed code.
#pragma once

#include "Platform/ScriptRuntime/BaseLibrary/AsyncResult.h"
#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
#include "Platform/ScriptRuntime/ScriptImplicitMethods.h"
#include "Platform/ScriptRuntime/ScriptMethodTraits.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

class ScriptClassBuilderBase;
struct ScriptClassBuildState;

struct ScriptClassRegistrationNode
{
    ScriptClass* klass;
    const char* imageName;
    const char* namespaceName;
    const char* name;
    void (*build)(ScriptClassBuilderBase& builder, const ScriptClassRegistrationNode& node);
    void (*userFunction)();
    ScriptClassRegistrationNode* next;
};

// Static initialisation only (before ScriptRuntimeStart); a registration
// made later is built and linked at once.
void ScriptRegisterClassNode(ScriptClassRegistrationNode* node);

struct ScriptMethodDescription
{
    const char* name = nullptr;
    std::uint16_t flags = 0;
    std::int32_t slot = -1;
    std::int32_t* slotStorage = nullptr;
    void* thunk = nullptr;
    ScriptInvoker invoker = nullptr;
    ScriptSignature signature = nullptr;
    const ScriptType* returnType = nullptr;
    const ScriptType* const* parameters = nullptr;
    std::int32_t parameterCount = 0;
};

// Adds custom attributes to the field or method just registered.
class ScriptMemberAttributes
{
public:
    ScriptMemberAttributes(ScriptClassBuildState* state, bool isField, std::int32_t index)
        : m_State(state), m_IsField(isField), m_Index(index)
    {
    }
    ScriptMemberAttributes& Attribute(ScriptClass* attributeClass,
                                      ScriptAttributeFactory create = nullptr);
    template <class A> ScriptMemberAttributes& Attribute(ScriptAttributeFactory create = nullptr)
    {
        return Attribute(ScriptClassOf<A>(), create);
    }

private:
    ScriptClassBuildState* m_State;
    bool m_IsField;
    std::int32_t m_Index;
};

class ScriptClassBuilderBase
{
public:
    explicit ScriptClassBuilderBase(ScriptClassBuildState& state) : m_State(state) {}
    ScriptClassBuilderBase(const ScriptClassBuilderBase&) = delete;
    ScriptClassBuilderBase& operator=(const ScriptClassBuilderBase&) = delete;

    ScriptClass* GetClass() const;
    void SetParent(ScriptClass* parent);
    void AddFlags(std::uint32_t typeAttributes);
    void SetDeclaringClass(ScriptClass* declaringClass);
    void AddInterface(ScriptClass* interfaceClass);
    // Interfaces have no parent and only abstract methods.
    void MakeInterface();
    void SetTypeCode(std::uint8_t code);
    void SetInstanceSize(std::uint32_t bytes);
    void SetValueType(bool isValueType);
    void SetEnum(ScriptClass* underlyingClass);
    void SetPrimitive(std::uint8_t code);
    void SetHasReferences(bool hasReferences);
    void SetGenericArguments(ScriptClass* const* arguments, std::int32_t count);
    void SetStaticConstructor(void (*constructor)());
    void AddAttribute(ScriptClass* attributeClass, ScriptAttributeFactory create);
    ScriptMemberAttributes AddField(const char* name, const ScriptType* type, std::int32_t offset,
                                    std::uint16_t flags, void* staticAddress);
    ScriptMemberAttributes AddMethod(const ScriptMethodDescription& description);
    // Maps slot `slot` of the interface to the method with this direct entry.
    void AddExplicitImplementation(ScriptClass* interfaceClass, std::int32_t slot, void* thunk);
    void AddExplicitImplementation(ScriptClass* interfaceClass, const char* methodName,
                                   void* thunk);
    void SetLastMethodSlotStorage(std::int32_t* slotStorage);
    bool HasMethod(const char* name) const;

protected:
    ScriptClassBuildState& m_State;
};

template <class T> class ScriptClassBuilder : public ScriptClassBuilderBase
{
public:
    using ScriptClassBuilderBase::ScriptClassBuilderBase;
    using Class = T;

    template <class P> void Parent()
    {
        static_assert(std::is_base_of_v<P, T>, "the managed parent is a C++ base of the class");
        SetParent(ScriptClassOf<P>());
    }
    template <class I> void Interface() { AddInterface(ScriptClassOf<I>()); }
    void InterfaceType() { MakeInterface(); }
    void Flags(std::uint32_t typeAttributes) { AddFlags(typeAttributes); }
    template <class O> void DeclaredIn() { SetDeclaringClass(ScriptClassOf<O>()); }
    template <class A> void Attribute(ScriptAttributeFactory create = nullptr)
    {
        AddAttribute(ScriptClassOf<A>(), create);
    }
    template <class... Args> void GenericArguments()
    {
        static ScriptClass* const s_Arguments[] = {ScriptStorageClassOf<Args>()...};
        SetGenericArguments(s_Arguments, static_cast<std::int32_t>(sizeof...(Args)));
    }
    void StaticConstructor(void (*constructor)()) { SetStaticConstructor(constructor); }

    // An instance field: a data member of T or of a C++ base that this class
    // declares in the managed model.
    template <class C, class F>
    ScriptMemberAttributes Field(const char* name, F C::*member,
                                 std::uint16_t flags = kScriptFieldPublic)
    {
        static_assert(std::is_base_of_v<C, T> || std::is_same_v<C, T>, "a member of this class");
        static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "data-member pointers are offsets");
        const std::ptrdiff_t offset = std::bit_cast<std::ptrdiff_t>(member);
        const std::ptrdiff_t header =
            std::is_base_of_v<System::Object, T> ? 0 : std::ptrdiff_t(kScriptObjectHeaderSize);
        return AddField(name, ScriptTypeOf<F>(), static_cast<std::int32_t>(offset + header), flags,
                        nullptr);
    }
    // A static field: C++ static storage, which the collector scans.
    template <class F>
    ScriptMemberAttributes StaticField(const char* name, F* address,
                                       std::uint16_t flags = kScriptFieldPublic)
    {
        return AddField(name, ScriptTypeOf<F>(), -1, flags | kScriptFieldStatic, address);
    }
    template <class F, class Owner>
    ScriptMemberAttributes StaticField(const char* name, ScriptStatic<F, Owner>* address,
                                       std::uint16_t flags = kScriptFieldPublic)
    {
        static_assert(std::is_same_v<Owner, T>, "a static of this class");
        return AddField(name, ScriptTypeOf<F>(), -1, flags | kScriptFieldStatic, &address->m_Value);
    }
    // An enumeration's named value: a literal static field.
    template <class E> ScriptMemberAttributes EnumValue(const char* name, const E* constant)
    {
        static_assert(std::is_same_v<E, T> && std::is_enum_v<E>, "a value of this enumeration");
        return AddField(name, ScriptTypeOf<E>(), -1,
                        kScriptFieldPublic | kScriptFieldStatic | kScriptFieldLiteral,
                        const_cast<E*>(constant));
    }

    // A method; static or instance follows from Fn.
    template <auto Fn>
    ScriptMemberAttributes Method(const char* name, std::uint16_t flags = kScriptMethodPublic)
    {
        return AddMethod(Describe<Fn>(name, flags, -1));
    }
    // ".ctor": Fn is an instance method (by convention named Ctor).
    template <auto Fn> ScriptMemberAttributes Constructor(std::uint16_t flags = kScriptMethodPublic)
    {
        return AddMethod(Describe<Fn>(
            ".ctor", flags | kScriptMethodSpecialName | kScriptMethodRTSpecialName, -1));
    }
    // A virtual method that opens slot `slot` (the next free one).
    template <auto Fn>
    ScriptMemberAttributes VirtualMethod(const char* name, std::int32_t slot,
                                         std::uint16_t flags = kScriptMethodPublic)
    {
        return AddMethod(
            Describe<Fn>(name, flags | kScriptMethodVirtual | kScriptMethodNewSlot, slot));
    }
    // A virtual method whose new slot the linker assigns and stores in
    // *slotStorage (the static that ORVIX_VIRTUAL declared).
    template <auto Fn>
    ScriptMemberAttributes VirtualMethod(const char* name, std::int32_t* slotStorage,
                                         std::uint16_t flags = kScriptMethodPublic)
    {
        ScriptMethodDescription description = Describe<Fn>(
            name, flags | kScriptMethodVirtual | kScriptMethodNewSlot, kScriptSlotAuto);
        description.slotStorage = slotStorage;
        return AddMethod(description);
    }
    // A method that overrides the inherited virtual slot `slot`.
    template <auto Fn>
    ScriptMemberAttributes Override(const char* name, std::int32_t slot,
                                    std::uint16_t flags = kScriptMethodPublic)
    {
        return AddMethod(Describe<Fn>(name, flags | kScriptMethodVirtual, slot));
    }
    // A method that overrides the inherited virtual method of the same name
    // and signature (found when the class links).
    template <auto Fn>
    ScriptMemberAttributes Override(const char* name, std::uint16_t flags = kScriptMethodPublic)
    {
        return AddMethod(Describe<Fn>(name, flags | kScriptMethodVirtual, kScriptSlotAuto));
    }
    // An abstract virtual method of signature Sig opening slot `slot`
    // (interfaces: slots count from 0).
    template <class Sig>
    ScriptMemberAttributes AbstractMethod(const char* name, std::int32_t slot,
                                          std::uint16_t flags = kScriptMethodPublic)
    {
        ScriptMethodDescription description;
        description.name = name;
        description.flags =
            flags | kScriptMethodVirtual | kScriptMethodNewSlot | kScriptMethodAbstract;
        description.slot = slot;
        description.thunk = reinterpret_cast<void*>(&ScriptAbstractThunk<Sig>::Thunk);
        description.invoker = &ScriptAbstractThunk<Sig>::Invoke;
        description.signature = ScriptSignatureOf<Sig>();
        DescribeSignature(description, static_cast<Sig*>(nullptr));
        return AddMethod(description);
    }
    // The same with the slot assigned by the linker into *slotStorage.
    template <class Sig>
    ScriptMemberAttributes AbstractMethod(const char* name, std::int32_t* slotStorage,
                                          std::uint16_t flags = kScriptMethodPublic)
    {
        ScriptMemberAttributes added = AbstractMethod<Sig>(name, kScriptSlotAuto, flags);
        SetLastMethodSlotStorage(slotStorage);
        return added;
    }
    // Implements the method `methodName` of interface I with Fn whatever Fn's
    // name (found when the class links).
    template <class I, auto Fn> void ExplicitImplementation(const char* methodName)
    {
        AddExplicitImplementation(ScriptClassOf<I>(), methodName,
                                  reinterpret_cast<void*>(&ScriptMethodTraits<Fn>::Thunk));
    }
    // Implements slot `slot` of interface I with Fn whatever Fn's name.
    template <class I, auto Fn> void ExplicitImplementation(std::int32_t slot)
    {
        AddExplicitImplementation(ScriptClassOf<I>(), slot,
                                  reinterpret_cast<void*>(&ScriptMethodTraits<Fn>::Thunk));
    }
    // A delegate type: registers its Invoke, BeginInvoke and EndInvoke
    // methods (done for every delegate type that does not register them
    // itself).
    void DelegateInvoke()
    {
        if (!HasMethod("Invoke"))
            Method<&T::Invoke>("Invoke");
        if (!HasMethod("BeginInvoke"))
            Method<&T::BeginInvoke>("BeginInvoke");
        if (!HasMethod("EndInvoke"))
            Method<&T::EndInvoke>("EndInvoke");
    }

private:
    template <auto Fn>
    static ScriptMethodDescription Describe(const char* name, std::uint16_t flags,
                                            std::int32_t slot)
    {
        using Traits = ScriptMethodTraits<Fn>;
        if constexpr (!Traits::kIsStatic)
        {
            static_assert(std::is_base_of_v<typename Traits::Class, T> ||
                              std::is_same_v<typename Traits::Class, T>,
                          "an instance method of this class");
        }
        ScriptMethodDescription description;
        description.name = name;
        description.flags =
            static_cast<std::uint16_t>(flags | (Traits::kIsStatic ? kScriptMethodStatic : 0));
        description.slot = slot;
        description.thunk = reinterpret_cast<void*>(&Traits::Thunk);
        description.invoker = Traits::Invoke;
        description.signature = ScriptSignatureOf<typename Traits::Signature>();
        description.returnType = ScriptTypeOf<typename Traits::Return>();
        description.parameters = Traits::ParameterTypes();
        description.parameterCount = Traits::kParameterCount;
        return description;
    }

    template <class R, class... A>
    static void DescribeSignature(ScriptMethodDescription& description, R (*)(A...))
    {
        description.returnType = ScriptTypeOf<R>();
        description.parameters = ScriptParameterTypes<A...>();
        description.parameterCount = static_cast<std::int32_t>(sizeof...(A));
    }
};

// Sets what follows from T itself: value type or class, enumeration, size.
void ScriptApplyReferenceLayout(ScriptClassBuilderBase& builder, std::uint32_t instanceSize,
                                bool isRootObject);
void ScriptApplyValueLayout(ScriptClassBuilderBase& builder, std::uint32_t valueSize,
                            ScriptClass* enumUnderlyingClass);
// Delegate types: parent System.MulticastDelegate, sealed.
void ScriptApplyDelegateLayout(ScriptClassBuilderBase& builder);

// "Racer" of "Samples::Racer".
constexpr const char* ScriptUnqualifiedName(const char* name)
{
    const char* last = name;
    for (const char* c = name; *c != '\0'; ++c)
    {
        if (c[0] == ':' && c[1] == ':')
            last = c + 2;
    }
    return last;
}

template <class T> class ScriptClassRegistration
{
public:
    typedef void (*BuildFunction)(ScriptClassBuilder<T>& builder);

    ScriptClassRegistration(const char* imageName, const char* namespaceName, const char* name,
                            BuildFunction build)
        : m_Node{ScriptClassOf<T>(),
                 imageName,
                 namespaceName,
                 name,
                 &Build,
                 reinterpret_cast<void (*)()>(build),
                 nullptr}
    {
        ScriptRegisterClassNode(&m_Node);
    }
    ScriptClassRegistration(const ScriptClassRegistration&) = delete;
    ScriptClassRegistration& operator=(const ScriptClassRegistration&) = delete;

private:
    static void Build(ScriptClassBuilderBase& base, const ScriptClassRegistrationNode& node)
    {
        auto& builder = static_cast<ScriptClassBuilder<T>&>(base);
        if constexpr (std::is_base_of_v<System::Object, T>)
            ScriptApplyReferenceLayout(builder, sizeof(T), std::is_same_v<T, System::Object>);
        else if constexpr (std::is_enum_v<T>)
            ScriptApplyValueLayout(builder, sizeof(T), ScriptClassOf<std::underlying_type_t<T>>());
        else
            ScriptApplyValueLayout(builder, sizeof(T), nullptr);
        constexpr bool isDelegate = requires
        {
            typename T::Signature;
            &T::Invoke;
        };
        if constexpr (isDelegate)
            ScriptApplyDelegateLayout(builder);
        reinterpret_cast<BuildFunction>(node.userFunction)(builder);
        // After the listed members, so that a listed method keeps its place
        // in declaration order and is not registered twice.
        ScriptImplicitMethods<T>::Register(builder);
        if constexpr (isDelegate)
            builder.DelegateInvoke();
    }

    ScriptClassRegistrationNode m_Node;
};

// A generic delegate type of the core library made for these arguments
// (the static member `s_ScriptRegistration` of the template calls it).
template <class D, class... Args> const void* ScriptRegisterGenericDelegate(const char* name)
{
    static const ScriptClassRegistration<D> s_Registration(
        "mscorlib.dll", "System", name,
        [](ScriptClassBuilder<D>& builder) { builder.template GenericArguments<Args...>(); });
    return &s_Registration;
}

// Registration in one line per member ------------------------------------------------
//
//   ORVIX_SCRIPT_CLASS(Samples::Racer, "Samples.dll", "Samples")
//   {
//       builder.Parent<Vehicle>();
//       builder.Interface<IScorable>();
//       ORVIX_STATIC_CONSTRUCTOR();
//       ORVIX_STATIC_FIELDS(s_Count, s_Prefix);
//       ORVIX_FIELDS(LapDone);
//       ORVIX_CONSTRUCTOR(System::String*, std::int32_t);
//       ORVIX_OVERRIDES(Describe, TopSpeed);
//       ORVIX_METHODS(GetPoints, ResetScore, CompleteLap, LastRecord);
//   }
//
// The block is the class's build function; `builder` is its builder and
// ORVIX_SELF the class. Members are listed in declaration order. Anything
// the macros do not cover (attributes, flags, overload casts) is a plain
// builder call in the same block.

#define ORVIX_CAT_INNER(a, b) a##b
#define ORVIX_CAT(a, b) ORVIX_CAT_INNER(a, b)

#define ORVIX_SCRIPT_CLASS(Type, imageName, namespaceName)                                         \
    ORVIX_SCRIPT_CLASS_NAMED(Type, imageName, namespaceName, ScriptUnqualifiedName(#Type))

// The same with the managed name given ("Outer/Inner" style names, or a C++
// name that differs).
#define ORVIX_SCRIPT_CLASS_NAMED(Type, imageName, namespaceName, name)                             \
    ORVIX_SCRIPT_CLASS_WITH_ID(Type, imageName, namespaceName, name, __COUNTER__)

// The registration's names end in a number unique in the translation unit, so
// that two sources compiled as one still name theirs apart.
#define ORVIX_SCRIPT_CLASS_WITH_ID(Type, imageName, namespaceName, name, id)                       \
    static void ORVIX_CAT(ScriptBuild, id)(ScriptClassBuilder<Type> & builder);                    \
    static const ScriptClassRegistration<Type> ORVIX_CAT(s_ScriptClass, id)(                       \
        imageName, namespaceName, name, &ORVIX_CAT(ScriptBuild, id));                              \
    static void ORVIX_CAT(ScriptBuild, id)([[maybe_unused]] ScriptClassBuilder<Type> & builder)

#define ORVIX_SELF std::remove_reference_t<decltype(builder)>::Class

// ORVIX_FOR_EACH(M, a, b, c) is M(a) M(b) M(c), for up to 256 arguments.
#define ORVIX_PARENS ()
#define ORVIX_EXPAND(...) ORVIX_EXPAND4(ORVIX_EXPAND4(ORVIX_EXPAND4(ORVIX_EXPAND4(__VA_ARGS__))))
#define ORVIX_EXPAND4(...) ORVIX_EXPAND3(ORVIX_EXPAND3(ORVIX_EXPAND3(ORVIX_EXPAND3(__VA_ARGS__))))
#define ORVIX_EXPAND3(...) ORVIX_EXPAND2(ORVIX_EXPAND2(ORVIX_EXPAND2(ORVIX_EXPAND2(__VA_ARGS__))))
#define ORVIX_EXPAND2(...) ORVIX_EXPAND1(ORVIX_EXPAND1(ORVIX_EXPAND1(ORVIX_EXPAND1(__VA_ARGS__))))
#define ORVIX_EXPAND1(...) __VA_ARGS__
#define ORVIX_FOR_EACH(macro, ...) __VA_OPT__(ORVIX_EXPAND(ORVIX_FOR_EACH_STEP(macro, __VA_ARGS__)))
#define ORVIX_FOR_EACH_STEP(macro, first, ...)                                                     \
    macro(first) __VA_OPT__(ORVIX_FOR_EACH_AGAIN ORVIX_PARENS(macro, __VA_ARGS__))
#define ORVIX_FOR_EACH_AGAIN() ORVIX_FOR_EACH_STEP

#define ORVIX_FIELD_ENTRY(name) builder.Field(#name, &ORVIX_SELF::name);
#define ORVIX_PRIVATE_FIELD_ENTRY(name)                                                            \
    builder.Field(#name, &ORVIX_SELF::name, kScriptFieldPrivate);
#define ORVIX_STATIC_FIELD_ENTRY(name) builder.StaticField(#name, &ORVIX_SELF::name);
#define ORVIX_METHOD_ENTRY(name) builder.template Method<&ORVIX_SELF::name>(#name);
#define ORVIX_VIRTUAL_ENTRY(name)                                                                  \
    builder.template VirtualMethod<&ORVIX_SELF::name##_Impl>(#name, &ORVIX_SELF::s_Slot##name);
#define ORVIX_ABSTRACT_ENTRY(name)                                                                 \
    builder.template AbstractMethod<ORVIX_SELF::name##_Signature>(#name, &ORVIX_SELF::s_Slot##name);
#define ORVIX_OVERRIDE_ENTRY(name) builder.template Override<&ORVIX_SELF::name##_Impl>(#name);
#define ORVIX_ENUM_VALUE_ENTRY(name)                                                               \
    {                                                                                              \
        static constexpr ORVIX_SELF s_Value = ORVIX_SELF::name;                                    \
        builder.EnumValue(#name, &s_Value);                                                        \
    }

// Public instance fields.
#define ORVIX_FIELDS(...) ORVIX_FOR_EACH(ORVIX_FIELD_ENTRY, __VA_ARGS__)
#define ORVIX_PRIVATE_FIELDS(...) ORVIX_FOR_EACH(ORVIX_PRIVATE_FIELD_ENTRY, __VA_ARGS__)
// Static fields (plain statics or ScriptStatic wrappers).
#define ORVIX_STATIC_FIELDS(...) ORVIX_FOR_EACH(ORVIX_STATIC_FIELD_ENTRY, __VA_ARGS__)
// Non-virtual methods, static or instance (one overload each).
#define ORVIX_METHODS(...) ORVIX_FOR_EACH(ORVIX_METHOD_ENTRY, __VA_ARGS__)
// Methods declared with ORVIX_VIRTUAL, bodies Name_Impl.
#define ORVIX_VIRTUALS(...) ORVIX_FOR_EACH(ORVIX_VIRTUAL_ENTRY, __VA_ARGS__)
// Methods declared with ORVIX_ABSTRACT or ORVIX_INTERFACE_METHOD.
#define ORVIX_ABSTRACTS(...) ORVIX_FOR_EACH(ORVIX_ABSTRACT_ENTRY, __VA_ARGS__)
#define ORVIX_INTERFACE_METHODS(...)                                                               \
    builder.InterfaceType();                                                                       \
    ORVIX_FOR_EACH(ORVIX_ABSTRACT_ENTRY, __VA_ARGS__)
// Overrides of inherited virtual methods, bodies Name_Impl.
#define ORVIX_OVERRIDES(...) ORVIX_FOR_EACH(ORVIX_OVERRIDE_ENTRY, __VA_ARGS__)
// The instance constructor Ctor of these parameter types (none: `()`).
#define ORVIX_CONSTRUCTOR(...)                                                                     \
    builder.template Constructor<static_cast<void (ORVIX_SELF::*)(__VA_ARGS__)>(                   \
        &ORVIX_SELF::Ctor)>();
// The static constructor StaticCtor.
#define ORVIX_STATIC_CONSTRUCTOR() builder.StaticConstructor(&ORVIX_SELF::StaticCtor)
// An enumeration's names, in declaration order.
#define ORVIX_ENUM_VALUES(...) ORVIX_FOR_EACH(ORVIX_ENUM_VALUE_ENTRY, __VA_ARGS__)
