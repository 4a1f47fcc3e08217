// The script runtime's metadata: images, classes, fields, methods and their
// custom attributes. Records are filled once at ScriptRuntimeStart from the
// classes' registrations (ScriptClassBuilder.h) and read without locks
// afterwards; the few lazily built parts (array classes, type objects,
// attribute objects, class initialisation) publish themselves atomically.
//
// The records are plain data so that compiled script code can reach the hot
// fields (vtable, supertypes, initialisation state) inline. They hold managed
// references only in memory the collector scans (static storage, or the
// runtime's uncollectable heap for records made at run time).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace System
{
struct Object;
struct Type;
} // namespace System

struct ScriptClass;
struct ScriptMethod;
struct ScriptImage;

// Element-type codes of the ECMA-335 metadata standard.
enum ScriptTypeCode : std::uint8_t
{
    kScriptTypeEnd = 0x00,
    kScriptTypeVoid = 0x01,
    kScriptTypeBoolean = 0x02,
    kScriptTypeChar = 0x03,
    kScriptTypeI1 = 0x04,
    kScriptTypeU1 = 0x05,
    kScriptTypeI2 = 0x06,
    kScriptTypeU2 = 0x07,
    kScriptTypeI4 = 0x08,
    kScriptTypeU4 = 0x09,
    kScriptTypeI8 = 0x0A,
    kScriptTypeU8 = 0x0B,
    kScriptTypeR4 = 0x0C,
    kScriptTypeR8 = 0x0D,
    kScriptTypeString = 0x0E,
    kScriptTypePtr = 0x0F,
    kScriptTypeValueType = 0x11,
    kScriptTypeClass = 0x12,
    kScriptTypeVar = 0x13,
    kScriptTypeArray = 0x14,
    kScriptTypeGenericInst = 0x15,
    kScriptTypeI = 0x18,
    kScriptTypeU = 0x19,
    kScriptTypeObject = 0x1C,
    kScriptTypeSzArray = 0x1D,
    kScriptTypeMVar = 0x1E,
};

// TypeAttributes.
enum : std::uint32_t
{
    kScriptTypeAttrPublic = 0x1,
    kScriptTypeAttrInterface = 0x20,
    kScriptTypeAttrAbstract = 0x80,
    kScriptTypeAttrSealed = 0x100,
    kScriptTypeAttrSerializable = 0x2000,
};

// FieldAttributes.
enum : std::uint16_t
{
    kScriptFieldAccessMask = 0x7,
    kScriptFieldPrivate = 0x1,
    kScriptFieldFamily = 0x4,
    kScriptFieldPublic = 0x6,
    kScriptFieldStatic = 0x10,
    kScriptFieldInitOnly = 0x20,
    kScriptFieldLiteral = 0x40,
    kScriptFieldNotSerialized = 0x80,
};

// MethodAttributes.
enum : std::uint16_t
{
    kScriptMethodPrivate = 0x1,
    kScriptMethodFamily = 0x4,
    kScriptMethodPublic = 0x6,
    kScriptMethodStatic = 0x10,
    kScriptMethodFinal = 0x20,
    kScriptMethodVirtual = 0x40,
    kScriptMethodNewSlot = 0x100,
    kScriptMethodAbstract = 0x400,
    kScriptMethodSpecialName = 0x800,
    kScriptMethodRTSpecialName = 0x1000,
};

// A virtual slot left to the linker: a new slot takes the next free one, an
// override the slot of the inherited method of the same name and signature.
inline constexpr std::int32_t kScriptSlotAuto = -2;

// Every managed object and array starts with this header.
inline constexpr std::size_t kScriptObjectHeaderSize = 16;
// One-dimensional arrays: header, bounds word, element count, elements.
inline constexpr std::size_t kScriptArrayHeaderSize = 32;

// A type as fields, parameters and results use it: the element-type code and
// the class (for a by-reference type, the class of the referenced value).
struct ScriptType
{
    ScriptClass* klass = nullptr;
    std::uint8_t code = kScriptTypeEnd;
    bool byRef = false;
};

// Reflection entry point of a method: arguments are slots holding the address
// of each value-type argument and the reference itself for reference types;
// a value-type result comes back boxed, void as null. Managed exceptions
// propagate (the caller catches).
typedef System::Object* (*ScriptInvoker)(const ScriptMethod* method, void* target,
                                         void** arguments);

// Builds one custom attribute object; null stands for "run the attribute
// class's parameterless constructor".
typedef System::Object* (*ScriptAttributeFactory)();

struct ScriptAttribute
{
    ScriptClass* klass;
    ScriptAttributeFactory create;
};

// The attributes of one class, field or method. The objects are built on the
// first query that needs them and kept in `objects` (a managed object[]).
struct ScriptAttributeList
{
    const ScriptAttribute* items = nullptr;
    std::int32_t count = 0;
    std::atomic<System::Object*> objects{nullptr};
};

struct ScriptField
{
    const char* name = nullptr;
    ScriptClass* parent = nullptr;
    const ScriptType* type = nullptr;
    // Byte offset in an instance, header included; -1 for static fields.
    std::int32_t offset = -1;
    std::uint16_t flags = 0;
    // Static fields live in static storage (scanned by the collector).
    void* staticAddress = nullptr;
    ScriptAttributeList attributes;
};

// A call signature's identity (return and parameter types, receiver
// excluded); two methods can stand in for each other exactly when they match.
typedef const void* ScriptSignature;

struct ScriptMethod
{
    const char* name = nullptr;
    ScriptClass* klass = nullptr;
    const ScriptType* returnType = nullptr;
    const ScriptType* const* parameters = nullptr;
    std::int32_t parameterCount = 0;
    std::uint16_t flags = 0;
    // Virtual slot in the declaring class's vtable (interfaces: in the
    // interface's own numbering); -1 when not virtual. Registered as
    // kScriptSlotAuto, it is assigned when the class links.
    std::int32_t slot = -1;
    // Where linking stores the assigned slot for the dispatching member
    // (a static of the declaring class); null when the slot was given.
    std::int32_t* slotStorage = nullptr;
    // R (*)(System::Object* self, A...): the direct entry of the method; self
    // is ignored by static methods.
    void* thunk = nullptr;
    ScriptInvoker invoker = nullptr;
    ScriptSignature signature = nullptr;
    bool isGeneric = false;
    bool isInflated = false;
    ScriptAttributeList attributes;
};

struct ScriptVTableEntry
{
    void* thunk;
    const ScriptMethod* method;
};

struct ScriptInterfaceOffset
{
    ScriptClass* interfaceClass;
    std::int32_t offset;
};

enum ScriptClassInitState : int
{
    kScriptClassNotInitialized = 0,
    kScriptClassInitializing = 1,
    kScriptClassInitialized = 2,
    kScriptClassInitFailed = 3,
};

struct ScriptClassRegistrationNode;

struct ScriptClass
{
    const char* name = nullptr;
    const char* namespaceName = "";
    ScriptImage* image = nullptr;
    ScriptClass* parent = nullptr;
    ScriptClass* declaringClass = nullptr;
    // Arrays: the element class. Enumerations: the underlying integer class.
    ScriptClass* elementClass = nullptr;
    ScriptType byvalType{};
    ScriptType byrefType{};
    std::uint32_t flags = 0;
    // Bytes of one instance, header included (value types: 16 + value size;
    // arrays: the 32-byte header; strings: up to the first unit).
    std::uint32_t instanceSize = 0;
    // Arrays: the bytes of one element.
    std::int32_t elementSize = 0;
    std::uint8_t rank = 0;
    bool isValueType = false;
    bool isEnum = false;
    bool isPrimitive = false;
    bool isGenericParameter = false;
    bool isGenericDefinition = false;
    // Instances (arrays: elements) may hold managed references, so they are
    // allocated in scanned memory.
    bool hasReferences = true;
    bool hasFinalizer = false;

    // Ancestry: supertypes[0] is the root class, supertypes[depth] this one.
    std::uint16_t depth = 0;
    ScriptClass** supertypes = nullptr;
    ScriptClass** interfaces = nullptr; // declared by this class
    std::int32_t interfaceCount = 0;
    // Every interface the class implements, with the vtable offset of its block.
    ScriptInterfaceOffset* interfaceOffsets = nullptr;
    std::int32_t interfaceOffsetCount = 0;
    ScriptVTableEntry* vtable = nullptr;
    std::int32_t vtableCount = 0;
    // Class-virtual slots; the interface blocks follow them.
    std::int32_t virtualSlotCount = 0;

    ScriptField* fields = nullptr; // declared by this class, in declaration order
    std::int32_t fieldCount = 0;
    ScriptMethod** methods = nullptr; // declared by this class, in declaration order
    std::int32_t methodCount = 0;
    ScriptAttributeList attributes{};
    ScriptClass** genericArguments = nullptr;
    std::int32_t genericArgumentCount = 0;

    void (*staticConstructor)() = nullptr;
    std::atomic<int> initState{kScriptClassNotInitialized};
    std::atomic<ScriptClass*> arrayClass{nullptr};
    std::atomic<System::Type*> typeObject{nullptr};

    const ScriptClassRegistrationNode* registration = nullptr;
    bool isLinked = false;
    // The C++ type as the compiler spells it, for reports about classes that
    // were never registered.
    const char* nativeTypeName = nullptr;
};

struct ScriptImage
{
    const char* name;
};

// Images --------------------------------------------------------------------

// The core library's image name.
constexpr const char* kCorlibImageName = "mscorlib.dll";
// The core library ("mscorlib.dll").
ScriptImage* ScriptGetCorlibImage();
// Null when no class registered that image.
ScriptImage* ScriptFindImage(const char* name);
// Every image in registration order, the core library first; null past the end.
ScriptImage* ScriptGetImage(int index);

// Classes --------------------------------------------------------------------

// The class that the image defines under namespace and name (nested classes:
// "Outer/Inner"); null when none.
ScriptClass* ScriptClassFromName(ScriptImage* image, const char* namespaceName, const char* name);
// The core library first, then every other image in order.
ScriptClass* ScriptFindClass(const char* namespaceName, const char* name);
// The generic instance of the same generic class as `sibling` (same image,
// namespace and name) whose arguments are exactly these; null when none was
// registered.
ScriptClass* ScriptFindGenericInstance(const ScriptClass* sibling, ScriptClass* const* arguments,
                                       std::int32_t count);
// True when klass is other, derives from it, or implements it (interface);
// true for every class when other is System.Object. Arrays are covariant.
bool ScriptClassIsSubclassOf(const ScriptClass* klass, const ScriptClass* other);
// The rank-1 array class of an element class, made on first request. Rank
// other than 1 is not supported: reported, null.
ScriptClass* ScriptArrayClassOf(ScriptClass* elementClass, int rank = 1);
// Bytes one value of the class takes in a field or array element; -1 when the
// class has no value size.
std::int32_t ScriptClassValueSize(const ScriptClass* klass);
// The class of a type; for array types the array class.
ScriptClass* ScriptClassFromType(const ScriptType* type);
// "Namespace.Name", "Outer+Inner", "Element[]", "List`1[System.Int32]" into a
// heap buffer released with ScriptRuntimeFree.
char* ScriptTypeGetName(const ScriptType* type);
// The own field of that name, then the bases'; null when none.
ScriptField* ScriptClassGetField(const ScriptClass* klass, const char* name);
// Runs the class's static constructor once, on first use; a constructor that
// raised raises TypeInitializationException on this and every later use.
void ScriptRunClassConstructorSlow(ScriptClass* klass);
inline void ScriptRunClassConstructor(ScriptClass* klass)
{
    if (klass->initState.load(std::memory_order_acquire) != kScriptClassInitialized) [[unlikely]]
        ScriptRunClassConstructorSlow(klass);
}

// Methods --------------------------------------------------------------------

enum ScriptMethodSearchFlags : int
{
    kScriptMethodSearchInstanceOnly = 1,
    kScriptMethodSearchStaticOnly = 2,
    kScriptMethodSearchParameterless = 4,
    kScriptMethodSearchThisClassOnly = 8,
};

// Walks the class's own methods in declaration order, then (unless flag 8)
// the bases': the first of that name and parameter count (-1: any) that
// passes the flags. Null when none.
ScriptMethod* ScriptClassFindMethod(const ScriptClass* klass, const char* name, int parameterCount,
                                    int flags);
// The implementation the object's class gives a virtual method (interface
// methods through its interface blocks); any other method is returned as is.
const ScriptMethod* ScriptResolveVirtualMethod(const System::Object* object,
                                               const ScriptMethod* method);
// The same for instances of the class, without one at hand.
const ScriptMethod* ScriptClassResolveVirtualMethod(const ScriptClass* klass,
                                                    const ScriptMethod* method);
// The method whose direct entry is this thunk; null when not registered.
const ScriptMethod* ScriptFindMethodByThunk(const void* thunk);

// Script frames --------------------------------------------------------------
//
// The runtime keeps, per thread, the managed methods it entered: virtual and
// interface calls, reflection invokes, the engine's messages. A raised
// exception records them for its stack trace, innermost first. Direct C++
// calls of non-virtual methods enter no frame (the raising function itself
// is recorded by the raise).
struct ScriptFrameStack
{
    // Deeper nesting is counted but not recorded.
    static constexpr int kMaxFrames = 64;
    const ScriptMethod* frames[kMaxFrames];
    int depth;
};
extern constinit thread_local ScriptFrameStack t_ScriptFrames;

class ScriptFrameScope
{
public:
    explicit ScriptFrameScope(const ScriptMethod* method)
    {
        ScriptFrameStack& stack = t_ScriptFrames;
        if (stack.depth < ScriptFrameStack::kMaxFrames)
            stack.frames[stack.depth] = method;
        ++stack.depth;
    }
    ~ScriptFrameScope() { --t_ScriptFrames.depth; }
    ScriptFrameScope(const ScriptFrameScope&) = delete;
    ScriptFrameScope& operator=(const ScriptFrameScope&) = delete;
};

// Attributes -----------------------------------------------------------------

// True when one attribute is exactly of that class (not of a derived one).
// The attribute objects are built on the first query.
bool ScriptAttributesContain(ScriptAttributeList& attributes, const ScriptClass* attributeClass);
// The attribute objects (System.Object[]), built on first request.
System::Object* ScriptAttributesGetObjects(ScriptAttributeList& attributes);
