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

#include "Platform/ScriptRuntime/Objects/ScriptObject.h"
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

protected:
    ScriptClassBuildState& m_State;
};

template <class T> class ScriptClassBuilder : public ScriptClassBuilderBase
{
public:
    using ScriptClassBuilderBase::ScriptClassBuilderBase;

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
    // A method that overrides the inherited virtual slot `slot`.
    template <auto Fn>
    ScriptMemberAttributes Override(const char* name, std::int32_t slot,
                                    std::uint16_t flags = kScriptMethodPublic)
    {
        return AddMethod(Describe<Fn>(name, flags | kScriptMethodVirtual, slot));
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
    // Implements slot `slot` of interface I with Fn whatever Fn's name.
    template <class I, auto Fn> void ExplicitImplementation(std::int32_t slot)
    {
        AddExplicitImplementation(ScriptClassOf<I>(), slot,
                                  reinterpret_cast<void*>(&ScriptMethodTraits<Fn>::Thunk));
    }
    // A delegate type: registers its Invoke method.
    void DelegateInvoke() { Method<&T::Invoke>("Invoke"); }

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
        description.invoker = &Traits::Invoke;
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
        reinterpret_cast<BuildFunction>(node.userFunction)(builder);
    }

    ScriptClassRegistrationNode m_Node;
};
