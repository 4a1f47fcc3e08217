// Managed classes, types, fields and methods as the engine reaches them, and
// the one call into managed code (ScriptingMethodInvoke). Handles must be
// valid and non-null unless a function says otherwise. Any attached thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>
#include <string>
#include <vector>

// Classes and types ----------------------------------------------------------------

// Null when the image defines no such class.
ScriptingClassPtr ScriptingClassFromName(ScriptingImagePtr image, const char* namespaceName,
                                         const char* name);
// The scripting manager's lookup (MonoManager::FindClass): the core library,
// then each image its data lists. Before a MonoManager exists, every image
// built into the program, the core library first. The assembly name is not
// used; null when no image has the class.
ScriptingClassPtr FindScriptingClass(const char* assemblyName, const char* namespaceName,
                                     const char* name);
const char* ScriptingClassGetName(ScriptingClassPtr klass);
// "" when the class has no namespace.
const char* ScriptingClassGetNamespace(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetParent(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassGetDeclaringClass(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingClassGetImage(ScriptingClassPtr klass);
const char* ScriptingClassGetImageName(ScriptingClassPtr klass);
ScriptingImagePtr ScriptingGetCorlibImage();
// The image of that name among those built into the program, or null; the
// name is never opened as a file.
ScriptingImagePtr ScriptingFindImage(const char* name);
// True when equal, derived or implementing; always true against System.Object.
bool ScriptingClassIsSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr other);
bool ScriptingClassIsValueType(ScriptingClassPtr klass);
bool ScriptingClassIsEnum(ScriptingClassPtr klass);
bool ScriptingClassIsAbstract(ScriptingClassPtr klass);
// Interfaces, and classes that stand for a generic parameter.
bool ScriptingClassIsInterface(ScriptingClassPtr klass);
// A generic definition, or a class made from one for its generic arguments
// (every generic class of the script layer is such an instance).
bool ScriptingClassIsGeneric(ScriptingClassPtr klass);
std::uint32_t ScriptingClassGetFlags(ScriptingClassPtr klass);
// Header included.
std::int32_t ScriptingClassGetInstanceSize(ScriptingClassPtr klass);
ScriptingTypePtr ScriptingClassGetType(ScriptingClassPtr klass);
// The class's System.Type object (one per class); null for null.
ScriptingObjectPtr ScriptingClassToSystemType(ScriptingClassPtr klass);
ScriptingClassPtr ScriptingClassFromType(ScriptingTypePtr type);
// Null for null and for an object that is no System.Type.
ScriptingClassPtr ScriptingClassFromSystemType(ScriptingObjectPtr typeObject);
ScriptingClassPtr ScriptingTypeGetClassOrElementClass(ScriptingTypePtr type);
int ScriptingTypeGetTypeEnum(ScriptingTypePtr type);
// Heap text; release it with ScriptingFree.
char* ScriptingTypeGetName(ScriptingTypePtr type);
void ScriptingFree(void* buffer);
// Null for a class that is no enumeration.
ScriptingTypePtr ScriptingClassGetEnumBaseType(ScriptingClassPtr klass);
// Exactly that attribute class (a derived one does not count).
bool ScriptingClassHasAttribute(ScriptingClassPtr klass, ScriptingClassPtr attributeClass);
// Appends the class's own fields in declaration order.
void ScriptingClassGetFields(ScriptingClassPtr klass, dynamic_array<ScriptingFieldPtr>& fields);
// The class's field, then its bases'; null when none.
ScriptingFieldPtr ScriptingClassGetField(ScriptingClassPtr klass, const char* name);
// Appends the class's own methods in declaration order.
void ScriptingClassGetMethods(ScriptingClassPtr klass,
                              dynamic_array<ScriptingMethodHandle>& methods);
ScriptingMethodHandle ScriptingClassFindMethod(ScriptingClassPtr klass, const char* name,
                                               int parameterCount);
// parameterCount -1 matches any; flags are ScriptingMethodSearchFlags. The
// null handle when nothing matches.
ScriptingMethodHandle ScriptingClassFindMethodWithFlags(ScriptingClassPtr klass, const char* name,
                                                        int parameterCount, int flags);
// The first method of that name (parameterCount -1: any) in the class, then
// in each base up to, not including, the stop class (null: to the root).
ScriptingMethodHandle FindScriptMethodByName(ScriptingClassPtr klass, const char* name, int parameterCount,
                                             ScriptingClassPtr stopClass);
// The implementation that instances of the class give a virtual or interface
// method, found without an instance; any other method as it is. The handle
// of the method itself when the class does not implement it.
ScriptingMethodHandle ScriptingClassGetVirtualMethod(ScriptingClassPtr klass,
                                                     ScriptingMethodPtr method);
// Named "List`1" and defined by the core library.
bool ScriptingClassIsGenericList(ScriptingClassPtr klass);
// A generic list's second declared field (its element array); null for any
// other class.
ScriptingFieldPtr ScriptingListItemsField(ScriptingClassPtr klass);
// Where a generic list object keeps its item array, size and version, for
// native code that fills a script list in place, and the class of its
// elements. False (fields untouched) for null and for any other object.
struct ScriptingListFields
{
    ScriptingArrayPtr* items = nullptr;
    std::int32_t* size = nullptr;
    std::int32_t* version = nullptr;
    ScriptingClassPtr elementClass = nullptr;
};
bool ScriptingListGetFields(ScriptingObjectPtr list, ScriptingListFields& fields);

// Fields ----------------------------------------------------------------------------

const char* ScriptingFieldGetName(ScriptingFieldPtr field);
std::uint32_t ScriptingFieldGetFlags(ScriptingFieldPtr field);
// The low four bits equal 6.
bool ScriptingFieldFlagsArePublic(std::uint32_t flags);
ScriptingClassPtr ScriptingFieldGetParent(ScriptingFieldPtr field);
// Header included.
std::int32_t ScriptingFieldGetOffset(ScriptingFieldPtr field);
ScriptingTypePtr ScriptingFieldGetType(ScriptingFieldPtr field);
bool ScriptingFieldHasAttribute(ScriptingFieldPtr field, ScriptingClassPtr attributeClass);
// The first string field of each attribute of that class on the field (a
// former name, a menu path), in declaration order, as UTF-8; null strings
// are left out.
void ScriptingFieldGetStringAttributeValues(ScriptingFieldPtr field, ScriptingClassPtr attributeClass,
                                            std::vector<std::string>& values);

// Methods and calls -------------------------------------------------------------------

const char* ScriptingMethodGetName(ScriptingMethodPtr method);
ScriptingClassPtr ScriptingMethodGetClass(ScriptingMethodPtr method);
int ScriptingMethodGetParamCount(ScriptingMethodPtr method);
// Null when the index is not below the parameter count.
ScriptingTypePtr ScriptingMethodGetParamType(ScriptingMethodPtr method, int index);
ScriptingTypePtr ScriptingMethodGetReturnType(ScriptingMethodPtr method);
bool ScriptingMethodIsInstance(ScriptingMethodPtr method);
bool ScriptingMethodHasAttribute(ScriptingMethodPtr method, ScriptingClassPtr attributeClass);
ScriptingMethodHandle ScriptingMethodToHandle(ScriptingMethodPtr method);
// Calls the method on the target (null for static methods) with argument
// slots holding the address of each value-type value and the reference
// itself for objects, strings and arrays. Returns the result as an object
// (value types boxed, void null). A managed exception is caught: it lands in
// *exception and the result is null. A null method or a missing target of an
// instance method is reported and returns null.
ScriptingObjectPtr ScriptingMethodInvoke(ScriptingMethodHandle method, ScriptingObjectPtr target,
                                         void** arguments, ScriptingExceptionPtr* exception);
// ScriptingMethodInvoke for an instance method of a value type called on the
// value's data where it lies (a struct stored inline in an object or an
// array), not on a box: the method sees and changes that data.
ScriptingObjectPtr ScriptingMethodInvokeOnValue(ScriptingMethodHandle method, void* valueData,
                                                void** arguments, ScriptingExceptionPtr* exception);
