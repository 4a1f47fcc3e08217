// OrvixEngine.Object: layout shared with the engine, and the identity rules
// of wrappers in their three states (unconnected, connected, destroyed).
#include "Platform/ScriptRuntime/ScriptMetadata.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Scripts/OrvixEngine/Object.h"

#include <gtest/gtest.h>

using EngineObject = OrvixEngine::Object;

namespace
{
// A wrapper as the engine leaves it (fields written as the engine writes them).
EngineObject* Wrapper(std::int32_t instanceID, bool live)
{
    EngineObject* wrapper = ScriptNew<EngineObject>();
    wrapper->m_InstanceID = instanceID;
    // The pointer only has to be non-null to mark the wrapper as live and must not be
    // dereferenced. For ID -12 it is 0x1000 - 12 = 0xFF4.
    wrapper->m_CachedPtr = live ? reinterpret_cast<void*>(0x1000 + instanceID) : nullptr;
    return wrapper;
}

TEST(OrvixEngineObject, LayoutIsWhatTheEngineReadsAndWrites)
{
    EngineObject* wrapper = ScriptNew<EngineObject>();
    const char* base = reinterpret_cast<const char*>(wrapper);
    // The layout is stated in three places: the C++ members, the offset constants used for the
    // engine side, and the class metadata checked below. All must agree, or one side would read
    // the wrong bytes of a wrapper.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(kScriptingWrapperInstanceIDOffset),
              reinterpret_cast<const char*>(&wrapper->m_InstanceID) - base);
    EXPECT_EQ(static_cast<std::ptrdiff_t>(kScriptingWrapperCachedPtrOffset),
              reinterpret_cast<const char*>(&wrapper->m_CachedPtr) - base);
    ScriptClass* klass = ScriptClassOf<EngineObject>();
    EXPECT_STREQ("OrvixEngine", klass->namespaceName);
    EXPECT_STREQ("OrvixEngine.dll", klass->image->name);
    // The 4-byte ID ends at offset 20, and the pointer starts at 24 because it needs 8-byte
    // alignment.
    EXPECT_EQ(16, ScriptClassGetField(klass, "m_InstanceID")->offset);
    EXPECT_EQ(24, ScriptClassGetField(klass, "m_CachedPtr")->offset);
    EXPECT_EQ(0, wrapper->m_InstanceID) << "unconnected";
    EXPECT_EQ(nullptr, wrapper->m_CachedPtr);
}

TEST(OrvixEngineObject, EqualityFollowsInstanceIDsAndLiveness)
{
    // These two are separate wrappers with one instance ID, so comparing them by address would
    // wrongly answer false.
    EngineObject* live = Wrapper(-12, true);
    EngineObject* sameObject = Wrapper(-12, true);
    EngineObject* other = Wrapper(-14, true);
    EngineObject* destroyed = Wrapper(0, false);
    EngineObject* alsoDestroyed = Wrapper(0, false);
    EngineObject* unconnected = ScriptNew<EngineObject>();
    struct Case
    {
        EngineObject* a;
        EngineObject* b;
        bool equal;
        const char* what;
    };
    // Null, destroyed and unconnected references all count as equal to each other, a live wrapper
    // equals none of them, and two live wrappers are compared by instance ID.
    const Case cases[] = {
        {nullptr, nullptr, true, "both null"},
        {live, nullptr, false, "live against null"},
        {nullptr, live, false, "null against live"},
        {destroyed, nullptr, true, "destroyed equals null"},
        {nullptr, destroyed, true, "null equals destroyed"},
        {unconnected, nullptr, true, "unconnected equals null"},
        {destroyed, alsoDestroyed, true, "two destroyed wrappers"},
        {destroyed, live, false, "destroyed against live"},
        {live, sameObject, true, "same instance ID"},
        {live, other, false, "other instance ID"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.equal, EngineObject::op_Equality(c.a, c.b)) << c.what;
        EXPECT_EQ(!c.equal, EngineObject::op_Inequality(c.a, c.b)) << c.what;
        // A virtual call needs a receiver, so the three rows with null on the left are checked
        // through the static operators only.
        if (c.a != nullptr)
        {
            EXPECT_EQ(c.equal, c.a->Equals(c.b)) << "virtual Equals: " << c.what;
        }
    }
    // An argument that is no engine object counts as null.
    System::Object* notAnEngineObject = ScriptNew<System::Object>();
    // Since the plain object counts as null, the live wrapper differs from it and the destroyed
    // one equals it.
    EXPECT_FALSE(live->Equals(notAnEngineObject));
    EXPECT_TRUE(destroyed->Equals(notAnEngineObject));
}

TEST(OrvixEngineObject, TruthTestHashCodeAndInstanceID)
{
    EngineObject* live = Wrapper(-20, true);
    EngineObject* destroyed = Wrapper(0, false);
    EXPECT_TRUE(EngineObject::op_Implicit(live));
    EXPECT_FALSE(EngineObject::op_Implicit(destroyed));
    EXPECT_FALSE(EngineObject::op_Implicit(ScriptNew<EngineObject>())) << "made by managed new";
    EXPECT_FALSE(EngineObject::op_Implicit(nullptr));
    EXPECT_EQ(-20, live->GetInstanceID());
    // The hash is the instance ID, so wrappers that compare equal through their ID also hash
    // alike.
    EXPECT_EQ(-20, live->GetHashCode());
    EXPECT_EQ(0, destroyed->GetInstanceID());
    EXPECT_EQ(0, destroyed->GetHashCode());
    EXPECT_TRUE(EngineObject::HasLiveNativeObject(live));
    // Unlike the truth test, which answers false for null, this helper raises, so a caller has to
    // rule out null first.
    EXPECT_THROW(EngineObject::HasLiveNativeObject(nullptr), ZolvacExceptionWrapper);
}
} // namespace
