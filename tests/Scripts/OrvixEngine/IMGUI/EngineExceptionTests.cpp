// The engine's exception type with its result code, and the equality of
// raw-pointer handles.
#include "IMGUIScriptTestSupport.h"
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Scripts/OrvixEngine/IMGUI/NativePointerHandle.h"
#include "Scripts/OrvixEngine/Object.h"

#include <cstdint>

namespace
{
using OrvixEngine::NativePointerHandle;
using OrvixEngine::OrvixException;

// The literal has its top bit set, so as a signed 32-bit value it is negative; the cast gives it
// the type that get_HResult is compared in.
constexpr std::int32_t kEnginePointerCode = static_cast<std::int32_t>(0x80004003u);

TEST(EngineException, EveryConstructorSetsTheResultCode)
{
    auto* plain = ScriptNew<OrvixException>();
    EXPECT_EQ("The engine could not carry out the operation.", Text(plain->get_Message()));
    EXPECT_EQ(kEnginePointerCode, plain->get_HResult());

    auto* inner = ScriptNew<System::Exception>(ScriptStringNew("cause"));
    // The base class has a different code, so the checks on the derived type cannot pass on an
    // inherited value.
    EXPECT_EQ(static_cast<std::int32_t>(0x80131500u), inner->get_HResult()) << "the base code";
    auto* said = ScriptNew<OrvixException>(ScriptStringNew("said"));
    auto* wrapping = ScriptNew<OrvixException>(ScriptStringNew("wrapping"), inner);
    EXPECT_EQ("said", Text(said->get_Message()));
    EXPECT_EQ(kEnginePointerCode, said->get_HResult());
    // The inner exception is compared by address: the wrapper keeps the object itself.
    EXPECT_EQ(inner, wrapping->get_InnerException());
    EXPECT_EQ(kEnginePointerCode, wrapping->get_HResult());

    // The engine's raises make it the same way.
    try
    {
        ScriptRaise<OrvixException>("Transform child out of bounds");
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        EXPECT_EQ(kEnginePointerCode, wrapper.GetException()->get_HResult());
        // The wrapper's text is the full class name, a colon and the message.
        EXPECT_STREQ("OrvixEngine.OrvixException: Transform child out of bounds", wrapper.what());
    }
}

TEST(NativePointerHandles, CompareByPointerWithANullPointerEqualToNull)
{
    int a = 0;
    int b = 0;
    // Makes a new object at each call, so two handles that compare equal do so through their
    // pointers and not through being one object.
    auto handle = [](void* pointer)
    {
        auto* made = ScriptNew<NativePointerHandle>();
        made->m_Ptr = pointer;
        return made;
    };
    NativePointerHandle* empty = handle(nullptr);
    NativePointerHandle* first = handle(&a);
    // The table runs both operand orders where null meets a handle, because the operator has to
    // cope with null on either side.
    const struct
    {
        const char* what;
        NativePointerHandle* left;
        NativePointerHandle* right;
        bool equal;
    } cases[] = {
        {"both null", nullptr, nullptr, true},
        {"null and a null pointer", nullptr, empty, true},
        {"a null pointer and null", empty, nullptr, true},
        {"the same pointer", first, handle(&a), true},
        {"other pointers", first, handle(&b), false},
        {"a pointer and null", first, nullptr, false},
        {"null and a pointer", nullptr, first, false},
    };
    for (const auto& c : cases)
    {
        // The operators are static, so a null left operand is a valid argument.
        EXPECT_EQ(c.equal, NativePointerHandle::op_Equality(c.left, c.right)) << c.what;
        EXPECT_EQ(!c.equal, NativePointerHandle::op_Inequality(c.left, c.right)) << c.what;
        // Equals is a member and needs an object to be called on; rows with a null left side test
        // the operators alone.
        if (c.left != nullptr)
        {
            EXPECT_EQ(c.equal, c.left->Equals(c.right)) << c.what;
        }
    }
    // Another type counts as null.
    EXPECT_TRUE(empty->Equals(ScriptStringNew("text")));
    // The string is treated like null, and a handle with a real pointer does not equal null.
    EXPECT_FALSE(first->Equals(ScriptStringNew("text")));
    // Equal handles must give equal hashes, and these two are separate objects around the same
    // address.
    EXPECT_EQ(first->GetHashCode(), handle(&a)->GetHashCode());
    EXPECT_EQ(0, empty->GetHashCode());
}
} // namespace
