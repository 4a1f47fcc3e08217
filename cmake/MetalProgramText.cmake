# Script step of orvix_metal_programs: writes the header holding one program
# text (stage tag, Metal source, SPIR-V section). Inputs: STAGE, SPIRV, METAL,
# SYMBOL, OUTPUT.
file(READ ${METAL} metal)
file(READ ${SPIRV} bytes HEX)
string(LENGTH "${bytes}" digits)
math(EXPR remainder "${digits} % 8")
if(digits EQUAL 0 OR NOT remainder EQUAL 0)
  message(FATAL_ERROR "${SPIRV} is not a whole number of 32-bit words")
endif()
# The words as little-endian files hold them, eight to a line.
set(words "")
set(column 0)
math(EXPR last "${digits} - 8")
foreach(at RANGE 0 ${last} 8)
  string(SUBSTRING "${bytes}" ${at} 8 b)
  string(SUBSTRING "${b}" 6 2 b3)
  string(SUBSTRING "${b}" 4 2 b2)
  string(SUBSTRING "${b}" 2 2 b1)
  string(SUBSTRING "${b}" 0 2 b0)
  string(APPEND words "${b3}${b2}${b1}${b0}")
  math(EXPR column "${column} + 1")
  if(column EQUAL 8)
    string(APPEND words "\n")
    set(column 0)
  else()
    string(APPEND words " ")
  endif()
endforeach()
string(STRIP "${words}" words)
set(text "${STAGE}\n${metal}\n/*@spirv\n${words}\n@*/\n")
if(text MATCHES "\\)metal\"")
  message(FATAL_ERROR "${METAL} holds the header's string delimiter")
endif()
file(WRITE ${OUTPUT}.tmp
     "// Made by orvix_metal_programs from ${METAL}; do not edit.\n"
     "#pragma once\n#include <string_view>\n"
     "inline constexpr std::string_view ${SYMBOL} = R\"metal(${text})metal\";\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
