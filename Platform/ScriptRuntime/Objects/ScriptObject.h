// The managed object model as compiled script code sees it: System.Object and
// its 16-byte header, the map from C++ types to managed classes, allocation,
// null checks, type tests, boxing and virtual and interface dispatch.
//
// Managed classes are C++ structs deriving from System::Object with no C++
// virtual functions (the first word must be the class pointer); managed
// virtual methods are dispatched through the class's vtable (see GUIDE.md).
// Any attached thread may call these.
#pragma once

#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <cassert>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace System
{
struct String;

// Tags of the core library's primitive classes: C++ code uses the native
// types (int32_t, float, bool, char16_t, void* for IntPtr); these name their
// classes.
struct Boolean;
struct Char;
struct SByte;
struct Byte;
struct Int16;
struct UInt16;
struct Int32;
struct UInt32;
struct Int64;
struct UInt64;
struct Single;
struct Double;
struct IntPtr;
struct Void;

struct Object
{
    ScriptClass* m_Class;
    // The lock word: null until the object is first locked, then its
    // monitor record (BaseLibrary/Threading.h).
    void* m_Monitor;

    // System.Object's virtual slots; subclasses number theirs from
    // kVirtualSlotCount on.
    enum : std::int32_t
    {
        kSlotEquals = 0,
        kSlotFinalize = 1,
        kSlotGetHashCode = 2,
        kSlotToString = 3,
        kVirtualSlotCount = 4,
    };

    // Virtual members: dispatched through the object's class.
    bool Equals(Object* other);
    std::int32_t GetHashCode();
    String* ToString();

    // System.Object's own implementations. Reference equality; the hash is
    // derived from the address (objects never move).
    bool Equals_Impl(Object* other) { return this == other; }
    void Finalize_Impl() {}
    std::int32_t GetHashCode_Impl();
    String* ToString_Impl();

    void Ctor() {}
    ScriptClass* GetClass() const { return m_Class; }
};
static_assert(sizeof(Object) == kScriptObjectHeaderSize, "the managed header is 16 bytes");

// The managed bases of value types and enumerations. Value-type C++ structs
// do not derive from them (a value has no header); their classes do.
struct ValueType : Object
{
    // Same class and the same value bytes.
    bool Equals_Impl(Object* other);
    std::int32_t GetHashCode_Impl();
};
struct Enum : ValueType
{
    // The value's name ("A, B" for flags), or its number.
    String* ToString_Impl();
};
} // namespace System

template <class E> struct ScriptArray;

// C++ type -> managed class ---------------------------------------------------

// "... [with T = Samples::Racer]": the C++ type's name, kept in its class
// record for reports about a class that was never registered.
template <class T> constexpr const char* ScriptNativeTypeName()
{
    return __PRETTY_FUNCTION__;
}

// One zero-initialised class record per managed C++ type, in static storage
// (scanned by the collector); its registration fills it at start-up.
template <class T> struct ScriptClassStorage
{
    static constinit inline ScriptClass s_Class{.nativeTypeName = ScriptNativeTypeName<T>()};
};

template <class T> struct ScriptClassKey
{
    using Type = T;
};
#define ORVIX_SCRIPT_PRIMITIVE_KEY(NativeType, Tag)                                                \
    template <> struct ScriptClassKey<NativeType>                                                  \
    {                                                                                              \
        using Type = System::Tag;                                                                  \
    };
ORVIX_SCRIPT_PRIMITIVE_KEY(bool, Boolean)
ORVIX_SCRIPT_PRIMITIVE_KEY(char16_t, Char)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::int8_t, SByte)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::uint8_t, Byte)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::int16_t, Int16)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::uint16_t, UInt16)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::int32_t, Int32)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::uint32_t, UInt32)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::int64_t, Int64)
ORVIX_SCRIPT_PRIMITIVE_KEY(std::uint64_t, UInt64)
ORVIX_SCRIPT_PRIMITIVE_KEY(float, Single)
ORVIX_SCRIPT_PRIMITIVE_KEY(double, Double)
ORVIX_SCRIPT_PRIMITIVE_KEY(void*, IntPtr)
ORVIX_SCRIPT_PRIMITIVE_KEY(void, Void)
#undef ORVIX_SCRIPT_PRIMITIVE_KEY

template <class T> struct ScriptIsArrayType : std::false_type
{
};
template <class E> struct ScriptIsArrayType<ScriptArray<E>> : std::true_type
{
};

// True for the C++ form of a managed reference: a pointer to System::Object
// or a subclass.
template <class S>
inline constexpr bool kScriptIsReference = std::is_pointer_v<S>&&
    std::is_base_of_v<System::Object, std::remove_cv_t<std::remove_pointer_t<S>>>;

template <class S> ScriptClass* ScriptStorageClassOf();

// The class of a managed C++ type given as the object type: a class
// (OrvixEngine::Object), a value type, an enumeration, a primitive
// (std::int32_t) or ScriptArray<E>.
template <class T> ScriptClass* ScriptClassOf()
{
    // Generic instances register themselves through a static member of their
    // template; naming it here instantiates it.
    if constexpr (requires { T::s_ScriptRegistration; })
        (void)&T::s_ScriptRegistration;
    if constexpr (ScriptIsArrayType<T>::value)
        return ScriptArrayClassOf(ScriptStorageClassOf<typename T::ElementType>());
    else
        return &ScriptClassStorage<typename ScriptClassKey<std::remove_cv_t<T>>::Type>::s_Class;
}

// The class of a C++ type as a field, parameter or element stores it: a
// reference (Foo*) gives Foo's class, anything else its own.
template <class S> ScriptClass* ScriptStorageClassOf()
{
    using U = std::remove_cvref_t<S>;
    if constexpr (kScriptIsReference<U>)
        return ScriptClassOf<std::remove_cv_t<std::remove_pointer_t<U>>>();
    else
        return ScriptClassOf<U>();
}

// The type description of a storage type; a C++ reference (T&) is the
// by-reference type.
template <class S> const ScriptType* ScriptTypeOf()
{
    ScriptClass* klass = ScriptStorageClassOf<S>();
    return std::is_lvalue_reference_v<S> ? &klass->byrefType : &klass->byvalType;
}

// Signatures: R(A...) of a method without its receiver.
template <class Sig> struct ScriptSignatureTag
{
    static constexpr char kId = 0;
};
template <class Sig> constexpr ScriptSignature ScriptSignatureOf()
{
    return &ScriptSignatureTag<Sig>::kId;
}

// Raising (ScriptException.h has the full set) -------------------------------

[[noreturn]] void ScriptRaiseNullReference();
[[noreturn]] void ScriptRaiseInvalidCast(const ScriptClass* from, const ScriptClass* to);
[[noreturn]] void ScriptRaiseMissingMethod(const char* what);

// Raises NullReferenceException for null; otherwise hands the pointer back.
// Every member access on a reference that may be null goes through it.
template <class T> inline T* ScriptNullCheck(T* pointer)
{
    if (pointer == nullptr) [[unlikely]]
        ScriptRaiseNullReference();
    return pointer;
}

// Allocation -------------------------------------------------------------------

// A new instance, every field zero; the class's static constructor has run,
// no instance constructor has. Raises OutOfMemoryException when the heap is
// exhausted.
System::Object* ScriptObjectNew(ScriptClass* klass);

template <class T> T* ScriptAllocate()
{
    return static_cast<T*>(ScriptObjectNew(ScriptClassOf<T>()));
}

// `new T(args)`: allocation, then the instance constructor T::Ctor.
template <class T, class... A> T* ScriptNew(A&&... args)
{
    T* object = ScriptAllocate<T>();
    object->Ctor(std::forward<A>(args)...);
    return object;
}

// Type tests -------------------------------------------------------------------

inline bool ScriptIsInstanceOf(const System::Object* object, const ScriptClass* klass)
{
    return object != nullptr && ScriptClassIsSubclassOf(object->m_Class, klass);
}

// `object as T`: null when the object is null or not a T.
template <class T> T* ScriptAs(System::Object* object)
{
    return ScriptIsInstanceOf(object, ScriptClassOf<T>()) ? static_cast<T*>(object) : nullptr;
}

// `(T)object`: null stays null; any other object that is not a T raises
// InvalidCastException.
template <class T> T* ScriptCast(System::Object* object)
{
    if (object == nullptr)
        return nullptr;
    ScriptClass* target = ScriptClassOf<T>();
    if (!ScriptClassIsSubclassOf(object->m_Class, target)) [[unlikely]]
        ScriptRaiseInvalidCast(object->m_Class, target);
    return static_cast<T*>(object);
}

// Boxing -------------------------------------------------------------------------

// A new box of the value-type class holding a copy of *value. For a
// reference class, *value is the reference and is returned as is.
System::Object* ScriptBox(ScriptClass* klass, const void* value);

template <class T> System::Object* ScriptBoxValue(const T& value)
{
    if constexpr (kScriptIsReference<T>)
        return value;
    else
        return ScriptBox(ScriptClassOf<T>(), &value);
}

// The value inside a box of exactly that class (an enumeration and its
// underlying integer type unbox as each other). Null raises
// NullReferenceException, any other class InvalidCastException.
void* ScriptUnboxAddress(System::Object* box, const ScriptClass* klass);

template <class T> T ScriptUnbox(System::Object* box)
{
    return *static_cast<T*>(ScriptUnboxAddress(box, ScriptClassOf<T>()));
}

// Collected objects --------------------------------------------------------------
//
// An object that native code reached through a pointer the collector does not
// scan (native heap memory, no handle) may have been collected. With the
// checks on (the default in debug builds), virtual and interface calls and
// GC handle creation look whether their object was found unreachable by the
// last collection: the call raises NullReferenceException naming the cause,
// the handle creation reports and returns 0. They cannot see memory that a
// new object took over since. Turning them on runs a full collection.
void ScriptSetCollectedObjectChecks(bool enabled);
bool ScriptGetCollectedObjectChecks();
// True when the checks are on and the collector found the object dead.
bool ScriptIsCollectedObject(const System::Object* object);
// Raises NullReferenceException when ScriptIsCollectedObject.
void ScriptCheckNotCollected(const System::Object* object);

// Virtual and interface dispatch ------------------------------------------------

[[noreturn]] void ScriptRaiseBadSlot(const System::Object* self, std::int32_t slot);

// The vtable entry of a virtual slot. A null object raises
// NullReferenceException; a slot the class does not have (a virtual method
// whose class was never registered) raises MissingMethodException.
inline const ScriptVTableEntry& ScriptVirtualEntry(const System::Object* self, std::int32_t slot)
{
#ifndef NDEBUG
    ScriptCheckNotCollected(self);
#endif
    const ScriptClass* klass = ScriptNullCheck(self)->m_Class;
    if (static_cast<std::uint32_t>(slot) >= static_cast<std::uint32_t>(klass->virtualSlotCount))
        [[unlikely]]
        ScriptRaiseBadSlot(self, slot);
    return klass->vtable[slot];
}

// The entry of an interface method; raises InvalidCastException when the
// object's class does not implement the interface and MissingMethodException
// when it left the method unimplemented.
const ScriptVTableEntry& ScriptInterfaceEntry(const System::Object* self,
                                              const ScriptClass* interfaceClass, std::int32_t slot);

template <class Sig> struct ScriptDispatch;

template <class R, class... A> struct ScriptDispatch<R(A...)>
{
    typedef R (*Thunk)(System::Object*, A...);

    // Each call enters a script frame for the stack traces.
    static R Virtual(const System::Object* self, std::int32_t slot, A... args)
    {
        const ScriptVTableEntry& entry = ScriptVirtualEntry(self, slot);
        assert(entry.method == nullptr || entry.method->signature == ScriptSignatureOf<R(A...)>());
        ScriptFrameScope frame(entry.method);
        return reinterpret_cast<Thunk>(entry.thunk)(const_cast<System::Object*>(self), args...);
    }

    static R Interface(const System::Object* self, const ScriptClass* interfaceClass,
                       std::int32_t slot, A... args)
    {
        const ScriptVTableEntry& entry = ScriptInterfaceEntry(self, interfaceClass, slot);
        assert(entry.method == nullptr || entry.method->signature == ScriptSignatureOf<R(A...)>());
        ScriptFrameScope frame(entry.method);
        return reinterpret_cast<Thunk>(entry.thunk)(const_cast<System::Object*>(self), args...);
    }
};

// `self.Method(args)` for a virtual method in slot `slot` of signature Sig.
template <class Sig, class... P>
decltype(auto) ScriptCallVirtual(const System::Object* self, std::int32_t slot, P&&... args)
{
    return ScriptDispatch<Sig>::Virtual(self, slot, std::forward<P>(args)...);
}

// `((I)self).Method(args)` for the method in slot `slot` of interface I.
template <class I, class Sig, class... P>
decltype(auto) ScriptCallInterface(const System::Object* self, std::int32_t slot, P&&... args)
{
    return ScriptDispatch<Sig>::Interface(self, ScriptClassOf<I>(), slot, std::forward<P>(args)...);
}

inline bool System::Object::Equals(Object* other)
{
    return ScriptCallVirtual<bool(Object*)>(this, kSlotEquals, other);
}

inline std::int32_t System::Object::GetHashCode()
{
    return ScriptCallVirtual<std::int32_t()>(this, kSlotGetHashCode);
}

inline System::String* System::Object::ToString()
{
    return ScriptCallVirtual<String*()>(this, kSlotToString);
}

// Declaring virtual methods -------------------------------------------------------
//
// Inside a managed struct, each macro declares the dispatching member of a
// managed virtual or interface method and the slot it dispatches through;
// the slot is assigned when the class links (its registration names the
// method once: ORVIX_VIRTUALS, ORVIX_ABSTRACTS, ORVIX_INTERFACE_METHODS).
//
//   struct Vehicle : OrvixEngine::Object {
//       ORVIX_VIRTUAL(Describe) System::String* Describe_Impl();   // virtual string Describe()
//       ORVIX_ABSTRACT(TopSpeed, float())                           // abstract float TopSpeed()
//   };
//   struct IScorable : System::Object {
//       ORVIX_INTERFACE_METHOD(GetPoints, std::int32_t())           // int GetPoints()
//   };
//
// An override is just the subclass's own Name_Impl (registered with
// ORVIX_OVERRIDES); `base.Name()` is a direct call of the parent's Name_Impl.

template <class F> struct ScriptMemberSignatureOf;
template <class C, class R, class... A> struct ScriptMemberSignatureOf<R (C::*)(A...)>
{
    using Type = R(A...);
};
template <class C, class R, class... A> struct ScriptMemberSignatureOf<R (C::*)(A...) const>
{
    using Type = R(A...);
};

// `Name(args)` dispatching to the override of Name_Impl in effect.
#define ORVIX_VIRTUAL(Name)                                                                        \
    static constinit inline std::int32_t s_Slot##Name = -1;                                        \
    template <class... P> decltype(auto) Name(P&&... args)                                         \
    {                                                                                              \
        using ScriptOwner = std::remove_pointer_t<decltype(this)>;                                 \
        using ScriptSig =                                                                          \
            typename ScriptMemberSignatureOf<decltype(&ScriptOwner::Name##_Impl)>::Type;           \
        return ScriptDispatch<ScriptSig>::Virtual(this, s_Slot##Name, std::forward<P>(args)...);   \
    }

// An abstract virtual method of the signature given last (`float()`).
#define ORVIX_ABSTRACT(Name, ...)                                                                  \
    using Name##_Signature = __VA_ARGS__;                                                          \
    static constinit inline std::int32_t s_Slot##Name = -1;                                        \
    template <class... P> decltype(auto) Name(P&&... args)                                         \
    {                                                                                              \
        return ScriptDispatch<__VA_ARGS__>::Virtual(this, s_Slot##Name, std::forward<P>(args)...); \
    }

// A method of an interface, of the signature given last.
#define ORVIX_INTERFACE_METHOD(Name, ...)                                                          \
    using Name##_Signature = __VA_ARGS__;                                                          \
    static constinit inline std::int32_t s_Slot##Name = -1;                                        \
    template <class... P> decltype(auto) Name(P&&... args)                                         \
    {                                                                                              \
        return ScriptDispatch<__VA_ARGS__>::Interface(                                             \
            this, ScriptClassOf<std::remove_pointer_t<decltype(this)>>(), s_Slot##Name,            \
            std::forward<P>(args)...);                                                             \
    }

// Static fields ----------------------------------------------------------------------

// A static field of a class with a static constructor: every access runs the
// owner's static constructor first (once; a raise in it makes every access
// raise TypeInitializationException), so no static member of such a class
// can be reached before its initialisation. Static storage, scanned by the
// collector; the value is the first and only member, so reflection reads it
// at the wrapper's address.
//
//   static inline ScriptStatic<std::int32_t, Racer> s_Count;
template <class T, class Owner> struct ScriptStatic
{
    T m_Value;

    T& Get()
    {
        ScriptRunClassConstructor(ScriptClassOf<Owner>());
        return m_Value;
    }
    operator T&() { return Get(); }
    T operator->() requires std::is_pointer_v<T> { return Get(); }
    template <class U> ScriptStatic& operator=(U&& value)
    {
        Get() = std::forward<U>(value);
        return *this;
    }
    T& operator++() { return ++Get(); }
    T operator++(int) { return Get()++; }
    T& operator--() { return --Get(); }
    T operator--(int) { return Get()--; }
    template <class U> T& operator+=(const U& value) { return Get() += value; }
    template <class U> T& operator-=(const U& value) { return Get() -= value; }
};

// The value a static reads as (script code passing a static along).
template <class T> decltype(auto) ScriptValueOf(T&& value)
{
    return std::forward<T>(value);
}
template <class T, class Owner> T& ScriptValueOf(ScriptStatic<T, Owner>& value)
{
    return value.Get();
}
