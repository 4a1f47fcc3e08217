// The event names: one text per identifier, and the two holder classes carry
// the listed texts in their order.
#include "Scripts/Game/Foundation/EventNames.h"

#include "Platform/ScriptRuntime/ScriptMetadata.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{
using namespace Kelvandor;

// Reads the field names from the class metadata in declaration order, so the caller can check the
// order as well as the names.
std::vector<std::string> StaticFieldNames(const char* className)
{
    std::vector<std::string> names;
    const ScriptClass* klass = ScriptFindClass("Kelvandor", className);
    // An unknown class gives an empty list, and the caller's comparison then fails instead of
    // reading through null.
    if (klass == nullptr)
        return names;
    for (std::int32_t i = 0; i < klass->fieldCount; ++i)
        names.push_back(klass->fields[i].name);
    return names;
}

TEST(EventNames, EveryIdentifierHasATextOfItsOwn)
{
    // The set compares the characters and not the addresses, so two identifiers with the same text
    // collapse into one element and the sizes below differ.
    const std::set<std::string_view> texts(std::begin(EventNames::kAllTexts),
                                           std::end(EventNames::kAllTexts));
    EXPECT_EQ(std::size(EventNames::kAllTexts), texts.size());
    // Interned once: each call gives the same string.
    EXPECT_EQ(EventNames::TrackUnlocked(), EventNames::TrackUnlocked());
}

TEST(EventNames, TheHolderClassesCarryTheListedTextsInTheirOrder)
{
    EXPECT_EQ((std::vector<std::string>{"BootFinished", "ConnectionStatusChanged"}),
              StaticFieldNames("BootEventNames"));
    EXPECT_EQ((std::vector<std::string>{"XmlStoreLoaded", "CurrencyChanged", "PlayerStoreReady",
                                        "LevelUnlockedEvent", "TrackUnlocked"}),
              StaticFieldNames("StoreEventNames"));
    // This array and the next are matched by index alone, so a new name has to go to the same
    // place in both.
    const System::String* holders[] = {
        BootEventNames::BootFinished,      BootEventNames::ConnectionStatusChanged,
        StoreEventNames::XmlStoreLoaded,   StoreEventNames::CurrencyChanged,
        StoreEventNames::PlayerStoreReady, StoreEventNames::LevelUnlockedEvent,
        StoreEventNames::TrackUnlocked};
    const System::String* listed[] = {
        EventNames::BootFinished(),     EventNames::ConnectionStatusChanged(),
        EventNames::XmlStoreLoaded(),   EventNames::CurrencyChanged(),
        EventNames::PlayerStoreReady(), EventNames::LevelUnlockedEvent(),
        EventNames::TrackUnlocked()};
    // These are pointers, so the comparison is by address: a holder field must carry the very
    // string that EventNames returns, and an equal text in another object would fail.
    for (std::size_t i = 0; i < std::size(holders); ++i)
        EXPECT_EQ(listed[i], holders[i]) << i;
}
} // namespace
