// The engine's class table: every class this engine knows by ID (name, base,
// abstract flag), whether or not its code is linked in. The core names no
// module: a module that implements a class declares a static
// EngineClassRegistration with the class's register, post-init,
// graphics-init and clean-up functions. RegisterEngineClasses records, for
// each class of the table but Object, the module's functions when a module
// registered the class, else a register function made from the table row,
// which enters the class with size 0 and no factory: such a class takes part
// in every derivation query but cannot be created until its module lands.
//
// Engine libraries are linked whole, so the static registrations of every
// linked module are collected before main. Main thread.
#pragma once

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"

#include <cstddef>

struct EngineClassRow
{
    int classID;
    const char* name;
    // -1 for Object.
    int baseClassID;
    bool isAbstract;
};

// The rows in ascending class ID; Object first.
const EngineClassRow* GetEngineClassRows();
std::size_t GetEngineClassRowCount();
// The row of a class ID, or null.
const EngineClassRow* FindEngineClassRow(int classID);
// The register function made from the table row, or null when the ID has no
// row (Object's row gives Object's own register function).
ClassRegisterFunction GetEngineClassRowRegisterFunction(int classID);

// A module's claim of an engine class, made by a static object of the module.
class EngineClassRegistration
{
public:
    EngineClassRegistration(int classID, ClassRegisterFunction registerFunction,
                            ClassCallbackFunction postInit, ClassCallbackFunction graphicsInit,
                            ClassCallbackFunction cleanup);
    EngineClassRegistration(const EngineClassRegistration&) = delete;
    EngineClassRegistration& operator=(const EngineClassRegistration&) = delete;
};

// Calls RegisterEngineClass for the 90 classes of the table other than
// Object, as described above. A module registration of an ID outside the
// table is reported and ignored; two modules claiming one class produce the
// registry's "already registered" report and the later one is kept.
void RegisterEngineClasses();
// After InitializeAllClasses: reports every registered class whose name,
// base or abstract flag disagrees with its table row; the count of such
// classes (0 when the modules and the table agree).
int VerifyEngineClassRows();
