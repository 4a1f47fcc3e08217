// Kinds A to E behind an engine component: a test component whose
// transfers call the script-field entries after its own fields, as a script
// component's do. Cloning its GameObject copies the script's fields (kinds
// A and B) and points the clone's reference at the clone's child (kind C
// writing back); collecting its references (kind C without write-back)
// finds the object its script refers to; its type tree (kind D) follows
// the component's own fields; written to a file with type trees and read
// back through the converting reader (kind E), it equals the binary read.
#include "Runtime/Core/Lifecycle/AddComponent.h"
#include "Runtime/Core/Lifecycle/CloneObject.h"
#include "Runtime/Core/Lifecycle/DestroyObject.h"
#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Objects/EditorExtension.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"
#include "Runtime/Core/Scene/GameObject/Component.h"
#include "Runtime/Core/Scene/GameObject/GameObject.h"
#include "Runtime/Core/Scene/Transform/Transform.h"
#include "Runtime/Core/SerializedFile/AssetFile.h"
#include "Runtime/Core/SerializedFile/ObjectSerialization.h"
#include "Runtime/Core/SerializedFile/SerializedFileWriter.h"
#include "Runtime/Core/Transfer/Cache/MemoryCache.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TypeTree/TypeTree.h"
#include "Runtime/Mono/ManagedWrapper.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/ConvertingReadCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/PPtrRemapCommands.h"
#include "Runtime/Mono/ScriptSerialization/Kinds/TypeTreeCommands.h"
#include "Runtime/Mono/ScriptingObjectAPI.h"
#include "Runtime/Mono/ScriptingRuntimeAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "SerializationTestClasses.h"
#include "SerializationTestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <type_traits>

using namespace SerializationTests;

// Holds a ComponentScript instance (by a pinned handle) and transfers its
// fields after the component's own. Claims the engine class TextMesh, which
// this program does not link.
class ScriptFieldsTestComponent : public Orvix::Component
{
public:
    static constexpr int kClassID = 102;
    ScriptFieldsTestComponent(MemoryLabel label, ObjectCreationMode mode)
        : Component(label, mode),
          m_Handle(ScriptingGCHandleNew(ScriptingObjectNew(ScriptClassOf<ComponentScript>())))
    {
    }
    ~ScriptFieldsTestComponent() override { ScriptingGCHandleFree(m_Handle); }
    int GetClassID() const override { return kClassID; }
    ORVIX_DECLARE_OBJECT_TRANSFER

    ComponentScript* Script() const
    {
        return static_cast<ComponentScript*>(ScriptingGCHandleGetTarget(m_Handle));
    }

private:
    std::uint32_t m_Handle;
};

// The script keeps its objects alive as the component's own strong
// references would, so the collector follows them.
template <class TransferFunction>
void ScriptFieldsTestComponent::TransferFields(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        transfer.PushMetaFlag(kMetaFlagStrongReference);
    TransferScriptFields(transfer, Script(), ScriptClassOf<ComponentScript>(), nullptr);
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapper>)
        transfer.PopMetaFlag();
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(ScriptFieldsTestComponent, Component)

namespace
{
template <class T> Object* CreateScriptFieldsTestObject(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<T>(label, mode);
}

void RegisterScriptFieldsTestComponent()
{
    EnsureClassRegistered(Orvix::Component::kClassID);
    RegisterClassInfo(ScriptFieldsTestComponent::kClassID, Orvix::Component::kClassID,
                      "TextMesh", sizeof(ScriptFieldsTestComponent),
                      &CreateScriptFieldsTestObject<ScriptFieldsTestComponent>, false);
}
const EngineClassRegistration s_ScriptFieldsTestComponent(ScriptFieldsTestComponent::kClassID,
                                                          &RegisterScriptFieldsTestComponent,
                                                          nullptr, nullptr, nullptr);

class ScriptComponentTransferTest : public EngineValueTest
{
protected:
    // root (the component) > child; the script points at the child's
    // Transform and at an object outside the hierarchy.
    void SetUp() override
    {
        m_Root = CreateGameObjectWithComponents("root", {"Transform"});
        m_Child = CreateGameObjectWithComponents("child", {"Transform"});
        ASSERT_TRUE(m_Root != nullptr && m_Child != nullptr);
        m_Child->GetTransform()->SetParent(m_Root->GetTransform());
        std::string error;
        m_Component = static_cast<ScriptFieldsTestComponent*>(
            AddComponentChecked(*m_Root, ScriptFieldsTestComponent::kClassID, nullptr, &error));
        ASSERT_NE(nullptr, m_Component) << error;
        m_Asset = Object::CreateByClassID(EditorExtension::kClassID, kInstanceIDNone,
                                          kMemBaseObject, kCreateObjectDefault);
        ComponentScript* script = m_Component->Script();
        script->m_Child = static_cast<OrvixEngine::Component*>(
            GetOrCreateManagedWrapper(m_Child->GetTransform()));
        script->m_Asset = static_cast<OrvixEngine::Object*>(GetOrCreateManagedWrapper(m_Asset));
        script->m_Value = 41;
        ASSERT_TRUE(script->m_Child != nullptr && script->m_Asset != nullptr);
    }
    void TearDown() override
    {
        for (Orvix::GameObject* gameObject : {m_Clone, m_Root})
        {
            if (gameObject != nullptr)
                DestroyGameObjectHierarchy(*gameObject);
        }
        DestroyObjectNow(m_Asset);
    }

    Orvix::GameObject* m_Root = nullptr;
    Orvix::GameObject* m_Child = nullptr;
    Orvix::GameObject* m_Clone = nullptr;
    ScriptFieldsTestComponent* m_Component = nullptr;
    Object* m_Asset = nullptr;
};

TEST_F(ScriptComponentTransferTest, CloneTakesTheFieldsAndPointsAtTheClonesChild)
{
    m_Clone = static_cast<Orvix::GameObject*>(CloneObject(*m_Root));
    ASSERT_NE(nullptr, m_Clone);
    Transform& cloneTransform = *m_Clone->GetTransform();
    ASSERT_EQ(1, cloneTransform.GetChildrenCount());
    Transform& cloneChild = cloneTransform.GetChild(0);
    ASSERT_NE(m_Child->GetTransform(), &cloneChild);

    ScriptFieldsTestComponent* component = nullptr;
    for (int i = 0; i < m_Clone->GetComponentCount(); ++i)
    {
        if (m_Clone->GetComponentAtIndex(i).GetClassID() == ScriptFieldsTestComponent::kClassID)
            component = static_cast<ScriptFieldsTestComponent*>(&m_Clone->GetComponentAtIndex(i));
    }
    ASSERT_NE(nullptr, component);
    ComponentScript* script = component->Script();
    ASSERT_NE(m_Component->Script(), script);
    EXPECT_EQ(41, script->m_Value);
    EXPECT_EQ(cloneChild.GetInstanceID(), GetInstanceIDFromScriptingWrapper(script->m_Child));
    EXPECT_EQ(m_Asset->GetInstanceID(), GetInstanceIDFromScriptingWrapper(script->m_Asset))
        << "outside references stay";
    EXPECT_EQ(m_Child->GetTransform()->GetInstanceID(),
              GetInstanceIDFromScriptingWrapper(m_Component->Script()->m_Child))
        << "the source is untouched";
}

TEST_F(ScriptComponentTransferTest, CollectingFindsWhatTheScriptRefersTo)
{
    std::set<InstanceID> collected;
    CollectReferencedObjects(*m_Component, collected);
    EXPECT_EQ(1u, collected.count(m_Asset->GetInstanceID()));
    EXPECT_EQ(1u, collected.count(m_Child->GetTransform()->GetInstanceID()));
    ComponentScript* script = m_Component->Script();
    EXPECT_EQ(m_Asset->GetInstanceID(), GetInstanceIDFromScriptingWrapper(script->m_Asset))
        << "collecting changes no reference";

    TypeTree tree;
    GenerateTypeTree(*m_Component, tree, kTransferNoFlags);
    const TypeTreeCursor child = tree.Root().FindChildByPath("m_Child");
    ASSERT_TRUE(child);
    EXPECT_STREQ("PPtr<$Component>", child.Type());
    EXPECT_TRUE(tree.Root().FindChildByPath("m_GameObject")) << "the component's fields first";
}

// The component in a file with type trees, once under its own tree (read
// natively) and once under a tree whose script field differs in version
// only (read through the converting reader): both reads give the same
// script fields.
TEST_F(ScriptComponentTransferTest, FileWithTypeTreesReadsBackThroughTheConvertingReader)
{
    constexpr int kClassID = ScriptFieldsTestComponent::kClassID;
    TypeTree own;
    GenerateTypeTree(*m_Component, own, kTransferNoFlags);
    TypeTree older = own;
    const TypeTreeCursor value = older.Root().FindChildByPath("m_Value");
    ASSERT_TRUE(value);
    older.NodeAt(value).m_Version = 2;
    dynamic_array<std::uint8_t> data(kMemTempAlloc);
    WriteObjectToMemory(*m_Component, data, kTransferNoFlags);

    struct Read
    {
        bool converted = false;
        ComponentScript* script = nullptr;
    };
    std::vector<Object*> reads;
    const auto readUnder = [&](const TypeTree& tree)
    {
        SerializedFileWriter writer(SerializedFileWriterSettings{});
        writer.AddType(kClassID, &tree);
        EXPECT_TRUE(writer.AddObjectData(1, kClassID, kClassID, data.data(), data.size()));
        dynamic_array<std::uint8_t> bytes(kMemTempAlloc);
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        AssetFileRef file(AssetFile::Create());
        EXPECT_EQ(kAssetFileOpened, file->InitializeRead(std::make_unique<MemoryCacheReader>(bytes),
                                                         ResourceImageSet(), 0, 0, 0xFFFFFFFFu));
        Object* object = Object::CreateByClassID(kClassID, kInstanceIDNone, kMemBaseObject,
                                                 kCreateObjectDefault);
        reads.push_back(object);
        auto* component = static_cast<ScriptFieldsTestComponent*>(object);
        component->Script()->m_Value = 0;
        Read read;
        file->ReadObject(1, 0, false, nullptr, &read.converted, *component);
        read.script = component->Script();
        return read;
    };
    const Read binary = readUnder(own);
    const Read converted = readUnder(older);
    EXPECT_FALSE(binary.converted);
    EXPECT_TRUE(converted.converted);
    EXPECT_EQ(41, binary.script->m_Value);
    EXPECT_EQ(41, converted.script->m_Value);
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(binary.script->m_Child),
              GetInstanceIDFromScriptingWrapper(converted.script->m_Child));
    EXPECT_EQ(GetInstanceIDFromScriptingWrapper(binary.script->m_Asset),
              GetInstanceIDFromScriptingWrapper(converted.script->m_Asset));
    for (Object* object : reads)
        DestroyObjectNow(object);
}
} // namespace
