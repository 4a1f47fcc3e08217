/*
 * Makes BenchObject known to the engine and fills it with predictable values. Start-up registers
 * the class, whose factory then creates the objects, and the transfer template carries their
 * fields.
 */
#include "bench/Support/BenchObject.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"

#include "tests/Support/EngineStartup.h"

#include <cstdio>

// One template serves the different transfer kinds, so they visit the fields in the same order.
template <class TransferFunction> void BenchObject::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Position, "m_Position");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(BenchObject, NamedObject)

namespace
{
Object* CreateBenchObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<BenchObject>(label, mode);
}

void RegisterBenchObject()
{
    // The base must be registered before a class that names it as parent.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(BenchObject::kClassID, NamedObject::kClassID, "BenchObject",
                      sizeof(BenchObject), CreateBenchObject, false);
}
} // namespace

void StartEngineWithBenchObject()
{
    StartEngineBaseForTests();
    // Entered before RegisterEngineClasses, so it is registered along with the engine's own
    // classes.
    RegisterEngineClass(BenchObject::kClassID, RegisterBenchObject, nullptr, nullptr, nullptr);
    RegisterEngineClasses();
    InitializeAllClasses();
}

void FillBenchObject(BenchObject& object, int index)
{
    // The longest int needs 19 characters here, terminator included.
    char name[32];
    std::snprintf(name, sizeof(name), "Object %d", index);
    object.SetName(name);
    object.m_Count = index;
    object.m_Speed = static_cast<float>(index) * 0.5f;
    object.m_Position = Vector3f(1.0f, 2.0f, static_cast<float>(index));
}
