/*
 * Makes the text asset class known to the engine and defines how its two strings are transferred.
 * The static registration object hands the register function to the class table, and that function
 * supplies the factory that creates instances.
 */
#include "Runtime/Mono/TextAsset/TextAsset.h"

#include "Runtime/Core/Objects/Classes/ClassRegistry.h"
#include "Runtime/Core/Objects/Classes/EngineClassTable.h"
#include "Runtime/Core/Transfer/TransferKinds.h"

namespace
{
// Stored on the script text: not editable, and a flag tools use for long texts.
constexpr TransferMetaFlags kScriptTextMetaFlags = 0x4000001;

Object* CreateTextAsset(MemoryLabel label, ObjectCreationMode mode)
{
    return NewObjectOfClass<TextAsset>(label, mode);
}

void RegisterTextAssetClass()
{
    // The base has to be known before the next call names it as the parent.
    EnsureClassRegistered(NamedObject::kClassID);
    RegisterClassInfo(TextAsset::kClassID, NamedObject::kClassID, "TextAsset", sizeof(TextAsset),
                      &CreateTextAsset, false);
}

const EngineClassRegistration s_TextAsset(TextAsset::kClassID, &RegisterTextAssetClass, nullptr, nullptr,
                                          nullptr);
} // namespace

template <class TransferFunction> void TextAsset::TransferFields(TransferFunction& transfer)
{
    transfer.Transfer(m_Script, "m_Script", kScriptTextMetaFlags);
    transfer.Transfer(m_PathName, "m_PathName", kMetaFlagNotEditable);
}
ORVIX_IMPLEMENT_OBJECT_TRANSFER(TextAsset, NamedObject)

bool TextAsset::SetScriptText(const std::string& text, int)
{
    m_Script = text;
    return true;
}

const std::string& TextAsset::GetScriptClassName() const
{
    // Static, so that the returned reference stays valid after the call.
    static const std::string s_Empty;
    return s_Empty;
}
