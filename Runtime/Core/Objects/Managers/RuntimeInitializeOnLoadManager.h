// RuntimeInitializeOnLoadManager (global manager slot 18): the static script
// methods to run around the loading of the first scene, stored as indices
// into its class and method lists. The script runtime resolves and calls the
// methods through the scripting object bridge. Main thread.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/Managers/GameManager.h"
#include "Runtime/Core/Objects/ObjectTransfer.h"

#include <cstdint>
#include <string>

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    static constexpr int kClassID = 300;

    struct ClassInfo
    {
        std::int32_t m_AssemblyNameIndex = 0;
        std::int32_t m_NamespaceIndex = 0;
        std::string m_ClassName;
        std::int32_t m_NumOfMethods = 0;
        std::int32_t m_MethodIndex = 0;
        bool m_IsOrvixClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_AssemblyNameIndex, "m_AssemblyNameIndex");
            transfer.Transfer(m_NamespaceIndex, "m_NamespaceIndex");
            transfer.Align();
            transfer.Transfer(m_ClassName, "m_ClassName");
            transfer.Align();
            transfer.Transfer(m_NumOfMethods, "m_NumOfMethods");
            transfer.Transfer(m_MethodIndex, "m_MethodIndex");
            transfer.Align();
            transfer.Transfer(m_IsOrvixClass, "m_IsOrvixClass");
            transfer.Align();
        }
    };

    struct ClassMethodInfo
    {
        std::int32_t m_ClassIndex = 0;
        std::string m_MethodName;
        std::int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template <class TransferFunction> void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_ClassIndex, "m_ClassIndex");
            transfer.Transfer(m_MethodName, "m_MethodName");
            transfer.Align();
            transfer.Transfer(m_OrderNumber, "m_OrderNumber");
            transfer.Align();
        }
    };

    enum LoadType
    {
        kAfterFirstSceneLoad = 0,
        kBeforeFirstSceneLoad = 1,
    };

    // Every list empty.
    RuntimeInitializeOnLoadManager(MemoryLabel label, ObjectCreationMode mode);
    int GetClassID() const override { return kClassID; }

    // Load type 1: the before-engine list, then the before list; any other
    // value: the after-engine list, then the after list. Each list is copied
    // just before it runs.
    void RunLoadPass(int loadType);
    // For each index in order: looks the class up by assembly, namespace and
    // class name and the method by name (any parameter count) and invokes it
    // as a static method. A class or method that is not found is skipped
    // silently; an index outside its list is reported and skipped.
    void RunMethodList(const dynamic_array<std::int32_t>& methodIndices);

    // After the GlobalGameManager base (no fields): the fields below, in
    // declaration order, version 1. The stream aligns to 4 bytes after
    // m_NamespaceNames, m_ClassInfos, m_ClassMethodInfos and the last order
    // list, and inside the records where their Transfer says.
    ORVIX_DECLARE_OBJECT_TRANSFER

    // Serialized fields, in declaration order.
    dynamic_array<std::string> m_AssemblyNames;
    dynamic_array<std::string> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<std::int32_t> m_BeforeOrvixMethodExecutionOrders;
    dynamic_array<std::int32_t> m_AfterOrvixMethodExecutionOrders;
    dynamic_array<std::int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<std::int32_t> m_AfterMethodExecutionOrders;
};
