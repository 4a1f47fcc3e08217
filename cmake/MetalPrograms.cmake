# orvix_metal_programs(<target> SOURCES <file>.vert|<file>.frag ...): the
# second device's GPU programs, each written once as GLSL. At build time
# glslangValidator makes its SPIR-V (entry point "xlatMtlMain", as the device
# looks it up) and spirv-cross turns that into the Metal source; the program
# text is the stage tag ("metal_vs" for .vert, "metal_fs" for .frag), a line
# break, the Metal source and the SPIR-V words in the section Platform/Metal
# reads (its README). Each text lands in a header
# MetalPrograms/<file>.<ext>.h of the target's build folder, as
#   inline constexpr std::string_view kMetalProgram_<file>_<ext>
# (characters other than letters, digits and _ become _).
find_program(ORVIX_GLSLANG_VALIDATOR glslangValidator REQUIRED)
find_program(ORVIX_SPIRV_CROSS spirv-cross REQUIRED)
set(ORVIX_METAL_PROGRAM_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/MetalProgramText.cmake)

# ENTRY <name> names the entry point instead (a program with functions of
# its own names, as the device's built-in final blit has).
function(orvix_metal_programs target)
  cmake_parse_arguments(ARG "" "ENTRY" "SOURCES" ${ARGN})
  if(NOT ARG_ENTRY)
    set(ARG_ENTRY xlatMtlMain)
  endif()
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/MetalPrograms)
  set(headers "")
  foreach(source ${ARG_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    get_filename_component(file ${source} NAME)
    if(file MATCHES "\\.vert$")
      set(stage metal_vs)
    elseif(file MATCHES "\\.frag$")
      set(stage metal_fs)
    else()
      message(FATAL_ERROR "orvix_metal_programs: ${source} is neither .vert nor .frag")
    endif()
    string(MAKE_C_IDENTIFIER "kMetalProgram_${file}" symbol)
    set(spirv ${out_dir}/${file}.spv)
    set(metal ${out_dir}/${file}.metal)
    set(header ${out_dir}/${file}.h)
    add_custom_command(
      OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${ORVIX_GLSLANG_VALIDATOR} -V -e ${ARG_ENTRY} --source-entrypoint main --quiet
              -o ${spirv} ${path}
      COMMAND ${ORVIX_SPIRV_CROSS} --msl ${spirv} --output ${metal}
      COMMAND ${CMAKE_COMMAND} -DSTAGE=${stage} -DSPIRV=${spirv} -DMETAL=${metal}
              -DSYMBOL=${symbol} -DOUTPUT=${header} -P ${ORVIX_METAL_PROGRAM_SCRIPT}
      DEPENDS ${path} ${ORVIX_METAL_PROGRAM_SCRIPT}
      COMMENT "Metal program ${file}"
      VERBATIM)
    list(APPEND headers ${header})
  endforeach()
  target_sources(${target} PRIVATE ${headers})
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
