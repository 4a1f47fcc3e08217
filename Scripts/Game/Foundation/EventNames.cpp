// Registration of the two event-name holder classes (image "Kelvandor.dll").
#include "Scripts/Game/Foundation/EventNames.h"

#include "Platform/ScriptRuntime/ScriptClassBuilder.h"
#include "Scripts/Game/GameImage.h"

namespace Kelvandor
{
// The fields take their values from the EventNames functions, not from literals, so a text changed
// in the header's list changes here as well.
void BootEventNames::StaticCtor()
{
    BootFinished = EventNames::BootFinished();
    ConnectionStatusChanged = EventNames::ConnectionStatusChanged();
}

void StoreEventNames::StaticCtor()
{
    XmlStoreLoaded = EventNames::XmlStoreLoaded();
    CurrencyChanged = EventNames::CurrencyChanged();
    PlayerStoreReady = EventNames::PlayerStoreReady();
    LevelUnlockedEvent = EventNames::LevelUnlockedEvent();
    TrackUnlocked = EventNames::TrackUnlocked();
}

namespace
{
ORVIX_SCRIPT_CLASS(BootEventNames, kGameImage, kGameNamespace)
{
    // Abstract and sealed together mark a static class: it can be neither instantiated nor derived
    // from.
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    ORVIX_STATIC_FIELDS(BootFinished, ConnectionStatusChanged);
}

ORVIX_SCRIPT_CLASS(StoreEventNames, kGameImage, kGameNamespace)
{
    builder.Flags(kScriptTypeAttrPublic | kScriptTypeAttrAbstract | kScriptTypeAttrSealed);
    ORVIX_STATIC_CONSTRUCTOR();
    // A new field needs three entries: its declaration, its assignment in StaticCtor and its name
    // in this list.
    ORVIX_STATIC_FIELDS(XmlStoreLoaded, CurrencyChanged, PlayerStoreReady, LevelUnlockedEvent,
                        TrackUnlocked);
}
} // namespace
} // namespace Kelvandor
