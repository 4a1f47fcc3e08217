// The transfers of the GUI records, for the six transfer kinds.
#include "Runtime/Mono/ScriptSerialization/Values/GUIStyleRecord.h"

#include "Runtime/Core/Objects/PPtr.h"
#include "Runtime/Core/Transfer/TransferKinds.h"
#include "Runtime/Core/Transfer/TransferMath.h"

// Each class ID gets its own static, formatted on the first call and reused afterwards. The
// returned pointer stays valid after the call because the text lives in that static, and C++ makes
// the first initialization safe when threads race.
template <int ClassID> const char* ClassIDReference<ClassID>::GetTypeString()
{
    struct TypeString
    {
        char text[64];
        TypeString() { FormatPPtrTypeString(ClassID, text, sizeof(text)); }
    };
    static const TypeString s_TypeString;
    return s_TypeString.text;
}

template struct ClassIDReference<kTexture2DClassID>;
template struct ClassIDReference<kFontClassID>;

// The background is an object reference and goes through TransferPPtr, so a style carries eight of
// these besides its font.
template <class TransferFunction> void GUIStyleState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Background, "m_Background");
    transfer.Transfer(m_TextColor, "m_TextColor");
}

template <class TransferFunction> void RectOffset::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Left, "m_Left");
    transfer.Transfer(m_Right, "m_Right");
    transfer.Transfer(m_Top, "m_Top");
    transfer.Transfer(m_Bottom, "m_Bottom");
}

// One body serves reading, writing and type-tree generation, so the order of these calls is the
// layout. Moving, adding or removing a line changes every kind together, and binary data written
// with the earlier order would no longer line up.
template <class TransferFunction> void GUIStyle::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Normal, "m_Normal");
    transfer.Transfer(m_Hover, "m_Hover");
    transfer.Transfer(m_Active, "m_Active");
    transfer.Transfer(m_Focused, "m_Focused");
    transfer.Transfer(m_OnNormal, "m_OnNormal");
    transfer.Transfer(m_OnHover, "m_OnHover");
    transfer.Transfer(m_OnActive, "m_OnActive");
    transfer.Transfer(m_OnFocused, "m_OnFocused");
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    // The two bools above are narrower than the integer that follows, so the position is realigned
    // before it. Reader and writer both pass through this call and therefore skip the same
    // padding.
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    // Realigns after the two stretch flags, so whatever follows the style starts on an aligned
    // position.
    transfer.Align();
}

// The Transfer bodies are defined in this source file, so other files can link only against the
// kinds instantiated here. A new transfer kind needs its own line below.
#define ORVIX_GUI_RECORD_TRANSFERS(Kind)                                                           \
    template void GUIStyleState::Transfer(Kind&);                                                  \
    template void RectOffset::Transfer(Kind&);                                                     \
    template void GUIStyle::Transfer(Kind&);

ORVIX_GUI_RECORD_TRANSFERS(BinaryWriter)
ORVIX_GUI_RECORD_TRANSFERS(BinaryReader)
ORVIX_GUI_RECORD_TRANSFERS(PPtrRemapper)
ORVIX_GUI_RECORD_TRANSFERS(TypeTreeGenerator)
ORVIX_GUI_RECORD_TRANSFERS(SwappedBinaryReader)
ORVIX_GUI_RECORD_TRANSFERS(ConvertingReader)

#undef ORVIX_GUI_RECORD_TRANSFERS
