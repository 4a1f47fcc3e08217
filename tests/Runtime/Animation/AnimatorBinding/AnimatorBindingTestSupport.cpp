/*
 * Makes the dial usable in binding tests: a static registration hooks it in as a class derived
 * from Behaviour, its transfer exposes two named floats, and a helper builds float bindings whose
 * attribute is the CRC-32 of such a name.
 */
#include "tests/Runtime/Animation/AnimatorBinding/AnimatorBindingTestSupport.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Services/CommandLine/SmallUtilities.h"

#include <cstring>

template <class TransferFunction> void TestDial::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(value, "m_Value");
    transfer.Transfer(other, "m_Other");
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TestDial, Behaviour)

namespace
{
void RegisterTestDial()
{
    // The base class goes in first, because the dial's entry names it as its parent.
    EnsureClassRegistered(Behaviour::kClassID);
    RegisterClassInfo(
        TestDial::kClassID, Behaviour::kClassID, "GUILayer", sizeof(TestDial),
        [](MemoryLabel label, ObjectCreationMode mode) -> Object*
        { return NewObjectOfClass<TestDial>(label, mode); },
        false);
}
const EngineClassRegistration s_TestDial(TestDial::kClassID, &RegisterTestDial, nullptr, nullptr,
                                         nullptr);
} // namespace

GenericBinding AnimatorBindingTest::DialFloat(std::uint32_t path, const char* field)
{
    GenericBinding binding;
    binding.path = path;
    // The name is hashed without its terminating null and has to match a name given in
    // TransferFields.
    binding.attribute = CRC32Finish(CRC32Update(CRC32Begin(), field, std::strlen(field)));
    binding.classID = TestDial::kClassID;
    return binding;
}
