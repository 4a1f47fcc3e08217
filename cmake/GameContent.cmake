# The game's content build: the song importer over the installed Debian songs
# (fretsonfire-songs-muldjord, then fretsonfire-songs-sectoid) into
# <build>/Game/Import, then the data builder over each description of
# Data/Game/Content into the bundles of <build>/Game/Data/Raw/Bundles/ios
# (the shipped bundles' folder of the phone platform), the beat maps beside
# them in the streaming-assets folder, and the manifest with every bundle's
# MD5; the game's two scenes from Data/Game/Scenes/game.json (the start
# scene at build index 0, the game scene at 1) into <build>/Game/Data with
# the information property list <build>/Game/Info.json. Each step has its
# inputs declared, so it runs again only when they change. Targets
# `orvix-game-content` and `orvix-game-scenes`.
set(ORVIX_GAME_DIR ${CMAKE_BINARY_DIR}/Game)
set(ORVIX_GAME_IMPORT ${ORVIX_GAME_DIR}/Import)
set(ORVIX_GAME_RAW ${ORVIX_GAME_DIR}/Data/Raw)
set(ORVIX_GAME_BUNDLES ${ORVIX_GAME_RAW}/Bundles/ios)
set(ORVIX_GAME_TABLES ${PROJECT_SOURCE_DIR}/Data/Game/Tables)
set(ORVIX_GAME_CONTENT_SOURCE ${PROJECT_SOURCE_DIR}/Data/Game/Content)
set(ORVIX_GAME_SONGS_ROOT /usr/share/games/fretsonfire/data/songs)
# Songs 1 to 8, in this order.
set(ORVIX_GAME_SONG_FOLDERS
    muldjord/armygeddon muldjord/chaos_god muldjord/internal_degeneration muldjord/mutilated_mime
    "sectoid/Escape from chaosland" sectoid/Feelings "sectoid/Metal madness" "sectoid/War of freedom")
set(ORVIX_GAME_ITEMS racer_1 racer_2 racer_3 racer_4)
# The shop catalogue's names of those racers: an item's prefab, picture and
# catalog key (the ids name the bundles and the theme hit effects).
set(ORVIX_GAME_ITEM_NAMES Comet Viper Nova Tempest)
set(ORVIX_GAME_ITEM_ICONS trophy-bronze trophy-gold starred semi-starred)
set(ORVIX_GAME_ITEM_COLORS "[0.8, 0.5, 0.2, 1]" "[0.9, 0.8, 0.2, 1]" "[0.3, 0.6, 0.9, 1]" "[0.7, 0.3, 0.8, 1]")

set(importOutputs ${ORVIX_GAME_IMPORT}/songs.json)
set(rawBeatMaps "")
set(beatMapAssets "")
set(songId 0)
# One import per song, so they run side by side.
foreach(folder IN LISTS ORVIX_GAME_SONG_FOLDERS)
  math(EXPR songId "${songId} + 1")
  set(path ${ORVIX_GAME_SONGS_ROOT}/${folder})
  set(songInputs "")
  foreach(file song.ini song.ogg guitar.ogg notes.mid)
    list(APPEND songInputs ${path}/${file})
  endforeach()
  if(EXISTS ${path}/label.png)
    list(APPEND songInputs ${path}/label.png)
  endif()
  set(songOutputs ${ORVIX_GAME_IMPORT}/Music${songId}.ogg ${ORVIX_GAME_IMPORT}/Cover${songId}.png)
  foreach(level 1 2 3 4)
    set(beatMap beatmap_${songId}_${level})
    list(APPEND songOutputs ${ORVIX_GAME_IMPORT}/${beatMap}.txt)
    list(APPEND rawBeatMaps ${ORVIX_GAME_RAW}/${beatMap}.txt)
    string(APPEND beatMapAssets
           ",\n    {\"textAsset\": {\"name\": \"${beatMap}\", \"file\": \"${ORVIX_GAME_IMPORT}/${beatMap}.txt\"}}")
  endforeach()
  add_custom_command(
    OUTPUT ${songOutputs}
    COMMAND orvix-song-importer --song ${songId} ${ORVIX_GAME_IMPORT} ${path}
    DEPENDS orvix-song-importer ${songInputs}
    COMMENT "Importing song ${songId}: ${folder}"
    VERBATIM)
  list(APPEND importOutputs ${songOutputs})
endforeach()
add_custom_command(
  OUTPUT ${ORVIX_GAME_IMPORT}/songs.json
  COMMAND orvix-song-importer --table ${songId} ${ORVIX_GAME_IMPORT}
  DEPENDS orvix-song-importer
  COMMENT "Writing the songs table"
  VERBATIM)
# The beat maps in the streaming-assets folder, as the song player reads them.
add_custom_command(
  OUTPUT ${rawBeatMaps}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVIX_GAME_RAW}
  COMMAND ${CMAKE_COMMAND} -E copy ${importOutputs} ${ORVIX_GAME_RAW}
  COMMAND ${CMAKE_COMMAND} -E remove ${ORVIX_GAME_RAW}/songs.json
  DEPENDS ${importOutputs}
  COMMENT "Placing the game's beat maps"
  VERBATIM)

set(ORVIX_GAME_BUNDLE_NAMES "")
set(ORVIX_GAME_BUNDLE_FILES "")
# One bundle from a description template of Data/Game/Content, configured
# with the variables in scope; further arguments are its input files.
function(orvix_game_bundle name template)
  set(description ${CMAKE_BINARY_DIR}/GameContent/${name}.json)
  configure_file(${ORVIX_GAME_CONTENT_SOURCE}/${template} ${description} @ONLY)
  set(built ${CMAKE_BINARY_DIR}/GameContent/${name})
  add_custom_command(
    OUTPUT ${ORVIX_GAME_BUNDLES}/${name}
    COMMAND orvix-data-builder ${description} ${built}
    COMMAND ${CMAKE_COMMAND} -E copy ${built}/bundle.orvixraw ${ORVIX_GAME_BUNDLES}/${name}
    DEPENDS orvix-data-builder ${description} ${ARGN}
    COMMENT "Building the game bundle ${name}"
    VERBATIM)
  set(ORVIX_GAME_BUNDLE_NAMES ${ORVIX_GAME_BUNDLE_NAMES} ${name} PARENT_SCOPE)
  set(ORVIX_GAME_BUNDLE_FILES ${ORVIX_GAME_BUNDLE_FILES} ${ORVIX_GAME_BUNDLES}/${name} PARENT_SCOPE)
endfunction()

set(ORVIX_GAME_BEAT_MAP_ASSETS "${beatMapAssets}")
orvix_game_bundle(data data-bundle.json.in ${importOutputs} ${ORVIX_GAME_TABLES}/LevelSet.json
                  ${ORVIX_GAME_TABLES}/RaceTuning.json ${ORVIX_GAME_TABLES}/ShopCatalogue.json
                  ${ORVIX_GAME_TABLES}/Effects.json ${ORVIX_GAME_TABLES}/RewardConfig.json)
# The combo themes' textures, three levels of each decorated material (the
# material's name, its '_' kept as the separator, then the level), go into
# each song's all-assets bundle, where the theme swappers look them up.
set(ORVIX_GAME_SHADERS ${PROJECT_SOURCE_DIR}/Data/Game/Shaders)
set(themeTextureRoot /usr/share/glmark2/textures)
# Level 0 stays grey as the track was, so the green racer stands out on it.
set(themeTextures
    Track_Floor_0 png jellyfish-caustics-01.png
    Track_Floor_1 jpg terrain-grasslight-512.jpg
    Track_Floor_2 png nasa1.png
    Track_Side_0 png jellyfish-caustics-02.png
    Track_Side_1 jpg terrain-backgrounddetailed6.jpg
    Track_Side_2 png nasa2.png)
set(themeTextureAssets "")
set(themeTextureFiles "")
list(LENGTH themeTextures themeTextureWords)
math(EXPR themeTextureLast "${themeTextureWords} - 1")
foreach(at RANGE 0 ${themeTextureLast} 3)
  math(EXPR kindAt "${at} + 1")
  math(EXPR fileAt "${at} + 2")
  list(GET themeTextures ${at} textureName)
  list(GET themeTextures ${kindAt} textureKind)
  list(GET themeTextures ${fileAt} textureFile)
  string(APPEND themeTextureAssets ",\n    {\"texture\": {\"name\": \"${textureName}\", "
         "\"${textureKind}\": \"${themeTextureRoot}/${textureFile}\"}}")
  list(APPEND themeTextureFiles ${themeTextureRoot}/${textureFile})
endforeach()
# The rails' particle renderers read their shader text beside the description.
configure_file(${PROJECT_SOURCE_DIR}/Data/Game/Scenes/Particle.shader ${CMAKE_BINARY_DIR}/GameContent/Particle.shader
               COPYONLY)
set(segmentShaders ${ORVIX_GAME_SHADERS}/Race/ThemeBlend.shader ${CMAKE_BINARY_DIR}/GameContent/Particle.shader)
foreach(SONG_ID RANGE 1 8)
  orvix_game_bundle(music${SONG_ID} song-bundle.json.in ${ORVIX_GAME_IMPORT}/Music${SONG_ID}.ogg
                    ${ORVIX_GAME_IMPORT}/Cover${SONG_ID}.png)
  set(SEGMENT_BUNDLE segments${SONG_ID})
  set(SEGMENT_THEME_TEXTURES "")
  orvix_game_bundle(${SEGMENT_BUNDLE} segment-bundle.json.in ${segmentShaders})
  set(SEGMENT_BUNDLE segmentsall${SONG_ID})
  set(SEGMENT_THEME_TEXTURES "${themeTextureAssets}")
  orvix_game_bundle(${SEGMENT_BUNDLE} segment-bundle.json.in ${segmentShaders} ${themeTextureFiles})
endforeach()
# The item variants' prefixes are the game's (ContentNames.h), so the boot and
# the beat objects find what is shipped.
set(contentNames ${PROJECT_SOURCE_DIR}/Scripts/Game/Boot/ContentNames.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${contentNames})
set(variantPrefixes "")
foreach(which A B)
  file(STRINGS ${contentNames} prefixLine REGEX "ItemVariantPrefix${which} = \"[^\"]*\"")
  if(NOT prefixLine MATCHES "= \"([^\"]*)\"")
    message(FATAL_ERROR "No ItemVariantPrefix${which} in ${contentNames}")
  endif()
  list(APPEND variantPrefixes ${CMAKE_MATCH_1})
endforeach()
# The item prefabs' child and material names, and the paint textures' name,
# are the carousel's (ContentNames.h).
function(orvix_content_name variable name)
  file(STRINGS ${contentNames} nameLine REGEX "${name} = \"[^\"]*\"")
  if(NOT nameLine MATCHES "= \"([^\"]*)\"")
    message(FATAL_ERROR "No ${name} in ${contentNames}")
  endif()
  set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
endfunction()
orvix_content_name(ITEM_PARTICLE_CHILD ItemParticleChild)
orvix_content_name(ITEM_DECOR_CHILD ItemDecorChild)
orvix_content_name(ITEM_LOOP_TAG LoopTag)
orvix_content_name(ITEM_FINISH_TAG FinishTag)
orvix_content_name(ITEM_HIGHLIGHT_MATERIAL ItemHighlightMaterialName)
orvix_content_name(ITEM_DECOR_MATERIAL ItemDecorMaterialName)
orvix_content_name(paintTextureKey TextureBundleKeyText)
set(itemShaders ${ORVIX_GAME_SHADERS}/Items/ItemPaint.shader ${ORVIX_GAME_SHADERS}/Items/DecorFade.shader
    ${CMAKE_BINARY_DIR}/GameContent/Particle.shader)
set(variantAssets "")
foreach(ITEM ITEM_NAME ICON ITEM_COLOR IN ZIP_LISTS ORVIX_GAME_ITEMS ORVIX_GAME_ITEM_NAMES ORVIX_GAME_ITEM_ICONS
        ORVIX_GAME_ITEM_COLORS)
  string(SUBSTRING ${ITEM_NAME} 3 -1 ITEM_SHORT)
  set(ITEM_ICON /usr/share/icons/Adwaita/48x48/legacy/${ICON}.png)
  orvix_game_bundle(item-${ITEM} item-bundle.json.in ${ITEM_ICON} ${itemShaders})
  foreach(prefix IN LISTS variantPrefixes)
    if(variantAssets)
      string(APPEND variantAssets ",")
    endif()
    string(APPEND variantAssets "\n    {\"path\": \"Assets/Items/${prefix}${ITEM}.prefab\", \"gameObject\": "
           "{\"name\": \"${prefix}${ITEM}\", \"components\": [{\"class\": \"MeshFilter\", \"mesh\": \"cube\"}, "
           "{\"class\": \"MeshRenderer\", \"material\": {\"shader\": \"Internal-ForwardDiffuse.shader\", "
           "\"color\": ${ITEM_COLOR}}}]}}")
  endforeach()
endforeach()
set(ORVIX_GAME_VARIANT_ASSETS "${variantAssets}")
orvix_game_bundle(variants variants-bundle.json.in)
# The six paints of the carousel's items, the texture bundle key's text then
# 1 to 6: icons whose middles are one colour, so a painted face shows it.
set(paintIcons legacy/emblem-favorite devices/drive-removable-media devices/computer
    mimetypes/application-x-addon places/folder legacy/folder-new)
set(paintAssets "")
set(paintFiles "")
set(paintNumber 0)
foreach(icon IN LISTS paintIcons)
  math(EXPR paintNumber "${paintNumber} + 1")
  set(iconFile /usr/share/icons/Adwaita/48x48/${icon}.png)
  string(APPEND paintAssets ",\n    {\"texture\": {\"name\": \"${paintTextureKey}${paintNumber}\", \"png\": \"${iconFile}\"}}")
  list(APPEND paintFiles ${iconFile})
endforeach()
set(ORVIX_GAME_PAINT_TEXTURES "${paintAssets}")
orvix_game_bundle(textures textures-bundle.json.in ${paintFiles})
orvix_game_bundle(catalog catalog-bundle.json.in ${ORVIX_GAME_CONTENT_SOURCE}/catalog.json)

# The manifest: every bundle above with the MD5 of its bytes, as bundle "ios".
set(manifestDescription ${CMAKE_BINARY_DIR}/GameContent/manifest.json)
add_custom_command(
  OUTPUT ${ORVIX_GAME_BUNDLES}/ios
  COMMAND ${CMAKE_COMMAND} -DBUNDLES_DIR=${ORVIX_GAME_BUNDLES} "-DNAMES=${ORVIX_GAME_BUNDLE_NAMES}"
          -DOUTPUT=${manifestDescription} -P ${PROJECT_SOURCE_DIR}/cmake/WriteBundleManifest.cmake
  COMMAND orvix-data-builder ${manifestDescription} ${CMAKE_BINARY_DIR}/GameContent/ios
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/GameContent/ios/bundle.orvixraw ${ORVIX_GAME_BUNDLES}/ios
  DEPENDS orvix-data-builder ${ORVIX_GAME_BUNDLE_FILES} ${PROJECT_SOURCE_DIR}/cmake/WriteBundleManifest.cmake
  COMMENT "Building the game's bundle manifest"
  VERBATIM)
add_custom_target(orvix-game-content ALL
  DEPENDS ${ORVIX_GAME_BUNDLES}/ios ${rawBeatMaps})

# The game's scenes and project settings, beside the content: the start
# scene (camera, splash, device profile, loading screen) and the game scene
# (verifier, boot, stores, race and game flow), and an information property
# list naming no verification address, so the game starts offline.
set(ORVIX_GAME_SCENES_SOURCE ${PROJECT_SOURCE_DIR}/Data/Game/Scenes)
set(ORVIX_GAME_DATA ${ORVIX_GAME_DIR}/Data)
add_custom_command(
  OUTPUT ${ORVIX_GAME_DATA}/mainData ${ORVIX_GAME_DATA}/level0 ${ORVIX_GAME_DATA}/sharedassets0.assets
         ${ORVIX_GAME_DATA}/sharedassets1.assets
  COMMAND orvix-data-builder ${ORVIX_GAME_SCENES_SOURCE}/game.json ${ORVIX_GAME_DATA}
  DEPENDS orvix-data-builder ${ORVIX_GAME_SCENES_SOURCE}/game.json ${ORVIX_GAME_SCENES_SOURCE}/splash.png
          ${ORVIX_GAME_SCENES_SOURCE}/splash-wide.png ${ORVIX_GAME_SCENES_SOURCE}/splash-wide-effect.png
          ${ORVIX_GAME_SCENES_SOURCE}/race-overlay-frame.png ${ORVIX_GAME_SCENES_SOURCE}/race-overlay-alert.png
          ${ORVIX_GAME_SCENES_SOURCE}/Particle.shader
          ${PROJECT_SOURCE_DIR}/Data/Game/Shaders/Splash/Splash.shader ${ORVIX_GAME_CONTENT_SOURCE}/catalog.json
  COMMENT "Building the game's scenes"
  VERBATIM)
add_custom_command(
  OUTPUT ${ORVIX_GAME_DIR}/Info.json
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVIX_GAME_SCENES_SOURCE}/Info.json ${ORVIX_GAME_DIR}/Info.json
  DEPENDS ${ORVIX_GAME_SCENES_SOURCE}/Info.json
  COMMENT "Placing the game's information property list"
  VERBATIM)
add_custom_target(orvix-game-scenes ALL
  DEPENDS ${ORVIX_GAME_DATA}/mainData ${ORVIX_GAME_DATA}/level0 ${ORVIX_GAME_DATA}/sharedassets0.assets
          ${ORVIX_GAME_DATA}/sharedassets1.assets ${ORVIX_GAME_DIR}/Info.json)
