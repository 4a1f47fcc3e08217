// The class registry: one ClassInfo per engine class (ID, name, base, size,
// factory, abstract flag), the per-class start-up and clean-up callbacks run
// in class-ID order, creation by class ID (Object::CreateByClassID) and the
// derived-class bit matrix that answers IsDerivedFromClassID in constant time.
//
// Registration, initialisation and clean-up run on the main thread during
// start-up and shut-down; after InitializeAllClasses the registry is only
// read, from any thread, without a lock.
#pragma once

#include "Runtime/Base/Memory/MemoryLabel.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Base/Containers/dynamic_array.h"

#include <cstddef>
#include <string_view>

enum : int
{
    // Class IDs run from 0 to 320.
    kClassIDCount = 321,
};

typedef Object* (*ObjectFactoryFunction)(MemoryLabel label, ObjectCreationMode mode);
typedef void (*ClassRegisterFunction)();
typedef void (*ClassCallbackFunction)();

// Kept for the life of the registry; pointers to it stay valid.
struct ClassInfo
{
    // Null only for Object (and for a class whose base was not registered).
    const ClassInfo* base;
    // Null, or yielding null, for classes that cannot be created.
    ObjectFactoryFunction factory;
    int classID;
    // Static text.
    const char* name;
    std::size_t size;
    bool isAbstract;
    // Set by concrete classes that nothing derives from.
    bool isSealed;
};

// Records a class's register function and its optional post-init,
// graphics-init and clean-up functions. A record that already holds any of
// them reports "ClassID: %d is already registered. ClassID's have to be
// unique" and is overwritten.
void RegisterEngineClass(int classID, ClassRegisterFunction registerFunction,
                         ClassCallbackFunction postInit, ClassCallbackFunction graphicsInit,
                         ClassCallbackFunction cleanup);
// Enters a class; a second registration of an ID is ignored silently. The
// base is looked up now (null when it is not registered yet): register
// functions make sure of their base first (EnsureClassRegistered).
void RegisterClassInfo(int classID, int baseClassID, const char* name, std::size_t size,
                       ObjectFactoryFunction factory, bool isAbstract, bool isSealed = false);
// Runs the class's register function when it is not registered yet: the one
// recorded by RegisterEngineClass, else Object's or the engine class table's.
// Negative IDs (Object's base) are ignored.
void EnsureClassRegistered(int classID);

// Runs every recorded register function in class-ID order, then builds the
// 321 x 321 derived-class matrix.
void InitializeAllClasses();
void PostInitializeAllClasses();
void InitializeAllClassesGraphics();
// Runs every clean-up function in class-ID order, then frees the callback
// table (a later RegisterEngineClass starts a new one).
void CleanupAllClasses();

const ClassInfo* FindClassInfo(int classID);
// "" for an ID that is not registered.
const char* ClassIDToString(int classID);
// The name of the object's cached class ID, or "".
const char* ClassNameOfObject(const Object* object);
// -1 for a name no class has. Names compare byte-wise.
int ClassNameToID(std::string_view name);
// The base class's ID, 0 for Object and for unregistered IDs.
int BaseClassIDOf(int classID);
// 321 once InitializeAllClasses has run, 0 before.
int GetClassIDCount();

// The matrix bit (base + 321 * derived): derived is base or derives from it.
// False before InitializeAllClasses and for IDs outside 0..320.
bool IsDerivedFromClassID(int derivedClassID, int baseClassID);
// Appends, in ascending class ID, every registered class that is baseClassID
// or derives from it; onlyNonAbstract skips abstract classes.
void ListDerivedClasses(int baseClassID, dynamic_array<int>& output, bool onlyNonAbstract);
