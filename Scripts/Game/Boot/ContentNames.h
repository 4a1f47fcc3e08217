// The texts that name the game's shipped content: catalog groups and keys,
// the data tables' asset names, the catalog's own bundle and the song and
// segment naming. Plain ASCII literals: the song importer and the content
// build include this header without the script runtime; the script side
// reads them through ContentKeys and StartupAssetNames.
#pragma once

namespace Kelvandor
{
// Catalog constants, in their table order (other code uses the indices).
// 0: the per-song key of the segment bundle, and the songs table's asset name.
inline constexpr const char* SongTableNameText = "songs";
// 1: the per-song key of the bundle whose assets load as a whole.
inline constexpr const char* SongAllAssetsKeyText = "segments";
// 2: the data bundle's group, and its entry's key in that group.
inline constexpr const char* DataGroupNameText = "data";
// 3: the per-song key of the song's own bundle (music clip, song texture).
inline constexpr const char* SongBundleKeyText = "music";
// 4: the group of the item bundles, keyed by item names.
inline constexpr const char* ItemGroupNameText = "items";
// 5: the listed textures' key in the item group; the same word as the tween
// kit's colour property (BeatObject::ColorProperty), which names an item's
// paint-variant textures too.
inline constexpr const char* TextureBundleKeyText = "color";
// 6: the item variant prefabs' key in the item group.
inline constexpr const char* ItemVariantBundleKeyText = "variants";

// The data tables' asset names 1 to 5 (0 is SongTableNameText).
inline constexpr const char* DataTableName1Text = "levels";
inline constexpr const char* DataTableName2Text = "tuning";
inline constexpr const char* DataTableName3Text = "catalogue";
inline constexpr const char* DataTableName4Text = "effects";
inline constexpr const char* DataTableName5Text = "rewards";

// A song's catalog group and record name: the prefix, then the id in decimal.
inline constexpr const char* SongGroupPrefixText = "song";
// An entry whose text is exactly this names a shipped bundle.
inline constexpr const char* LocalMarkerText = "local";
// The catalog's own bundle on the content server and its text asset.
inline constexpr const char* CatalogBundleNameText = "catalog";
inline constexpr const char* CatalogAssetNameText = "Catalog";
// The preference holding the last downloaded catalog text.
inline constexpr const char* CatalogCacheKeyText = "KelvandorCatalogText";
// Between a failed catalog download's error and its address in the log.
inline constexpr const char* CatalogErrorSeparatorText = " at ";

// A track segment's name: the prefix, the song id (one digit, the sixth
// character of the part before the hyphen), then the hyphen and the piece.
inline constexpr const char* SegmentNamePrefix = "Track";
inline constexpr const char* SegmentNamePiece = "-Slab";
// A song's music clip and texture asset names: the prefix and the song id.
inline constexpr const char* MusicNamePrefix = "Music";
inline constexpr const char* SongTextureNamePrefix = "Cover";
// An item's picture in its bundle: the prefix, then the item's name without
// its first three characters.
inline constexpr const char* ItemPicturePrefix = "Picture";
// The two variant prefabs of an item, its theme's hit effects: a prefix, then
// the item's name. The prefixes are the beat objects' hit-effect names
// (BeatObject::HitEffectPrefix, the kind's name in lower case,
// BeatObject::HitEffectSeparator), tap then hold, so the pool's entries are
// found by the notes; the content build reads them from here.
inline constexpr const char* ItemVariantPrefixA = "HitEffect_tap_";
inline constexpr const char* ItemVariantPrefixB = "HitEffect_hold_";
// The children of an item prefab that the item carousel drives.
inline constexpr const char* ItemParticleChild = "Particles";
inline constexpr const char* ItemDecorChild = "Decor";
inline constexpr const char* LoopTag = "Loop";
inline constexpr const char* FinishTag = "Finish";
// Parts of the names of the item renderer's two materials, found by them:
// the body's paint, glow and shine, and the decoration's fade.
inline constexpr const char* ItemHighlightMaterialName = "Highlight";
inline constexpr const char* ItemDecorMaterialName = "DecorFade";
} // namespace Kelvandor
