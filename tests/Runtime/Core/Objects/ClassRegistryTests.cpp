/*
 * Checks how classes enter the registry, how they are queried and how objects are created from
 * them. Tests on EngineClasses start with the whole engine table initialised, while those on
 * ObjectModelTest start with no classes and register their own. Registering a class only stores
 * its callbacks; InitializeAllClasses runs the register callbacks, and the post-init, graphics and
 * cleanup phases each have a call of their own. The callbacks for classes 10 and 12 append to
 * g_Calls, from which the tests read which ones ran and in what order.
 */
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"

#include "ObjectTestSupport.h"
#include "Runtime/Core/Objects/EditorExtension.h"

#include <vector>

namespace
{
// Global because the callbacks are plain functions without a context argument. It is shared
// between tests, so each test that uses it clears it first.
std::vector<std::string> g_Calls;

class EngineClasses : public ObjectModelTest
{
protected:
    void SetUp() override
    {
        ObjectModelTest::SetUp();
        InitializeEngineClasses();
    }
};

std::vector<int> ToVector(const dynamic_array<int>& values)
{
    return std::vector<int>(values.begin(), values.end());
}

// This one and the next register no class and only leave a trace, so a superseded callback that
// ran after all would show up in g_Calls.
void RegisterTenFirst()
{
    g_Calls.push_back("register 10 first");
}
void RegisterTenSecond()
{
    g_Calls.push_back("register 10 second");
}
void RegisterTenLatest()
{
    g_Calls.push_back("register 10 latest");
    // The base has to be known before a class is recorded under it.
    EnsureClassRegistered(0);
    RegisterClassInfo(10, 0, "Ten", 8, nullptr, false);
}
void PostInitTen()
{
    g_Calls.push_back("post 10");
}
void PostInitTwelve()
{
    g_Calls.push_back("post 12");
}
void GraphicsTwelve()
{
    g_Calls.push_back("graphics 12");
}
void CleanupTen()
{
    g_Calls.push_back("cleanup 10");
}
void CleanupTwelve()
{
    g_Calls.push_back("cleanup 12");
}
void RegisterTwelve()
{
    // Runs the registration of class 10 if that has not happened yet, so 12 can be initialised
    // whichever of the two was registered first.
    EnsureClassRegistered(10);
    RegisterClassInfo(12, 10, "Twelve", 8, nullptr, false);
}
} // namespace

TEST_F(EngineClasses, DerivationQueriesFollowTheClassTable)
{
    struct Case
    {
        int derived;
        int base;
        bool expected;
    };
    // A class derives from itself (224, 224), and direction matters: (224, 4) holds but (4, 224)
    // does not. Unregistered IDs and those outside 0 to 320 give false on either side instead of
    // failing.
    const Case cases[] = {
        {224, 2, true}, // RectTransform -> Transform -> Component
        {224, 4, true},  {4, 224, false}, {224, 224, true}, {130, 18, true}, {114, 8, true},
        {114, 2, true},  {300, 6, true},  {300, 3, false},  {104, 3, true},  {28, 130, true},
        {95, 320, true}, {2, 8, false},   {7, 0, false}, // 7 is not registered
        {-1, 0, false},  {321, 0, false}, {0, 321, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, IsDerivedFromClassID(c.derived, c.base))
            << c.derived << " " << c.base;

    for (std::size_t i = 0; i < GetEngineClassRowCount(); ++i)
        EXPECT_TRUE(IsDerivedFromClassID(GetEngineClassRows()[i].classID, 0));
}

TEST_F(EngineClasses, ListDerivedClassesSkipsAbstractClassesOnRequest)
{
    dynamic_array<int> concrete;
    // The class asked about belongs to its own result when it qualifies. Class 25 is abstract, so
    // it is missing here and present in the full list below, which has seven entries instead of
    // six.
    ListDerivedClasses(25, concrete, true);
    EXPECT_EQ((std::vector<int>{23, 26, 96, 120, 199, 212}), ToVector(concrete));

    dynamic_array<int> all;
    ListDerivedClasses(25, all, false);
    EXPECT_EQ((std::vector<int>{23, 25, 26, 96, 120, 199, 212}), ToVector(all))
        << "ascending class ID, the abstract base included";

    dynamic_array<int> managers;
    ListDerivedClasses(3, managers, true);
    EXPECT_EQ((std::vector<int>{29, 104, 157}), ToVector(managers));
}

TEST_F(EngineClasses, NamesBasesAndRecordsOfTheRegisteredClasses)
{
    // One more than the highest ID, 320. It is the size of the ID range, not the number of
    // classes, which is counted at the end.
    EXPECT_EQ(321, GetClassIDCount());
    EXPECT_EQ(4, ClassNameToID("Transform"));
    EXPECT_EQ(224, ClassNameToID(std::string("RectTransform")));
    EXPECT_EQ(-1, ClassNameToID("NoSuchClass"));
    EXPECT_STREQ("", ClassIDToString(7));
    EXPECT_STREQ("RuntimeInitializeOnLoadManager", ClassIDToString(300));
    EXPECT_EQ(4, BaseClassIDOf(224));
    // The root and an unregistered class both answer 0, so this result alone can't tell them
    // apart.
    EXPECT_EQ(0, BaseClassIDOf(0));
    EXPECT_EQ(0, BaseClassIDOf(7));

    // A class whose module is not linked is known by the table, with no code.
    const ClassInfo* transform = FindClassInfo(4);
    ASSERT_NE(nullptr, transform);
    EXPECT_EQ(nullptr, transform->factory);
    EXPECT_EQ(0u, transform->size);
    EXPECT_EQ(2, transform->base->classID);

    // Classes of this library come from their own registrations.
    const ClassInfo* extension = FindClassInfo(EditorExtension::kClassID);
    ASSERT_NE(nullptr, extension);
    EXPECT_NE(nullptr, extension->factory);
    EXPECT_EQ(40u, extension->size);
    EXPECT_EQ(nullptr, FindClassInfo(0)->base);
    EXPECT_TRUE(FindClassInfo(130)->isAbstract);
    // The result is the number of table rows that the registered classes disagree with, so 0 means
    // full agreement.
    EXPECT_EQ(0, VerifyEngineClassRows());

    int registered = 0;
    // Most of the 321 IDs have no class and give null; 93 of them do have one.
    for (int classID = 0; classID < kClassIDCount; ++classID)
        registered += FindClassInfo(classID) != nullptr ? 1 : 0;
    EXPECT_EQ(93, registered);
}

TEST_F(EngineClasses, CreateByClassIDHonoursEachCreationMode)
{
    // Mode 0, no ID: a fresh run-time ID, in the map but not for
    // InstanceIDToObject (which only loads positive IDs).
    Object* fresh = Object::CreateByClassID(18, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, fresh);
    // Run-time IDs are negative and go down by two: -12 here, then -14 and -16 below. Creations
    // with a given ID use none up, but one more creation without an ID in between would shift the
    // later values.
    EXPECT_EQ(-12, fresh->GetInstanceID());
    EXPECT_EQ(fresh, FindObjectInInstanceIDMap(-12));
    EXPECT_EQ(nullptr, InstanceIDToObject(-12));
    EXPECT_EQ(kMemBaseObject, fresh->GetMemoryLabel());

    Object* given = Object::CreateByClassID(18, 500, kMemBaseObject, kCreateObjectDefault);
    EXPECT_EQ(given, FindObjectInInstanceIDMap(500));

    // Mode 1 keeps a given ID unregistered for the loader.
    Object* loading =
        Object::CreateByClassID(18, 502, kMemBaseObject, kCreateObjectFromLoadingThread);
    ASSERT_NE(nullptr, loading);
    EXPECT_EQ(502, loading->GetInstanceID());
    EXPECT_EQ(18, loading->GetCachedClassID());
    EXPECT_EQ(nullptr, FindObjectInInstanceIDMap(502));
    // Registration is a separate step for an object made this way, and only after it does the
    // lookup by ID find the object.
    EXPECT_TRUE(loading->RegisterInstanceIDLocked());
    EXPECT_EQ(loading, FindObjectInInstanceIDMap(502));

    // Mode 1 without an ID still gets a run-time ID.
    EXPECT_EQ(-14, Object::CreateByClassID(18, 0, kMemBaseObject, kCreateObjectFromLoadingThread)
                       ->GetInstanceID());

    // Mode 2: the caller holds the lock.
    {
        // Held for both creations and released at the end of the block, before the default-mode
        // calls that follow.
        ObjectCreationAutoLock lock;
        Object* locked = Object::CreateByClassID(18, 0, kMemBaseObject, kCreateObjectLockHeld);
        EXPECT_EQ(locked, FindObjectInInstanceIDMap(-16));
        Object* lockedGiven =
            Object::CreateByClassID(18, 504, kMemBaseObject, kCreateObjectLockHeld);
        EXPECT_EQ(lockedGiven, FindObjectInInstanceIDMap(504));
    }

    // Abstract, table-only and unregistered classes cannot be created.
    EXPECT_EQ(nullptr, Object::CreateByClassID(130, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, Object::CreateByClassID(4, 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_EQ(nullptr, Object::CreateByClassID(7, 0, kMemBaseObject, kCreateObjectDefault));
    // The six are -12, 500, 502, -14, -16 and 504. The three failed creations left nothing in the
    // registry.
    EXPECT_EQ(6u, GetRegisteredObjectCount());
}

TEST_F(ObjectModelTest, SecondRegisterEngineClassIsReportedOncePerExtraRegistrationAndLatestKept)
{
    ObjectLogCapture log;
    g_Calls.clear();
    RegisterEngineClass(10, RegisterTenFirst, nullptr, nullptr, nullptr);
    RegisterEngineClass(10, RegisterTenSecond, nullptr, nullptr, nullptr);
    RegisterEngineClass(10, RegisterTenLatest, nullptr, nullptr, nullptr);

    // Three registrations give two messages, since the first one has nothing to collide with.
    ASSERT_EQ(2u, log.Messages().size());
    for (const LoggedMessage& message : log.Messages())
    {
        EXPECT_EQ("ClassID: 10 is already registered. ClassID's have to be unique", message.text);
        EXPECT_EQ(1305, message.line);
        EXPECT_EQ(0x8011, message.mode);
    }
    // No callback has run up to this point. Only the last one stored for ID 10 does, and it is the
    // one that really records the class.
    InitializeAllClasses();
    EXPECT_EQ(std::vector<std::string>{"register 10 latest"}, g_Calls);

    // A second RegisterClassInfo of the ID is ignored silently.
    RegisterClassInfo(10, 0, "Other", 16, nullptr, true);
    EXPECT_STREQ("Ten", ClassIDToString(10));
    EXPECT_EQ(-1, ClassNameToID("Other"));
    EXPECT_EQ(2u, log.Messages().size());
}

TEST_F(ObjectModelTest, ClassCallbacksRunInClassIDOrderAndCleanupFreesTheTable)
{
    g_Calls.clear();
    // Registered in descending order on purpose, so that the ascending order expected below can
    // only come from the class IDs.
    RegisterEngineClass(12, RegisterTwelve, PostInitTwelve, GraphicsTwelve, CleanupTwelve);
    RegisterEngineClass(10, RegisterTenLatest, PostInitTen, nullptr, CleanupTen);
    InitializeAllClasses();
    EXPECT_TRUE(IsDerivedFromClassID(12, 10));
    EXPECT_FALSE(IsDerivedFromClassID(10, 12));
    EXPECT_TRUE(IsDerivedFromClassID(12, 0)) << "Object registered as the base's base";

    // Drops the entry left by registering class 10, so that only the three later phases are
    // compared.
    g_Calls.clear();
    PostInitializeAllClasses();
    InitializeAllClassesGraphics();
    CleanupAllClasses();
    // The phases follow the order of the calls, and within each one class 10 comes before 12,
    // cleanup included. Class 10 has no graphics callback and is passed over.
    EXPECT_EQ(
        (std::vector<std::string>{"post 10", "post 12", "graphics 12", "cleanup 10", "cleanup 12"}),
        g_Calls);

    g_Calls.clear();
    // The first cleanup used up the stored callbacks, so a second one runs nothing.
    CleanupAllClasses();
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_STREQ("Twelve", ClassIDToString(12)) << "the classes themselves stay";
}

TEST_F(ObjectModelTest, ClassDisagreeingWithItsTableRowIsReported)
{
    ObjectLogCapture log;
    RegisterEngineClasses();
    EnsureClassRegistered(2);
    // Recorded before initialisation, so the engine table finds ID 4 already taken and the
    // differing name stays.
    RegisterClassInfo(4, 2, "NotTransform", 8, nullptr, false);
    InitializeAllClasses();
    EXPECT_EQ(1, log.CountContaining("ClassID: 4 is registered as \"NotTransform\""));
    EXPECT_EQ(1, VerifyEngineClassRows());
}

TEST_F(ObjectModelTest, QueriesBeforeInitializationAnswerFalse)
{
    EXPECT_EQ(0, GetClassIDCount());
    // Even the root does not derive from itself here, because an unregistered class derives from
    // nothing.
    EXPECT_FALSE(IsDerivedFromClassID(0, 0));
    EXPECT_EQ(nullptr, FindClassInfo(4));
    EXPECT_EQ(nullptr, Object::CreateByClassID(18, 0, kMemBaseObject, kCreateObjectDefault));
}
