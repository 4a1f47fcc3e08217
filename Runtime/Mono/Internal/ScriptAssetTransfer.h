// The serialized form of the script asset set: a node "m_Scripts" of type
// "set" holding an "Array" of "data" references of type "PPtr<MonoScript>".
// The set is copied into a plain array for the transfer and rebuilt from it
// afterwards, so stored order and duplicates never reach the set.
#pragma once

#include "Runtime/Base/Containers/dynamic_array.h"
#include "Runtime/Core/Objects/InstanceID.h"
#include "Runtime/Core/Transfer/SerializeTraits.h"
#include "Runtime/Mono/ScriptingManager.h"

struct StoredScriptAssetReference
{
    InstanceID m_InstanceID = kInstanceIDNone;

    static const char* GetTypeString() { return "PPtr<MonoScript>"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.TransferPPtr(m_InstanceID);
    }
};

struct StoredScriptAssets : dynamic_array<StoredScriptAssetReference>
{
    using dynamic_array::dynamic_array;
};

template <> struct SerializeTraits<StoredScriptAssets>
{
    static const char* GetTypeString() { return "set"; }
    template <class TransferFunction>
    static void Transfer(StoredScriptAssets& data, TransferFunction& transfer)
    {
        transfer.TransferArray(data, kMetaFlagNone);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr bool kMightContainPPtr = true;
};

template <class TransferFunction>
void TransferScriptAssetSet(TransferFunction& transfer, ScriptAssetSet& set)
{
    // Filled first, so a reader that finds no stored field leaves the set.
    StoredScriptAssets stored(kMemTempAlloc);
    for (InstanceID instanceID : set)
        stored.push_back({instanceID});
    transfer.Transfer(stored, "m_Scripts");
    if constexpr (TransferFunction::IsWriting())
        return;
    // Readers and a remapping pass that wrote IDs back: ordered, no
    // duplicates.
    set.Clear();
    for (const StoredScriptAssetReference& reference : stored)
        set.Insert(reference.m_InstanceID);
}
