# cmake -DBUNDLES_DIR=<folder> -DNAMES=<a;b;...> -DOUTPUT=<description> -P WriteBundleManifest.cmake
# Writes the data builder's description of the manifest bundle: every named
# bundle file of the folder with its hash, the MD5 of its bytes.
set(entries "")
foreach(name IN LISTS NAMES)
  file(MD5 ${BUNDLES_DIR}/${name} hash)
  if(entries)
    string(APPEND entries ",\n  ")
  endif()
  string(APPEND entries "{\"name\": \"${name}\", \"hash\": \"${hash}\"}")
endforeach()
file(WRITE ${OUTPUT}.part "{\"bundle\": {\"file\": \"CAB-ios\", \"manifest\": [\n  ${entries}]}}\n")
file(RENAME ${OUTPUT}.part ${OUTPUT})
