// WWW.assetBundle, AssetBundle.Unload and the asset loads, called by name the
// way the managed API calls them (disposed requests and dead bundles raise, a
// request without data gives null, an unload reaches the engine), and the
// managed bundle, request and manifest classes over those bodies.
#include "Platform/ScriptRuntime/Objects/ScriptException.h"
#include "Platform/ScriptRuntime/Objects/ScriptString.h"
#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Runtime/Core/Objects/Object.h"
#include "Runtime/Core/Objects/ObjectRegistry.h"
#include "Runtime/Mono/ScriptingClassAPI.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Services/AssetBundles/AssetBundle.h"
#include "Runtime/Services/AssetBundles/AssetBundleCreateOperation.h"
#include "Runtime/Services/AssetBundles/AssetBundleManager.h"
#include "Runtime/Services/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Services/WWW/WWW.h"
#include "Scripts/OrvixEngine/AssetBundle.h"
#include "Scripts/OrvixEngine/Object.h"
#include "Scripts/OrvixEngine/ScriptBinding.h"
#include "Scripts/OrvixEngine/WWW.h"
#include "artifacts/generated/common/runtime/BindingRegistration.h"
#include "tests/Platform/ScriptRuntime/ReportCapture.h"
#include "tests/artifacts/generated/common/runtime/NullReferenceMessage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace BindingTests
{
// Adds no fields of its own, so the bodies find the native object through the fields of the
// engine's managed object class.
struct Bundle : OrvixEngine::Object
{
};
struct Manifest : OrvixEngine::Object
{
};
} // namespace BindingTests

namespace
{
using BindingTests::Bundle;
using BindingTests::Manifest;
// The managed WWW: its native request in the first field.
using Request = OrvixEngine::WWW;
// The parent matters for more than the fields. The asset load test asks for this class's parent to
// get a type that fits both kinds of wrapper.
const ScriptClassRegistration<Bundle>
    s_BundleClass("BindingTests.dll", "BindingTests", "Bundle",
                  [](ScriptClassBuilder<Bundle>& builder) { builder.Parent<OrvixEngine::Object>(); });

const ScriptClassRegistration<Manifest>
    s_ManifestClass("BindingTests.dll", "BindingTests", "Manifest",
                    [](ScriptClassBuilder<Manifest>& builder) { builder.Parent<OrvixEngine::Object>(); });

// Unlike names without a parameter list, these spell out the managed parameter types, and the
// string must match in full for the body to be found.
ScriptBinding<System::Array*(Manifest*)>
    s_GetAllAssetBundles("OrvixEngine.AssetBundleManifest::GetAllAssetBundles()");
ScriptBinding<System::Array*(Manifest*)> s_GetAllAssetBundlesWithVariant(
    "OrvixEngine.AssetBundleManifest::GetAllAssetBundlesWithVariant()");
ScriptBinding<Hash128(Manifest*, System::String*)>
    s_GetAssetBundleHash("OrvixEngine.AssetBundleManifest::GetAssetBundleHash(System.String)");
ScriptBinding<System::Array*(Manifest*, System::String*)>
    s_GetAllDependencies("OrvixEngine.AssetBundleManifest::GetAllDependencies(System.String)");

// A null array gives an empty list just as an array without elements does, so a comparison with an
// empty list doesn't tell the two apart.
std::vector<std::string> TextsOf(System::Array* array)
{
    std::vector<std::string> texts;
    for (std::int32_t i = 0; array != nullptr && i < ScriptingArrayGetLength(array); ++i)
        texts.push_back(ScriptingStringToUTF8(
            static_cast<ScriptingStringPtr>(ScriptingArrayGetElementPtr(array, i))));
    return texts;
}

ScriptBinding<System::Object*(Request*)> s_GetAssetBundle("OrvixEngine.WWW::get_assetBundle()");
// The managed parameter is a Boolean but is passed as a 32-bit integer here: 1 means true and 0
// means false.
ScriptBinding<void(Bundle*, std::int32_t)>
    s_Unload("OrvixEngine.AssetBundle::Unload(System.Boolean)");

// A request that never receives data.
class SilentWWW : public WWW
{
public:
    SilentWWW() : WWW(false, 0, 0, 0) {}
    const std::uint8_t* GetData() override { return nullptr; }
    const std::uint8_t* GetPartialData() override { return nullptr; }
    std::int32_t GetSize() override { return 0; }
    std::int32_t GetPartialSize() override { return 0; }
    double GetETA() override { return 0.0; }
    void LockPartialData() override {}
    void UnlockPartialData() override {}
    void Cancel() override {}
    float GetProgress() override { return 0.0f; }
    float GetUploadProgress() override { return 0.0f; }
    const char* GetUrl() override { return "http://127.0.0.1/none"; }
    // This answer and IsDownloadDone stay false for good, so the request looks as if it were still
    // waiting for its first byte.
    bool HasDownloadedData() override { return false; }
    // Returns at once. Data never arrives here, so a real wait would not end.
    void BlockUntilDone() override {}
    std::int32_t GetType() override { return kWWWTypePlatform; }
    bool IsDownloadDone() override { return false; }
};

class AssetBundleBindings : public ::testing::Test
{
protected:
    // Registers the bodies once for the whole suite, before its first test calls one by name.
    static void SetUpTestSuite() { RegisterScriptBindings(); }
};
} // namespace

TEST_F(AssetBundleBindings, AssetBundleOfADisposedRequestRaisesAndOfOneWithoutDataIsNull)
{
    // The constructor isn't run, so the native pointer is null, the same state a disposed request
    // is in. A null request gives the same message.
    Request* request = ScriptAllocate<Request>();
    EXPECT_EQ("WWW class has already been disposed.",
              NullReferenceMessageOf([&] { s_GetAssetBundle(request); }));
    EXPECT_EQ("WWW class has already been disposed.",
              NullReferenceMessageOf([&] { s_GetAssetBundle(nullptr); }));

    // Ownership passes to the managed request with the assignment below. Dispose gives the
    // reference up at the end, so the test must not delete the object.
    SilentWWW* silent = new SilentWWW();
    request->m_Ptr = static_cast<WWW*>(silent);
    // A request that exists but has no data is not an error: the answer is null and nothing is
    // raised.
    EXPECT_EQ(nullptr, s_GetAssetBundle(request));
    // The managed request holds the reference and gives it up.
    request->Dispose();
}

TEST_F(AssetBundleBindings, UnloadReachesTheBundleAndADeadBundleRaises)
{
    ReportCapture reports;
    AssetBundle* bundle = static_cast<AssetBundle*>(Object::CreateByClassID(
        AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // The name is set before the bundle is registered, since the manager is later asked for the
    // bundle by this name.
    bundle->m_AssetBundleName.Create("bound", kMemString);
    GetAssetBundleManager().RegisterAssetBundle(*bundle);
    Bundle* wrapper = ScriptNew<Bundle>();
    // The two calls link both directions: the wrapper learns the native object and its instance
    // ID, and the native object learns its wrapper.
    SetScriptingWrapperNativeObject(wrapper, bundle->GetInstanceID(), bundle);
    bundle->SetManagedWrapper(wrapper);

    // Without a source: unregistered and reported, left alive.
    s_Unload(wrapper, 1);
    EXPECT_EQ(1, reports.CountContaining("Resource file has already been unloaded."));
    // Only the manager's entry is gone. The native bundle still exists, which the next step needs
    // to read its instance ID.
    EXPECT_EQ(nullptr, GetAssetBundleManager().FindAssetBundleByName("bound"));

    UnloadObjectByInstanceID(bundle->GetInstanceID());
    // The managed wrapper outlives the native bundle. Calling through it raises the same null
    // reference as passing no wrapper at all.
    EXPECT_EQ("", NullReferenceMessageOf([&] { s_Unload(wrapper, 0); }));
    EXPECT_EQ("", NullReferenceMessageOf([&] { s_Unload(nullptr, 1); }));
}

TEST_F(AssetBundleBindings, ManifestQueriesAnswerWithSortedNameArraysAndHashes)
{
    ReportCapture reports;
    AssetBundleManifest* manifest = static_cast<AssetBundleManifest*>(Object::CreateByClassID(
        AssetBundleManifest::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // The names are deliberately out of order, so the sorted answers below can't come from the
    // order of storage.
    const char* names[] = {"zeta", "alpha", "dir/b"};
    for (std::int32_t i = 0; i < 3; ++i)
    {
        AssetBundleNameRecord name;
        // The same index is the key of the name record and of the info record, and dependencies
        // refer to bundles by it too.
        name.first = i;
        name.second.Create(names[i], kMemString);
        manifest->AssetBundleNames.entries.push_back(name);
        AssetBundleInfoRecord info;
        info.first = i;
        // The first hash byte tells the bundles apart: 1 for "zeta", 2 for "alpha" and 3 for
        // "dir/b".
        info.second.AssetBundleHash.bytes[0] = static_cast<std::uint8_t>(i + 1);
        // This builds a chain: "zeta" (0) depends on "alpha" (1), which depends on "dir/b" (2).
        // The last one depends on nothing.
        if (i < 2)
            info.second.AssetBundleDependencies = {i + 1};
        manifest->AssetBundleInfos.entries.push_back(info);
    }
    // The list holds indices and not names, so 2 stands for "dir/b".
    manifest->AssetBundlesWithVariant.entries = {2};
    Manifest* wrapper = ScriptNew<Manifest>();
    SetScriptingWrapperNativeObject(wrapper, manifest->GetInstanceID(), manifest);
    manifest->SetManagedWrapper(wrapper);

    typedef std::vector<std::string> Texts;
    EXPECT_EQ((Texts{"alpha", "dir/b", "zeta"}), TextsOf(s_GetAllAssetBundles(wrapper)));
    EXPECT_EQ((Texts{"dir/b"}), TextsOf(s_GetAllAssetBundlesWithVariant(wrapper)));
    // The lookup ignores case, and the answer follows the chain: "alpha" is a direct dependency of
    // "zeta", and "dir/b" comes in through "alpha". The bundle asked about isn't in its own list.
    EXPECT_EQ((Texts{"alpha", "dir/b"}),
              TextsOf(s_GetAllDependencies(wrapper, ScriptStringNew("ZETA"))));
    EXPECT_EQ(Texts{}, TextsOf(s_GetAllDependencies(wrapper, ScriptStringNew("none"))));
    // "Alpha" finds "alpha" at index 1, whose first hash byte was set to 1 + 1 = 2.
    EXPECT_EQ(2, s_GetAssetBundleHash(wrapper, ScriptStringNew("Alpha")).bytes[0]);
    EXPECT_TRUE(s_GetAssetBundleHash(wrapper, ScriptStringNew("none")).IsZero());
    // The unknown name was asked for twice, once for dependencies and once for the hash, yet there
    // is one report: only the hash query complains.
    EXPECT_EQ(1, reports.CountContaining("AssetBundle with name \"none\" doesn't exist"));

    UnloadObjectByInstanceID(manifest->GetInstanceID());
    EXPECT_EQ("", NullReferenceMessageOf([&] { s_GetAllAssetBundles(wrapper); }));
}

namespace
{
ScriptBinding<System::Object*(Bundle*, System::String*, System::Object*)> s_LoadAsset(
    "OrvixEngine.AssetBundle::LoadAsset_Internal(System.String,System.Type)");
ScriptBinding<System::Array*(Bundle*, System::String*, System::Object*)> s_LoadAssetWithSubAssets(
    "OrvixEngine.AssetBundle::LoadAssetWithSubAssets_Internal(System.String,System.Type)");

// Makes a wrapper and links it with the native object in both directions. The wrapper doesn't keep
// the native object alive or free it, so each test still unloads what it made.
template <class Wrapper, class Native> Wrapper* BindWrapper(Native& native)
{
    Wrapper* wrapper = ScriptNew<Wrapper>();
    SetScriptingWrapperNativeObject(wrapper, native.GetInstanceID(), &native);
    native.SetManagedWrapper(wrapper);
    return wrapper;
}
} // namespace

TEST_F(AssetBundleBindings, AssetLoadsAnswerTheWrappersOfTheRequestedTypeInContainerOrder)
{
    ReportCapture reports;
    auto* bundle = static_cast<AssetBundle*>(Object::CreateByClassID(
        AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    // Two assets under one path: a manifest, then a bundle object.
    auto* manifest = static_cast<AssetBundleManifest*>(Object::CreateByClassID(
        AssetBundleManifest::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    auto* inner = static_cast<AssetBundle*>(Object::CreateByClassID(
        AssetBundle::kClassID, kInstanceIDNone, kMemBaseObject, kCreateObjectDefault));
    Manifest* manifestWrapper = BindWrapper<Manifest>(*manifest);
    Bundle* innerWrapper = BindWrapper<Bundle>(*inner);
    Bundle* self = BindWrapper<Bundle>(*bundle);
    // Both entries share one path, so the order in this list and the requested type decide which
    // one a load returns.
    bundle->SetContainer({{"assets/pair.asset", {0, 0, PPtr<Object>(manifest)}},
                          {"assets/pair.asset", {0, 0, PPtr<Object>(inner)}}});

    // The type is taken from the wrapper's own class, the test's Bundle, so it matches the inner
    // bundle but not the manifest.
    System::Object* bundleType =
        static_cast<System::Object*>(ScriptingClassToSystemType(ScriptingObjectGetClass(innerWrapper)));
    // The parent class is the engine's managed object class, from which both test wrappers derive,
    // so this type accepts either of them.
    System::Object* anyType = static_cast<System::Object*>(
        ScriptingClassToSystemType(ScriptingClassGetParent(ScriptingObjectGetClass(innerWrapper))));
    // The file name without folder or extension is enough, in any case. The manifest comes first
    // in the container but is passed over because its type doesn't fit.
    EXPECT_EQ(innerWrapper, s_LoadAsset(self, ScriptStringNew("Pair"), bundleType));
    // The full path works as well. Both assets fit this type, so the first one in the container is
    // the answer.
    EXPECT_EQ(manifestWrapper, s_LoadAsset(self, ScriptStringNew("assets/pair.asset"), anyType));
    EXPECT_EQ(nullptr, s_LoadAsset(self, ScriptStringNew("missing"), anyType));

    System::Array* both = s_LoadAssetWithSubAssets(self, ScriptStringNew("pair"), anyType);
    // The length is asserted, not just expected, because the next lines read both elements.
    ASSERT_EQ(2, ScriptingArrayGetLength(both));
    EXPECT_EQ(manifestWrapper, ScriptingArrayGetElementPtr(both, 0));
    EXPECT_EQ(innerWrapper, ScriptingArrayGetElementPtr(both, 1));
    EXPECT_EQ(1, ScriptingArrayGetLength(s_LoadAssetWithSubAssets(self, ScriptStringNew(""), bundleType)));

    // Unloading the bundle leaves the assets in its container alive, so the manifest and the inner
    // bundle are unloaded separately below.
    UnloadObjectByInstanceID(bundle->GetInstanceID());
    EXPECT_EQ("", NullReferenceMessageOf([&] { s_LoadAsset(self, ScriptStringNew("pair"), anyType); }));
    UnloadObjectByInstanceID(manifest->GetInstanceID());
    UnloadObjectByInstanceID(inner->GetInstanceID());
}

// The managed bundle classes over their bodies ------------------------------------

namespace
{
using OrvixEngine::AssetBundleCreateRequest;
using OrvixEngine::AssetBundleRequest;

System::Type* TypeOfBundle()
{
    return ScriptTypeObjectOf<OrvixEngine::AssetBundle>();
}

System::Type* TypeOfManifest()
{
    return ScriptTypeObjectOf<OrvixEngine::AssetBundleManifest>();
}

// The new object belongs to no one in particular. The caller has to unload it by its instance ID
// when the test is done.
template <class T> T* NewNative()
{
    return static_cast<T*>(Object::CreateByClassID(T::kClassID, kInstanceIDNone, kMemBaseObject,
                                                   kCreateObjectDefault));
}

// The raised exception's class and parameter name.
template <class Call> std::string ArgumentErrorOf(Call call)
{
    try
    {
        call();
    }
    catch (const ZolvacExceptionWrapper& wrapper)
    {
        // The null variant derives from ArgumentException, so this catches both and the class
        // comparison tells them apart. A null name gives "null name" and a name without characters
        // gives "empty name".
        if (auto* argument = ScriptCatch<System::ArgumentException>(wrapper))
            return std::string(ScriptClassOf<System::ArgumentNullException>() ==
                                       argument->m_Class
                                   ? "null "
                                   : "empty ") +
                   ScriptingStringToUTF8(argument->m_ParamName);
        // Any other script exception comes back as its own text, so a failed comparison shows what
        // was raised instead.
        return wrapper.what();
    }
    return "no exception";
}
} // namespace

TEST_F(AssetBundleBindings, NamedLoadsCheckNameThenTypeBeforeTheEngineIsAsked)
{
    // No engine object behind it: reaching the engine would raise a null
    // reference instead.
    auto* bare = ScriptNew<OrvixEngine::AssetBundle>();
    // Two rows have both arguments wrong and expect the complaint about the name, which shows that
    // the name is checked before the type.
    const struct
    {
        System::String* name;
        System::Type* type;
        const char* expected;
    } cases[] = {
        {nullptr, nullptr, "null name"},
        {ScriptStringNew(""), nullptr, "empty name"},
        {ScriptStringNew(""), TypeOfBundle(), "empty name"},
        {ScriptStringNew("rock"), nullptr, "null type"},
    };
    for (const auto& each : cases)
    {
        EXPECT_EQ(each.expected, ArgumentErrorOf([&] { bare->LoadAsset(each.name, each.type); }));
        EXPECT_EQ(each.expected, ArgumentErrorOf([&] { bare->LoadAssetAsync(each.name, each.type); }));
    }
    // This form takes no name from the script, so the type is the only argument left to check.
    EXPECT_EQ("null type", ArgumentErrorOf([&] { bare->LoadAllAssetsAsync(nullptr); }));
    // With a good name and type the checks pass and the call goes on to the engine. The null
    // reference raised there shows that the earlier cases stopped before that point.
    EXPECT_EQ("", NullReferenceMessageOf([&] { bare->LoadAssetAsync(ScriptStringNew("rock"), TypeOfBundle()); }));
}

TEST_F(AssetBundleBindings, ARequestKeepsBundleNameAndTypeAndItsAssetLoadsOnEveryRead)
{
    ReportCapture reports;
    auto* native = NewNative<AssetBundle>();
    auto* first = NewNative<AssetBundle>();
    auto* second = NewNative<AssetBundle>();
    auto* bundle = BindWrapper<OrvixEngine::AssetBundle>(*native);
    auto* firstWrapper = BindWrapper<OrvixEngine::AssetBundle>(*first);
    auto* secondWrapper = BindWrapper<OrvixEngine::AssetBundle>(*second);
    // Only the first bundle object is in the container for now. The second goes in later under the
    // same path.
    native->SetContainer({{"assets/pair.asset", {0, 0, PPtr<Object>(first)}}});

    System::String* name = ScriptStringNew("Pair");
    AssetBundleRequest* request = bundle->LoadAssetAsync(name, TypeOfBundle());
    ASSERT_NE(nullptr, request);
    EXPECT_EQ(ScriptClassOf<AssetBundleRequest>(), request->m_Class);
    EXPECT_EQ(bundle, request->m_AssetBundle);
    // Compares the string object itself, so the request holds the script's own "Pair" and not a
    // lower-cased copy or the full path.
    EXPECT_EQ(name, request->m_Path) << "the name as the script passed it";
    EXPECT_EQ(TypeOfBundle(), request->m_Type);
    EXPECT_TRUE(request->get_isDone()) << "nothing left to read: done at once";
    EXPECT_EQ(firstWrapper, request->get_asset());

    // Read again after the bundle changed: loaded anew, not remembered.
    native->SetContainer({{"assets/pair.asset", {0, 0, PPtr<Object>(second)}}});
    // The request stores only the bundle, the name and the type, so each read runs the load again
    // and sees the container as it is now.
    EXPECT_EQ(secondWrapper, request->get_asset());
    ScriptArray<OrvixEngine::Object*>* all = request->get_allAssets();
    ASSERT_NE(nullptr, all);
    ASSERT_EQ(1, all->Length());
    EXPECT_EQ(secondWrapper, all->At(0));
    // A name that matches nothing still gives a request. The miss shows only when the results are
    // read.
    AssetBundleRequest* missing = bundle->LoadAssetAsync(ScriptStringNew("missing"), TypeOfBundle());
    ASSERT_NE(nullptr, missing->get_allAssets());
    EXPECT_EQ(0, missing->get_allAssets()->Length()) << "an empty array, not null";
    EXPECT_EQ(nullptr, missing->get_asset());

    // Every asset: the empty name and the type of the engine's objects.
    AssetBundleRequest* everything = bundle->LoadAllAssetsAsync();
    ASSERT_NE(nullptr, everything);
    EXPECT_EQ(0, everything->m_Path->get_Length());
    EXPECT_EQ(ScriptTypeObjectOf<OrvixEngine::Object>(), everything->m_Type);

    // A request made with new has no bundle to load from. The message is the managed runtime's
    // usual one, unlike the "GetRef" of the native bodies.
    auto* loose = ScriptNew<AssetBundleRequest>();
    const std::string noBundle = "Object reference not set to an instance of an object.";
    EXPECT_EQ(noBundle, NullReferenceMessageOf([&] { loose->get_asset(); }));
    EXPECT_EQ(noBundle, NullReferenceMessageOf([&] { loose->get_allAssets(); }));

    // The requests are destroyed by hand before the bundles they refer to are unloaded.
    request->InternalDestroy();
    everything->InternalDestroy();
    missing->InternalDestroy();
    for (AssetBundle* each : {native, first, second})
        UnloadObjectByInstanceID(each->GetInstanceID());
    EXPECT_EQ(0, reports.CountContaining("error"));
}

TEST_F(AssetBundleBindings, ACreateRequestAnswersItsBundleAndOneMadeWithNewRaisesGetRef)
{
    // Without a native operation the two calls differ: asking for the bundle gives null, while
    // changing a setting on the operation raises.
    auto* made = ScriptNew<AssetBundleCreateRequest>();
    EXPECT_EQ(nullptr, made->get_assetBundle());
    EXPECT_EQ("GetRef", NullReferenceMessageOf([&] { made->DisableCompatibilityChecks(); }));

    auto* native = NewNative<AssetBundle>();
    auto* wrapper = BindWrapper<OrvixEngine::AssetBundle>(*native);
    auto* operation = new AssetBundleCreateOperation();
    // Allocated without its constructor, because the test puts its own operation in the pointer
    // below.
    auto* request = ScriptAllocate<AssetBundleCreateRequest>();
    // Converted to the base class before it is stored, since the field is shared by all
    // asynchronous operations and read back as that type.
    request->m_Ptr = static_cast<AsyncOperation*>(operation);
    EXPECT_EQ(nullptr, request->get_assetBundle()) << "nothing made yet";
    // The checks are on by default, so the false below is the result of the managed call.
    EXPECT_TRUE(operation->GetEnableCompatibilityChecks());
    request->DisableCompatibilityChecks();
    EXPECT_FALSE(operation->GetEnableCompatibilityChecks());
    // The result is handed over as an instance ID and not as a pointer. That is why the request
    // can answer null once the bundle has been unloaded, without touching a dead object.
    operation->Complete(native->GetInstanceID());
    EXPECT_TRUE(request->get_isDone());
    EXPECT_EQ(wrapper, request->get_assetBundle());

    UnloadObjectByInstanceID(native->GetInstanceID());
    EXPECT_EQ(nullptr, request->get_assetBundle()) << "the bundle is gone";
    // This ends the request's hold on the operation, so the test doesn't delete the operation
    // itself.
    request->InternalDestroy();
}

TEST_F(AssetBundleBindings, TheManagedManifestListsNamesAndAnswersTheZeroHashForAnUnknownName)
{
    ReportCapture reports;
    auto* manifest = NewNative<AssetBundleManifest>();
    AssetBundleNameRecord name;
    name.first = 0;
    name.second.Create("core", kMemString);
    manifest->AssetBundleNames.entries.push_back(name);
    AssetBundleInfoRecord info;
    info.first = 0;
    // The hash is printed as two hexadecimal digits for each of its 16 bytes, so a first byte of
    // 0xab gives "ab" followed by 30 zeros.
    info.second.AssetBundleHash.bytes[0] = 0xab;
    manifest->AssetBundleInfos.entries.push_back(info);
    auto* wrapper = BindWrapper<OrvixEngine::AssetBundleManifest>(*manifest);

    ScriptArray<System::String*>* names = wrapper->GetAllAssetBundles();
    ASSERT_EQ(1, names->Length());
    EXPECT_EQ("core", ScriptStringToUTF8(names->At(0)));
    // No variants were listed, and the answer is an array of length 0 that can be used without a
    // null check.
    EXPECT_EQ(0, wrapper->GetAllAssetBundlesWithVariant()->Length());
    EXPECT_EQ("ab000000000000000000000000000000",
              ScriptStringToUTF8(wrapper->GetAssetBundleHash(ScriptStringNew("core")).ToString_Impl()));
    EXPECT_EQ("00000000000000000000000000000000",
              ScriptStringToUTF8(wrapper->GetAssetBundleHash(ScriptStringNew("none")).ToString_Impl()));
    EXPECT_EQ(1, reports.CountContaining("AssetBundle with name \"none\" doesn't exist in the AssetBundleManifest."));
    // An unknown name has no dependencies, and here too the answer is an array of length 0, not
    // null.
    EXPECT_EQ(0, wrapper->GetAllDependencies(ScriptStringNew("none"))->Length());
    // The manifest's wrapper class and the type object that scripts see for it must be the same,
    // so that a load asking for this type accepts the wrapper.
    EXPECT_EQ(TypeOfManifest(), ScriptClassGetSystemType(wrapper->m_Class));
    UnloadObjectByInstanceID(manifest->GetInstanceID());
}
