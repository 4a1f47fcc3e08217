# The samples data, <build>/GameSamples beside <build>/Game: one scene from
# Data/GameSamples/samples.json (the tween showcase's three cubes and the
# three bundle loader samples) and, in its streaming-assets folder, the
# shipped bundles' folder of the phone platform (Raw/Bundles/ios) with the
# two sample bundles and their manifest "ios", each made by the data
# builder's bundle mode. Target `orvix-game-samples`.
set(ORVIX_GAME_SAMPLES_SOURCE ${PROJECT_SOURCE_DIR}/Data/GameSamples)
set(ORVIX_GAME_SAMPLES_DIR ${CMAKE_BINARY_DIR}/GameSamples)
set(ORVIX_GAME_SAMPLES_DATA ${ORVIX_GAME_SAMPLES_DIR}/Data)
set(ORVIX_GAME_SAMPLES_BUNDLES ${ORVIX_GAME_SAMPLES_DATA}/Raw/Bundles/ios)
set(ORVIX_GAME_SAMPLES_BUILT ${CMAKE_BINARY_DIR}/GameSamplesContent)

add_custom_command(
  OUTPUT ${ORVIX_GAME_SAMPLES_DATA}/mainData ${ORVIX_GAME_SAMPLES_DATA}/level0
         ${ORVIX_GAME_SAMPLES_DATA}/sharedassets0.assets
  COMMAND orvix-data-builder ${ORVIX_GAME_SAMPLES_SOURCE}/samples.json ${ORVIX_GAME_SAMPLES_DATA}
  DEPENDS orvix-data-builder ${ORVIX_GAME_SAMPLES_SOURCE}/samples.json
  COMMENT "Building the samples scene"
  VERBATIM)

set(sampleBundleNames "")
set(sampleBundleFiles "")
foreach(name sample-objects sample-scenes)
  add_custom_command(
    OUTPUT ${ORVIX_GAME_SAMPLES_BUNDLES}/${name}
    COMMAND orvix-data-builder ${ORVIX_GAME_SAMPLES_SOURCE}/${name}-bundle.json
            ${ORVIX_GAME_SAMPLES_BUILT}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ORVIX_GAME_SAMPLES_BUNDLES}
    COMMAND ${CMAKE_COMMAND} -E copy ${ORVIX_GAME_SAMPLES_BUILT}/${name}/bundle.orvixraw
            ${ORVIX_GAME_SAMPLES_BUNDLES}/${name}
    DEPENDS orvix-data-builder ${ORVIX_GAME_SAMPLES_SOURCE}/${name}-bundle.json
    COMMENT "Building the sample bundle ${name}"
    VERBATIM)
  list(APPEND sampleBundleNames ${name})
  list(APPEND sampleBundleFiles ${ORVIX_GAME_SAMPLES_BUNDLES}/${name})
endforeach()

# The manifest: both bundles with the MD5 of their bytes, as bundle "ios".
set(sampleManifestDescription ${ORVIX_GAME_SAMPLES_BUILT}/manifest.json)
add_custom_command(
  OUTPUT ${ORVIX_GAME_SAMPLES_BUNDLES}/ios
  COMMAND ${CMAKE_COMMAND} -DBUNDLES_DIR=${ORVIX_GAME_SAMPLES_BUNDLES} "-DNAMES=${sampleBundleNames}"
          -DOUTPUT=${sampleManifestDescription} -P ${PROJECT_SOURCE_DIR}/cmake/WriteBundleManifest.cmake
  COMMAND orvix-data-builder ${sampleManifestDescription} ${ORVIX_GAME_SAMPLES_BUILT}/ios
  COMMAND ${CMAKE_COMMAND} -E copy ${ORVIX_GAME_SAMPLES_BUILT}/ios/bundle.orvixraw ${ORVIX_GAME_SAMPLES_BUNDLES}/ios
  DEPENDS orvix-data-builder ${sampleBundleFiles} ${PROJECT_SOURCE_DIR}/cmake/WriteBundleManifest.cmake
  COMMENT "Building the sample bundles' manifest"
  VERBATIM)

add_custom_target(orvix-game-samples ALL
  DEPENDS ${ORVIX_GAME_SAMPLES_DATA}/mainData ${ORVIX_GAME_SAMPLES_DATA}/level0
          ${ORVIX_GAME_SAMPLES_DATA}/sharedassets0.assets ${ORVIX_GAME_SAMPLES_BUNDLES}/ios)
