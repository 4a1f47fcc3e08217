// The catalogue records the stores bring themselves in line with: the level
// set (the boot loader's first data table) and the shop catalogue (its third:
// the track, racer, upgrade, pack and special items, the textures, the
// palette and the content version). Field-only, members in field order.
#pragma once

#include "Scripts/Game/Foundation/Records/GameRecords.h"

namespace Kelvandor
{
struct ModeConfig : System::Object
{
    System::String* levelName;
    std::int32_t beatMapNumber;
    bool startsUnlocked;

    void Ctor() {}
};

struct LevelConfig : System::Object
{
    System::String* name;
    ModeConfig* mode0;
    ModeConfig* mode1;

    void Ctor() {}
};

struct LevelSet : System::Object
{
    System::String* id;
    OrvixEngine::Object* ref;
    RecordList<LevelConfig*>* levels;

    void Ctor() {}
};

struct ShopItem : System::Object
{
    System::String* id;
    System::String* itemType;
    // The currency the price is paid in.
    System::String* currencyId;
    float price;

    void Ctor() {}
};

struct TrackItem : ShopItem
{
    System::String* title;
    System::String* info;
    System::String* artist;

    void Ctor() {}
};

struct UpgradeItem : ShopItem
{
    OrvixEngine::Object* ref;

    void Ctor() {}
};

struct PackItem : ShopItem
{
    // The currency amount the pack gives.
    std::int32_t amount;

    void Ctor() {}
};

struct SpecialItem : ShopItem
{
    void Ctor() {}
};

struct RacerItem : System::Object
{
    System::String* id;
    OrvixEngine::Object* linkA;
    OrvixEngine::Object* linkB;
    float price;
    std::int32_t value;
    OrvixEngine::Object* refA;
    OrvixEngine::Object* refB;
    std::int32_t racerValue;
    float costFactor;
    OrvixEngine::Object* linkC;
    System::String* name;

    void Ctor() {}
};

struct TextureEntry : System::Object
{
    System::String* name;

    void Ctor() {}
};

struct ShopCatalogue : System::Object
{
    System::String* version;
    OrvixEngine::Object* linkA;
    OrvixEngine::Object* linkB;
    RecordList<PackItem*>* packsA;
    RecordList<PackItem*>* packsB;
    RecordList<TrackItem*>* tracks;
    SpecialItem* specialA;
    PackItem* specialB;
    ShopItem* specialC;
    RecordList<UpgradeItem*>* upgrades;
    RecordList<RacerItem*>* racers;
    RecordList<TextureEntry*>* textures;
    // Six hex digits each, RRGGBB.
    RecordList<System::String*>* palette;
    System::String* placeholderTexture;
    // The content's version line, shown by the settings popup.
    System::String* contentVersion;

    void Ctor() {}
};
} // namespace Kelvandor
