/*
 * Answers the engine's questions about managed classes, types, fields and methods from the script
 * runtime's metadata, and runs managed methods. Much of it reads a metadata member or forwards to
 * one runtime function, and handles are generally dereferenced without a null test. More logic
 * sits in three places: finding a generic list's storage, reading strings out of attribute
 * objects, and calling methods. The two call functions validate their input, decide what the
 * method sees as its self pointer and share one helper that turns a thrown managed exception into
 * an output value. Type codes and flags pass through unconverted, which the table at the top makes
 * valid at compile time.
 */
#include "Runtime/Mono/ScriptingClassAPI.h"

#include "Platform/ScriptRuntime/BaseLibrary/Type.h"
#include "Platform/ScriptRuntime/Objects/ScriptArray.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Platform/ScriptRuntime/ScriptRuntime.h"
#include "Runtime/Base/Diagnostics/Check.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"

#include <cstring>

namespace
{
// The layer's names of the element-type codes and attribute bits are the
// runtime's values.
struct ScriptingCodePair
{
    std::uint32_t layer;
    std::uint32_t runtime;
};
// A code is checked only if it is listed, so a constant added to the layer needs its pair here
// too.
constexpr ScriptingCodePair kScriptingCodePairs[] = {
    {kScriptingTypeBoolean, kScriptTypeBoolean},
    {kScriptingTypeChar, kScriptTypeChar},
    {kScriptingTypeI1, kScriptTypeI1},
    {kScriptingTypeU1, kScriptTypeU1},
    {kScriptingTypeI2, kScriptTypeI2},
    {kScriptingTypeU2, kScriptTypeU2},
    {kScriptingTypeI4, kScriptTypeI4},
    {kScriptingTypeU4, kScriptTypeU4},
    {kScriptingTypeI8, kScriptTypeI8},
    {kScriptingTypeU8, kScriptTypeU8},
    {kScriptingTypeR4, kScriptTypeR4},
    {kScriptingTypeR8, kScriptTypeR8},
    {kScriptingTypeString, kScriptTypeString},
    {kScriptingTypeValueType, kScriptTypeValueType},
    {kScriptingTypeClass, kScriptTypeClass},
    {kScriptingTypeVar, kScriptTypeVar},
    {kScriptingTypeGenericInst, kScriptTypeGenericInst},
    {kScriptingTypeSzArray, kScriptTypeSzArray},
    {kScriptingTypeMVar, kScriptTypeMVar},
    {kScriptingFieldAttrStatic, kScriptFieldStatic},
    {kScriptingFieldAttrInitOnly, kScriptFieldInitOnly},
    {kScriptingFieldAttrNotSerialized, kScriptFieldNotSerialized},
    {kScriptingTypeAttrInterface, kScriptTypeAttrInterface},
    {kScriptingTypeAttrAbstract, kScriptTypeAttrAbstract},
    {kScriptingTypeAttrSerializable, kScriptTypeAttrSerializable},
};
// Being constexpr, the loop runs in the compiler and yields false at the first pair that differs.
constexpr bool ScriptingCodesMatchRuntime()
{
    for (const ScriptingCodePair& pair : kScriptingCodePairs)
    {
        if (pair.layer != pair.runtime)
            return false;
    }
    return true;
}
// Functions such as ScriptingTypeGetTypeEnum and ScriptingFieldGetFlags return runtime values as
// they are, and callers compare them with the layer's names. A mismatch would make those
// comparisons wrong, so it stops the build instead.
static_assert(ScriptingCodesMatchRuntime());
} // namespace

// Classes and types -----------------------------------------------------------------

ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* namespaceName,
                                         const char* name)
{
    return ScriptClassFromName(image, namespaceName, name);
}

ScriptingClassPtr FindScriptingClass(const char* assemblyName, const char* namespaceName,
                                     const char* name)
{
    if (const MonoManager* manager = GetMonoManagerPtr())
        return manager->FindClass(assemblyName, namespaceName, name);
    // Before the scripting manager is loaded: every image built into the
    // program, the core library first.
    return ScriptFindClass(namespaceName, name);
}

ScriptingImagePtr ScriptingFindImage(const char* name)
{
    return ScriptFindImage(name);
}

const char* ScriptingClassGetName(ScriptingClassPtr klass)
{
    return klass->name;
}

const char* ScriptingClassGetNamespace(ScriptingClassPtr klass)
{
    // Null becomes an empty string, so callers can compare or print the result without a test of
    // their own.
    return klass->namespaceName != nullptr ? klass->namespaceName : "";
}

ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass)
{
    return klass->parent;
}

ScriptingClassPtr ScriptingClassGetDeclaringClass(ScriptingClassPtr klass)
{
    return klass->declaringClass;
}

ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass)
{
    return klass->image;
}

const char* ScriptingClassGetImageName(ScriptingClassPtr klass)
{
    // Only a missing image is replaced by an empty string; the name of an existing image is
    // returned as stored.
    return klass->image != nullptr ? klass->image->name : "";
}

ScriptingImagePtr ScriptingGetCorlibImage()
{
    return ScriptGetCorlibImage();
}

bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other)
{
    return ScriptClassIsSubclassOf(klass, other);
}

bool ScriptingClassIsValueType(ScriptingClassPtr klass)
{
    return klass->isValueType;
}

bool ScriptingClassIsEnum(ScriptingClassPtr klass)
{
    return klass->isEnum;
}

bool ScriptingClassIsAbstract(ScriptingClassPtr klass)
{
    // Interfaces carry the abstract bit in .NET metadata as well, so a caller that means abstract
    // classes alone must also ask ScriptingClassIsInterface.
    return (klass->flags & kScriptTypeAttrAbstract) != 0;
}

bool ScriptingClassIsInterface(ScriptingClassPtr klass)
{
    return (klass->flags & kScriptTypeAttrInterface) != 0 || klass->isGenericParameter;
}

bool ScriptingClassIsGeneric(ScriptingClassPtr klass)
{
    // The first test covers an open definition such as List<T>, the second an instance such as
    // List<int>, which has one argument. A plain class has zero arguments and fails both.
    return klass->isGenericDefinition || klass->genericArgumentCount > 0;
}

std::uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass)
{
    return klass->flags;
}

std::int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass)
{
    return static_cast<std::int32_t>(klass->instanceSize);
}

ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass)
{
    // The result points into the class itself, so it lives as long as the class and must not be
    // freed. It is the by-value form of the type.
    return &klass->byvalType;
}

ScriptingObjectPtr ScriptingClassToSystemType(ScriptingClassPtr klass)
{
    return ScriptClassGetSystemType(klass);
}

ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type)
{
    return ScriptClassFromType(type);
}

ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr typeObject)
{
    return ScriptClassFromSystemType(ScriptAs<System::Type>(typeObject));
}

ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type)
{
    ScriptClass* klass = type->klass;
    // A nonzero rank marks an array. Just one level is removed: int[] gives int, but int[][] gives
    // int[]. Any other class is returned unchanged.
    return klass->rank != 0 ? klass->elementClass : klass;
}

int ScriptingTypeGetTypeEnum(ScriptingTypePtr type)
{
    return type->code;
}

char* ScriptingTypeGetName(ScriptingTypePtr type)
{
    return ScriptTypeGetName(type);
}

void ScriptingFree(void* buffer)
{
    // Text from ScriptingTypeGetName belongs to the runtime's allocator, so it has to come back
    // through here and not through free or delete.
    ScriptRuntimeFree(buffer);
}

ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass)
{
    // For an enumeration, elementClass holds the underlying integer class, so an enum based on
    // byte gives the type of byte. Arrays use the same member for their elements, hence the isEnum
    // test first.
    if (!klass->isEnum || klass->elementClass == nullptr)
        return nullptr;
    return &klass->elementClass->byvalType;
}

bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass)
{
    return ScriptAttributesContain(klass->attributes, attributeClass);
}

void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields)
{
    // Fields lie side by side in one array of the class, and the pointers handed out point into
    // it. ListFieldAfterItems relies on that layout when it steps from one field to the next.
    // Existing entries of the output are kept.
    for (std::int32_t i = 0; i < klass->fieldCount; ++i)
        fields.push_back(&klass->fields[i]);
}

ScriptingFieldPtr ScriptingClassGetField(ScriptingClassPtr klass, const char* name)
{
    return ScriptClassGetField(klass, name);
}

void ScriptingClassGetMethods(ScriptingClassPtr klass,
                              dynamic_array<ScriptingMethodHandle>& methods)
{
    // Unlike the fields, methods are stored as an array of pointers, so the entry itself is
    // wrapped and not its address.
    for (std::int32_t i = 0; i < klass->methodCount; ++i)
        methods.push_back(ScriptingMethodToHandle(klass->methods[i]));
}

ScriptingMethodHandle ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name,
                                               int parameterCount)
{
    return ScriptingClassFindMethodWithFlags(klass, name, parameterCount, 0);
}

ScriptingMethodHandle ScriptingClassFindMethodWithFlags(ScriptingClassPtr klass, const char* name,
                                                        int parameterCount, int flags)
{
    return {ScriptClassFindMethod(klass, name, parameterCount, flags), nullptr};
}

ScriptingMethodHandle FindScriptMethodByName(ScriptingClassPtr klass, const char* name, int parameterCount,
                                             ScriptingClassPtr stopClass)
{
    // Each class is searched on its own so that the walk can end before the stop class. With C
    // derived from B derived from A and stop class A, C and B are searched. If klass is the stop
    // class nothing is searched, and a stop class that is not among the bases never ends the walk
    // early.
    for (ScriptingClassPtr c = klass; c != nullptr && c != stopClass; c = ScriptingClassGetParent(c))
    {
        const ScriptingMethodHandle method =
            ScriptingClassFindMethodWithFlags(c, name, parameterCount, kScriptingMethodThisClassOnly);
        if (!method.IsNull())
            return method;
    }
    return {};
}

ScriptingMethodHandle ScriptingClassGetVirtualMethod(ScriptingClassPtr klass,
                                                     ScriptingMethodPtr method)
{
    return {ScriptClassResolveVirtualMethod(klass, method), nullptr};
}

// Tests this class alone and does not walk the bases, so a script class that derives from a
// generic list under its own name is not accepted.
bool ScriptingClassIsGenericList(ScriptingClassPtr klass)
{
    // By the image's name, which is unique among images: asked on every
    // component query into a list, where taking the metadata lock to fetch
    // the core image cost more than the query.
    return std::strcmp(klass->name, "List`1") == 0 && klass->image != nullptr &&
           klass->image->name != nullptr && std::strcmp(klass->image->name, kCorlibImageName) == 0;
}

ScriptingFieldPtr ScriptingListItemsField(ScriptingClassPtr klass)
{
    if (!ScriptingClassIsGenericList(klass))
        return nullptr;
    // The field is picked by position and its name is not checked. This depends on the core
    // library declaring the item array second; reordering the fields of its list would return the
    // wrong one.
    return klass->fieldCount >= 2 ? &klass->fields[1] : nullptr;
}

namespace
{
// Finds a list field by its distance from the item array, which costs one name comparison instead
// of a search through the class.
ScriptingFieldPtr ListFieldAfterItems(ScriptingClassPtr listClass, ScriptingFieldPtr itemsField,
                                      std::ptrdiff_t distance, const char* name)
{
    // Subtracting the start of the field array gives the index of the items field. With items at
    // index 1 and distance 2, index 3 must be below fieldCount. The bounds test has to come before
    // the name is read, or the read could pass the end of the array.
    if (itemsField != nullptr && itemsField - listClass->fields + distance < listClass->fieldCount &&
        std::strcmp(itemsField[distance].name, name) == 0)
        return itemsField + distance;
    // Also reached when there is no items field; the caller rejects that case whatever this search
    // finds.
    return ScriptingClassGetField(listClass, name);
}
} // namespace

bool ScriptingListGetFields(ScriptingObjectPtr list, ScriptingListFields& fields)
{
    if (list == nullptr)
        return false;
    ScriptingClassPtr listClass = ScriptingObjectGetClass(list);
    ScriptingFieldPtr itemsField = ScriptingListItemsField(listClass);
    // Declared right after the item array; looked up by name only if not.
    ScriptingFieldPtr sizeField = ListFieldAfterItems(listClass, itemsField, 1, "_size");
    ScriptingFieldPtr versionField = ListFieldAfterItems(listClass, itemsField, 2, "_version");
    // Everything is looked up before the first write, so a failure leaves the caller's struct as
    // it was.
    if (itemsField == nullptr || sizeField == nullptr || versionField == nullptr)
        return false;
    auto* base = reinterpret_cast<char*>(list);
    // Offsets count from the start of the object, header included, so they are added to the list
    // pointer directly. The resulting addresses lie inside the list object and are usable only
    // while it is alive.
    fields.items = reinterpret_cast<ScriptingArrayPtr*>(base + ScriptingFieldGetOffset(itemsField));
    fields.size = reinterpret_cast<std::int32_t*>(base + ScriptingFieldGetOffset(sizeField));
    fields.version = reinterpret_cast<std::int32_t*>(base + ScriptingFieldGetOffset(versionField));
    // The items field has an array type, so for a list of int its type int[] is reduced to int.
    fields.elementClass = ScriptingTypeGetClassOrElementClass(ScriptingFieldGetType(itemsField));
    return true;
}

// Fields ---------------------------------------------------------------------------

const char* ScriptingFieldGetName(ScriptingFieldPtr field)
{
    return field->name;
}

std::uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field)
{
    return field->flags;
}

bool ScriptingFieldFlagsArePublic(std::uint32_t flags)
{
    // The access level is a number and not a set of independent bits, so it is masked and compared
    // as a whole. Flags 0x16 mask to 6 and are public; 5 shares a bit with 6 but is not.
    return (flags & 0xF) == kScriptFieldPublic;
}

ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field)
{
    return field->parent;
}

std::int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field)
{
    return field->offset;
}

ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field)
{
    return field->type;
}

bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    return ScriptAttributesContain(field->attributes, attributeClass);
}

void ScriptingFieldGetStringAttributeValues(ScriptingFieldPtr field, ScriptingClassPtr attributeClass,
                                            std::vector<std::string>& values)
{
    ScriptArray<System::Object*>* objects = nullptr;
    try
    {
        // Building the attribute objects can run managed constructors, which may throw. Nothing
        // has been added to values at this point, so the early return leaves it unchanged.
        objects = static_cast<ScriptArray<System::Object*>*>(
            ScriptAttributesGetObjects(field->attributes));
    }
    catch (const ZolvacExceptionWrapper&)
    {
        // An attribute whose construction raised contributes nothing.
        return;
    }
    // A null array means no attributes and is tested on each pass before Length is called.
    for (std::int32_t i = 0; objects != nullptr && i < objects->Length(); ++i)
    {
        System::Object* attribute = objects->AtUnchecked(i);
        if (!ScriptIsInstanceOf(attribute, attributeClass))
            continue;
        // Serves as both the result and the stop signal: all loops below end once it is set.
        const ScriptField* text = nullptr;
        // The search starts at the attribute's actual class and moves to its bases only when that
        // class declares no instance string. An attribute with an int field followed by two
        // strings yields the first string.
        for (const ScriptClass* c = attribute->m_Class; c != nullptr && text == nullptr; c = c->parent)
        {
            for (std::int32_t f = 0; f < c->fieldCount && text == nullptr; ++f)
            {
                const ScriptField& candidate = c->fields[f];
                // Static fields are skipped because their value is not stored in the object, so
                // their offset could not be applied to it below.
                if ((candidate.flags & kScriptFieldStatic) == 0 &&
                    candidate.type->code == kScriptTypeString)
                    text = &candidate;
            }
        }
        if (text == nullptr)
            continue;
        System::String* value = *reinterpret_cast<System::String**>(
            reinterpret_cast<char*>(attribute) + text->offset);
        // Only null is dropped; an empty string is still added.
        if (value != nullptr)
            values.push_back(ScriptStringToUTF8(value));
    }
}

// Methods and calls -----------------------------------------------------------------

const char* ScriptingMethodGetName(ScriptingMethodPtr method)
{
    return method->name;
}

ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method)
{
    return method->klass;
}

int ScriptingMethodGetParamCount(ScriptingMethodPtr method)
{
    return method->parameterCount;
}

ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index)
{
    // Negative indexes are refused too, since the parameter array is indexed without any further
    // check.
    if (index < 0 || index >= method->parameterCount)
        return nullptr;
    return method->parameters[index];
}

ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method)
{
    return method->returnType;
}

bool ScriptingMethodIsInstance(ScriptingMethodPtr method)
{
    return (method->flags & kScriptMethodStatic) == 0;
}

bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass)
{
    return ScriptAttributesContain(const_cast<ScriptMethod*>(method)->attributes, attributeClass);
}

ScriptingMethodHandle ScriptingMethodToHandle(ScriptingMethodPtr method)
{
    return {method, nullptr};
}

namespace
{
// The call itself: self is what the method's invoker expects (the object,
// or the value's data for value-type methods).
ScriptingObjectPtr InvokeScriptMethodOnSelf(const ScriptMethod* callee, void* self,
                                            void** arguments, ScriptingExceptionPtr* exception)
{
    // A null argument array is accepted only for methods without parameters. A rejected call
    // returns null while *exception stays null, so a null result alone does not tell a caller
    // whether the method ran.
    ORVIX_CHECK(callee->parameterCount == 0 || arguments != nullptr, nullptr,
                "ScriptingMethodInvoke: %s.%s takes %d arguments, none given", callee->klass->name,
                callee->name, callee->parameterCount);
    // Managed exceptions travel through native code as C++ exceptions of the wrapper type. They
    // are stopped here and handed over as objects; a C++ exception of another type is not caught
    // and passes on to the caller.
    try
    {
        return callee->invoker(callee, self, arguments);
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        *exception = wrapper.GetException();
        return nullptr;
    }
}
} // namespace

ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodHandle method, ScriptingObjectPtr target,
                                         void** arguments, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    // The output was cleared first, so a value left from an earlier call cannot be mistaken for a
    // new exception. It is written unconditionally, so the caller must pass a valid address.
    const ScriptMethod* callee = method.method;
    // This has to precede the other tests, which read the method's flags and class.
    ORVIX_CHECK(callee != nullptr, nullptr, "ScriptingMethodInvoke: null method");
    const bool isInstance = (callee->flags & kScriptMethodStatic) == 0;
    ORVIX_CHECK(!isInstance || target != nullptr, nullptr,
                "ScriptingMethodInvoke: instance method %s.%s called without a target",
                callee->klass->name, callee->name);
    // Value-type methods work on the value inside the box.
    void* self = target;
    // A box is an object header followed by the value, and the method expects the value's address.
    // If the header were 16 bytes, a box at 0x1000 would give 0x1010. Static methods are left out
    // because their target may be null, and adding the header size would turn it into a bogus
    // address.
    if (isInstance && callee->klass->isValueType)
        self = reinterpret_cast<char*>(target) + kScriptObjectHeaderSize;
    return InvokeScriptMethodOnSelf(callee, self, arguments, exception);
}

ScriptingObjectPtr ScriptingMethodInvokeOnValue(ScriptingMethodHandle method, void* valueData,
                                                void** arguments, ScriptingExceptionPtr* exception)
{
    *exception = nullptr;
    const ScriptMethod* callee = method.method;
    ORVIX_CHECK(callee != nullptr, nullptr, "ScriptingMethodInvokeOnValue: null method");
    // valueData must point at the first byte of the value, since no header is skipped here.
    // Passing a box would make the method read the header as its fields; boxes go through
    // ScriptingMethodInvoke.
    ORVIX_PRECONDITION((callee->flags & kScriptMethodStatic) == 0 && callee->klass->isValueType &&
                           valueData != nullptr,
                       nullptr,
                       "ScriptingMethodInvokeOnValue: %s.%s is no instance method of a value type "
                       "called on a value",
                       callee->klass->name, callee->name);
    // The pointer is passed on without a copy, which is why changes made by the method show up in
    // the caller's storage.
    return InvokeScriptMethodOnSelf(callee, valueData, arguments, exception);
}
