# Shared target helpers.
#
# Engine libraries are static archives for the player and the tools, which link
# every engine library they reach whole (see orvix_finalize_executables), so
# objects that only register themselves (classes, bindings, start-up hooks) are
# never dropped by the linker. Test and benchmark programs load the same objects
# as one shared library per engine library instead (ORVIX_SHARED_TESTS): each
# program then links only its own code, and a library's objects are all loaded
# with it, so nothing is dropped there either. Dependencies are declared per
# library and carried transitively.

set(ORVIX_WARNINGS -Wall -Wextra -Wformat-security -Wnon-virtual-dtor -Wno-unused-parameter)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ORVIX_WARNINGS -Wshadow=local)
endif()
if(ORVIX_WERROR)
  list(APPEND ORVIX_WARNINGS -Werror)
endif()

# mold links a test program in a fraction of the default linker's time; the
# build still works without it, only slower.
find_program(ORVIX_MOLD mold)
if(ORVIX_MOLD)
  add_link_options(-fuse-ld=mold)
else()
  message(NOTICE "mold not found: linking with the default linker (install mold for faster links)")
endif()

# Position-independent code everywhere, so the objects of one compile serve
# both the static archives and the shared libraries; without semantic
# interposition calls inside a library stay as direct (and inlinable) as in the
# static player. The fuzz build links statically: its sanitizer options differ
# per library.
option(ORVIX_SHARED_TESTS "Test and benchmark programs load the engine libraries as shared libraries" ON)
if(ORVIX_FUZZ)
  set(ORVIX_SHARED_TESTS OFF)
endif()
if(ORVIX_SHARED_TESTS)
  add_compile_options(-fPIC -fno-semantic-interposition)
  # One folder for every engine shared library keeps the programs' search path
  # to one entry: the loader tries each entry for each library.
  set(ORVIX_SHARED_LIBRARY_DIR ${CMAKE_BINARY_DIR}/lib)
endif()

# Reproducible floating point: never contract a*b+c into an FMA behind our back.
add_compile_options(-ffp-contract=off -fno-fast-math)

# The optimised build with debug information keeps line tables only (file and
# line, inlined frames included, in every backtrace and sanitizer report; no
# variables or types): full debug information was a quarter of the engine's
# compile time. -DORVIX_DEBUG_INFO=-g brings it back for a debugger session;
# the Debug build and the sanitizer builds keep it anyway.
set(ORVIX_DEBUG_INFO -g1 CACHE STRING "Debug information of the RelWithDebInfo build (-g1: line tables, -g: full)")
add_compile_options($<$<CONFIG:RelWithDebInfo>:${ORVIX_DEBUG_INFO}>)

if(ORVIX_TSAN)
  add_compile_options(-fsanitize=thread -g)
  add_link_options(-fsanitize=thread)
endif()
if(ORVIX_ASAN)
  add_compile_options(-fsanitize=address -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=address)
endif()

# The environment of every test process (CTest runs each in its own): under the
# sanitizers the checks leave out the GL driver's own blocks and threads.
set(ORVIX_TEST_ENVIRONMENT "")
# intercept_tls_get_addr=0: this compiler's sanitizer runtime takes a dynamic
# TLS block whose start falls at one offset in its page for an old glibc's
# header and reads a bogus range from it, and the leak check's tracer crashes
# on it ("Tracer caught signal 11" after a passing run). Blocks reachable only
# from dynamic TLS are then reported, never hidden.
if(ORVIX_ASAN)
  set(ORVIX_TEST_ENVIRONMENT
      "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/Support/LeakSanitizerSuppressions.txt:intercept_tls_get_addr=0")
endif()
if(ORVIX_TSAN)
  set(ORVIX_TEST_ENVIRONMENT
      "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/Support/ThreadSanitizerSuppressions.txt")
endif()

# Build speed. A unity build compiles a target's sources in batches, so the
# headers they share are parsed once per batch instead of once per file; each
# kind of target also reads the standard (and test framework) headers from one
# precompiled header. Sources with options of their own leave the batch.
# Neither changes what is built: ORVIX_UNITY=OFF with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON compiles every file alone, which is how
# to check that a file includes what it uses.
option(ORVIX_UNITY "Compile each target's sources in batches (unity build)" ON)
set(ORVIX_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")

function(_orvix_build_speed name)
  if(ORVIX_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ORVIX_UNITY_BATCH_SIZE})
    # A batch includes its sources like headers, so GCC would take a fixture
    # in a source's anonymous namespace for one in a header.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Test and benchmark code keeps line tables only (file and line in every
# backtrace and sanitizer report, no variables): full debug information for
# code that is mostly assertions was a third of the test programs' build time.
# Test code is not optimised (-O0 compiles it in 5-8% less time than -Og, and
# in under half the time of the build's level); benchmark code stays at the
# build's level, since it is measured. The engine libraries both exercise keep
# the build's options.
set(ORVIX_BENCH_CODE_OPTIONS -g1)
set(ORVIX_TEST_CODE_OPTIONS -g1 -O0)

# ORVIX_CLANG_TEST_CODE: test and benchmark code (and the precompiled headers
# it reads) compiles with clang, which takes half GCC's time for it: GCC
# instantiates again, in every source, the templates its precompiled header
# uses. The engine libraries, the player and the tools keep the configured
# compiler, and so does a sanitizer build, whose runtime is that compiler's.
option(ORVIX_CLANG_TEST_CODE "Compile test and benchmark code with clang when it is installed" ON)
set(ORVIX_TEST_CODE_LAUNCHER "")
if(ORVIX_CLANG_TEST_CODE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT ORVIX_ASAN AND NOT ORVIX_TSAN)
  find_program(ORVIX_CLANGXX clang++)
  if(ORVIX_CLANGXX)
    set(ORVIX_TEST_CODE_LAUNCHER ${PROJECT_SOURCE_DIR}/cmake/clang-compile ${ORVIX_CLANGXX}
        ${CMAKE_CXX_COMPILER_LAUNCHER} --)
  else()
    message(NOTICE "clang++ not found: compiling test code with ${CMAKE_CXX_COMPILER} (install clang for faster builds)")
  endif()
endif()
# CONFIGURED_COMPILER (orvix_test, orvix_bench): code that needs the configured
# compiler itself keeps it (it checks against that compiler's _Float16, or the
# raising sites it records name their functions whole: clang 14 has neither),
# and reads its headers as text: the shared precompiled header is clang's.
function(_orvix_test_code name configured_compiler)
  if(ORVIX_TEST_CODE_LAUNCHER)
    if(configured_compiler)
      set_target_properties(${name} PROPERTIES DISABLE_PRECOMPILE_HEADERS ON)
    else()
      set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${ORVIX_TEST_CODE_LAUNCHER}")
    endif()
  endif()
endfunction()

# orvix_precompiled_header(<name> HEADERS ... [EXTERNAL ...] [OPTIONS ...] [TEST_CODE]): a target that
# only builds a precompiled header, for other targets to reuse
# (orvix_reuse_precompiled_header). EXTERNAL: outside libraries whose headers
# it holds, so it sees their include paths and definitions as its users do.
# OPTIONS: compile options its users add (they must match theirs).
# TEST_CODE: its users are test or benchmark code (its compiler is theirs).
function(orvix_precompiled_header name)
  cmake_parse_arguments(ARG "TEST_CODE" "" "HEADERS;EXTERNAL;OPTIONS" ${ARGN})
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${name}.cpp)
  if(NOT EXISTS ${source})
    file(WRITE ${source} "// Builds the precompiled header; holds no code.\n")
  endif()
  add_library(${name} OBJECT ${source})
  target_compile_options(${name} PRIVATE ${ORVIX_WARNINGS} ${ARG_OPTIONS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_EXTERNAL})
  target_precompile_headers(${name} PRIVATE ${ARG_HEADERS})
  if(ARG_TEST_CODE)
    _orvix_test_code(${name} OFF)
  endif()
endfunction()

# The compiler takes a shared precompiled header only where the options that
# shape it match; where they don't (a target with its own machine flags), it
# reads the headers as text, which is slower but the same.
function(orvix_reuse_precompiled_header name pch)
  if(TARGET ${pch})
    target_precompile_headers(${name} REUSE_FROM ${pch})
  endif()
endfunction()

# orvix_library(<name> SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [EXTERNAL ...] [PRIVATE_EXTERNAL ...]
#               [PCH <target>])
#   DEPS / PRIVATE_DEPS: other engine libraries.
#   EXTERNAL / PRIVATE_EXTERNAL: outside libraries.
#   PCH: the precompiled header to reuse (default: the engine's).
# With ORVIX_SHARED_TESTS the library also has a shared twin, <name>_shared,
# built from the same objects, unless it links a test framework: GoogleTest is
# only packaged as a static archive, and two copies of it in one process would
# keep two test registries. Engine dependencies are linked at the end of
# configuration (orvix_finalize_executables), when every library and its twin
# exist.
function(orvix_library name)
  cmake_parse_arguments(ARG "" "PCH" "SOURCES;DEPS;PRIVATE_DEPS;EXTERNAL;PRIVATE_EXTERNAL" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${ORVIX_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_EXTERNAL} PRIVATE ${ARG_PRIVATE_EXTERNAL})
  set_property(TARGET ${name} PROPERTY ORVIX_ENGINE_DEPS ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  set_property(TARGET ${name} PROPERTY ORVIX_PUBLIC_DEPS ${ARG_DEPS})
  set_property(TARGET ${name} PROPERTY ORVIX_PRIVATE_DEPS ${ARG_PRIVATE_DEPS})
  set_property(GLOBAL APPEND PROPERTY ORVIX_LIBRARIES ${name})
  _orvix_build_speed(${name})
  if(NOT ARG_PCH)
    set(ARG_PCH Orvix_Pch)
  endif()
  orvix_reuse_precompiled_header(${name} ${ARG_PCH})

  set(links_test_framework OFF)
  foreach(lib IN LISTS ARG_EXTERNAL ARG_PRIVATE_EXTERNAL)
    if(lib MATCHES "^(GTest|benchmark)::")
      set(links_test_framework ON)
    endif()
  endforeach()
  if(ORVIX_SHARED_TESTS AND NOT links_test_framework)
    add_library(${name}_shared SHARED $<TARGET_OBJECTS:${name}>)
    # A library edited alone is relinked alone: the programs and libraries
    # that load it find its symbols again at load time, and their own objects
    # are rebuilt (and relinked) when a header they use changes.
    set_target_properties(${name}_shared PROPERTIES OUTPUT_NAME ${name} LINKER_LANGUAGE CXX
                          LIBRARY_OUTPUT_DIRECTORY ${ORVIX_SHARED_LIBRARY_DIR}
                          LINK_DEPENDS_NO_SHARED ON)
    target_include_directories(${name}_shared PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name}_shared PUBLIC ${ARG_EXTERNAL} PRIVATE ${ARG_PRIVATE_EXTERNAL})
  endif()
endfunction()

# orvix_executable(<name> SOURCES ... DEPS ... [EXTERNAL ...] [PCH <target>] [SHARED_ENGINE])
#   PCH: the precompiled header to reuse (default: the engine's).
#   SHARED_ENGINE: with ORVIX_SHARED_TESTS, load the engine libraries as shared
#   libraries (test and benchmark programs); otherwise link them whole.
function(orvix_executable name)
  cmake_parse_arguments(ARG "SHARED_ENGINE" "PCH" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${ORVIX_WARNINGS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${ARG_EXTERNAL})
  set_property(TARGET ${name} PROPERTY ORVIX_ENGINE_DEPS ${ARG_DEPS})
  set_property(TARGET ${name} PROPERTY ORVIX_SHARED_ENGINE ${ARG_SHARED_ENGINE})
  set_property(GLOBAL APPEND PROPERTY ORVIX_EXECUTABLES ${name})
  _orvix_build_speed(${name})
  if(NOT ARG_PCH)
    set(ARG_PCH Orvix_Pch)
  endif()
  orvix_reuse_precompiled_header(${name} ${ARG_PCH})
endfunction()

# The closure of engine libraries a target reaches, in first-reached order.
function(_orvix_engine_closure target out)
  set(seen ${${out}})
  get_property(deps TARGET ${target} PROPERTY ORVIX_ENGINE_DEPS)
  foreach(dep IN LISTS deps)
    if(NOT dep IN_LIST seen)
      list(APPEND seen ${dep})
      _orvix_engine_closure(${dep} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A library as programs that load the engine shared see it: its shared twin
# where it has one.
function(_orvix_shared_names out)
  set(names "")
  foreach(lib IN LISTS ARGN)
    if(TARGET ${lib}_shared)
      list(APPEND names ${lib}_shared)
    else()
      list(APPEND names ${lib})
    endif()
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Whether a library is only ever linked into programs that load the engine
# shared: a static-only library (one that links a test framework) in the
# shared build.
function(_orvix_static_only lib out)
  if(ORVIX_SHARED_TESTS AND NOT TARGET ${lib}_shared)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# Run at the end of configuration, when every library is known.
# Libraries: each links its declared engine dependencies (the shared twin links
# the twins; a static-only test library links what its programs load).
# Programs linked whole: every engine library they reach is linked whole, once,
# in one group ahead of the normal link line (where the same archives then add
# nothing).
# Programs loading the engine shared: every library they reach is named on
# their own link line, so the loader brings each in (even one whose only work
# is registering itself) and the engine's global allocation functions come
# ahead of the C++ runtime's; static-only test libraries are linked whole.
function(orvix_finalize_executables)
  get_property(libraries GLOBAL PROPERTY ORVIX_LIBRARIES)
  foreach(lib IN LISTS libraries)
    get_property(public_deps TARGET ${lib} PROPERTY ORVIX_PUBLIC_DEPS)
    get_property(private_deps TARGET ${lib} PROPERTY ORVIX_PRIVATE_DEPS)
    _orvix_shared_names(shared_public ${public_deps})
    _orvix_shared_names(shared_private ${private_deps})
    _orvix_static_only(${lib} static_only)
    if(static_only)
      target_link_libraries(${lib} PUBLIC ${shared_public} PRIVATE ${shared_private})
    else()
      target_link_libraries(${lib} PUBLIC ${public_deps} PRIVATE ${private_deps})
    endif()
    if(TARGET ${lib}_shared)
      target_link_libraries(${lib}_shared PUBLIC ${shared_public} PRIVATE ${shared_private})
    endif()
  endforeach()

  get_property(executables GLOBAL PROPERTY ORVIX_EXECUTABLES)
  foreach(exe IN LISTS executables)
    set(closure "")
    _orvix_engine_closure(${exe} closure)
    get_property(shared_engine TARGET ${exe} PROPERTY ORVIX_SHARED_ENGINE)
    # Test, benchmark and fuzz programs with the device library get the
    # compiled test devices its headers declare extern
    # (tests/Support/CountingGfxDevice.h).
    get_property(test_code TARGET ${exe} PROPERTY ORVIX_TEST_CODE)
    if(test_code AND TARGET Test_GfxDevices AND "GfxDevice_Core" IN_LIST closure
       AND NOT "Test_GfxDevices" IN_LIST closure)
      set_property(TARGET ${exe} APPEND PROPERTY ORVIX_ENGINE_DEPS Test_GfxDevices)
      list(APPEND closure Test_GfxDevices)
    endif()
    get_property(deps TARGET ${exe} PROPERTY ORVIX_ENGINE_DEPS)
    if(ORVIX_SHARED_TESTS AND shared_engine)
      set(shared "")
      set(whole "")
      foreach(lib IN LISTS closure)
        if(TARGET ${lib}_shared)
          list(APPEND shared ${lib}_shared)
        else()
          string(APPEND whole " $<TARGET_FILE:${lib}>")
        endif()
      endforeach()
      _orvix_shared_names(shared_deps ${deps})
      target_link_libraries(${exe} PRIVATE ${shared_deps} ${shared})
      target_link_options(${exe} PRIVATE "LINKER:--no-as-needed")
      set_target_properties(${exe} PROPERTIES LINK_DEPENDS_NO_SHARED ON)
      if(whole)
        target_link_options(${exe} PRIVATE "SHELL:-Wl,--whole-archive${whole} -Wl,--no-whole-archive")
      endif()
    else()
      target_link_libraries(${exe} PRIVATE ${deps})
      if(closure)
        set(files "")
        foreach(lib IN LISTS closure)
          string(APPEND files " $<TARGET_FILE:${lib}>")
        endforeach()
        target_link_options(${exe} PRIVATE "SHELL:-Wl,--whole-archive${files} -Wl,--no-whole-archive")
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL orvix_finalize_executables)

# orvix_test(<name> SOURCES ... DEPS ... [TIMEOUT <s>] [TSAN_SKIP <reason>]
#            [PLAYER_TESTS <gtest filter> [PLAYER_TESTS_ALONE]] [CONFIGURED_COMPILER]):
# one GoogleTest program per library. CTest runs the program whole, once: its
# set-up (the engine's start-up, the GL driver's first load) is paid once for
# all its tests, and a test that only passes alone shows up. The program writes
# its own report, one entry per test, which ./test merges into the run's JUnit
# report (scripts/merge-test-reports). TIMEOUT: the whole program's limit
# (default 900 s, 2,700 s under a sanitizer).
# PLAYER_TESTS: the tests (a GoogleTest filter, patterns joined by ':') that
# start the in-process player, which starts once per process: each runs in a
# process of its own, registered by name, and the whole run leaves them out.
# PLAYER_TESTS_ALONE: those tests run while no other test runs (RUN_SERIAL):
# they play music in real time against frames at the capture rate, which a
# machine loaded by other tests can starve.
# TSAN_SKIP: in the ThreadSanitizer build the program is built but stands in
# CTest as one test that prints the reason and reports itself skipped.
set(ORVIX_TEST_REPORT_DIR ${CMAKE_BINARY_DIR}/test-reports)
function(orvix_test name)
  cmake_parse_arguments(ARG "PLAYER_TESTS_ALONE;CONFIGURED_COMPILER" "TIMEOUT;TSAN_SKIP;PLAYER_TESTS" "SOURCES;DEPS;EXTERNAL"
                        ${ARGN})
  orvix_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} Test_Support Test_Environment
                   EXTERNAL GTest::gtest GTest::gtest_main ${ARG_EXTERNAL} PCH Test_Pch SHARED_ENGINE)
  set_property(TARGET ${name} PROPERTY ORVIX_TEST_CODE ON)
  target_compile_options(${name} PRIVATE ${ORVIX_TEST_CODE_OPTIONS})
  _orvix_test_code(${name} "${ARG_CONFIGURED_COMPILER}")
  # Fixtures are found beside the sources whatever folder the program runs in.
  target_compile_definitions(${name} PRIVATE ORVIX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
  if(ORVIX_TSAN AND ARG_TSAN_SKIP)
    set(reason "${name} does not run under ThreadSanitizer: ${ARG_TSAN_SKIP}")
    message(STATUS "${reason}")
    add_test(NAME ${name}.SkippedUnderThreadSanitizer
             COMMAND sh -c "echo \"$1\"; exit 77" sh "${reason}")
    set_tests_properties(${name}.SkippedUnderThreadSanitizer PROPERTIES SKIP_RETURN_CODE 77)
    return()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 900)
    # The sanitizers slow a program several times over.
    if(ORVIX_ASAN OR ORVIX_TSAN)
      set(ARG_TIMEOUT 2700)
    endif()
  endif()
  set(whole_filter "")
  if(ARG_PLAYER_TESTS)
    set(properties TIMEOUT ${ARG_TIMEOUT} LABELS gtest)
    if(ARG_PLAYER_TESTS_ALONE)
      list(APPEND properties RUN_SERIAL TRUE)
    endif()
    if(ORVIX_TEST_ENVIRONMENT)
      list(APPEND properties ENVIRONMENT "${ORVIX_TEST_ENVIRONMENT}")
    endif()
    gtest_discover_tests(${name} TEST_FILTER "${ARG_PLAYER_TESTS}" DISCOVERY_TIMEOUT 60
                         PROPERTIES ${properties} WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
    set(whole_filter "--gtest_filter=-${ARG_PLAYER_TESTS}")
  endif()
  add_test(NAME ${name} COMMAND ${name} ${whole_filter}
           --gtest_output=xml:${ORVIX_TEST_REPORT_DIR}/${name}.xml
           WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS gtest)
  if(ORVIX_TEST_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${ORVIX_TEST_ENVIRONMENT}")
  endif()
endfunction()

# orvix_test_support(<name> SOURCES ... DEPS ...): set-up and helpers that
# several test programs share, compiled once and linked whole like an engine
# library. DEPS only what every program that links it links already, so no
# program gains an engine library (and its registrations) by sharing it.
function(orvix_test_support name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  orvix_library(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} EXTERNAL GTest::gtest PCH Test_Pch)
  target_compile_options(${name} PRIVATE ${ORVIX_TEST_CODE_OPTIONS})
  _orvix_test_code(${name} OFF)
  # Its headers are the test programs' too; it reads no fixture itself.
  target_compile_definitions(${name} PRIVATE ORVIX_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()

# orvix_bench(<name> SOURCES ... DEPS ... [CONFIGURED_COMPILER]): a Google Benchmark program. CI runs
# each case once (label "bench", one iteration: no minimum time) so none can
# rot; the measurements themselves are taken by running the program alone.
# The smoke run has ORVIX_BENCH_SMOKE set (bench/Support/BenchSmoke.h), so a
# program with a costly input can take a smaller one there.
function(orvix_bench name)
  cmake_parse_arguments(ARG "CONFIGURED_COMPILER" "" "SOURCES;DEPS;EXTERNAL" ${ARGN})
  orvix_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS} Test_Support
                   EXTERNAL benchmark::benchmark ${ARG_EXTERNAL} PCH Bench_Pch SHARED_ENGINE)
  set_property(TARGET ${name} PROPERTY ORVIX_TEST_CODE ON)
  target_compile_options(${name} PRIVATE ${ORVIX_BENCH_CODE_OPTIONS})
  _orvix_test_code(${name} "${ARG_CONFIGURED_COMPILER}")
  if(ORVIX_BUILD_TESTS)
    add_test(NAME ${name}.smoke
             COMMAND ${name} --benchmark_min_time=0 --benchmark_repetitions=1)
    set(environment ORVIX_BENCH_SMOKE=1 ${ORVIX_TEST_ENVIRONMENT})
    set_tests_properties(${name}.smoke PROPERTIES LABELS bench TIMEOUT 300 ENVIRONMENT "${environment}")
  endif()
endfunction()

# orvix_fuzzer(<name> SOURCES ... DEPS ...): a libFuzzer program (ORVIX_FUZZ),
# built with clang in the AddressSanitizer build. Undefined behaviour stops the
# run, so libFuzzer saves it as a crash instead of scrolling past it.
function(orvix_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVIX_FUZZ needs clang: -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(NOT ORVIX_ASAN)
    message(FATAL_ERROR "ORVIX_FUZZ needs -DORVIX_ASAN=ON")
  endif()
  orvix_executable(${name} SOURCES ${ARG_SOURCES} DEPS ${ARG_DEPS})
  set_property(TARGET ${name} PROPERTY ORVIX_TEST_CODE ON)
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,undefined -fno-sanitize-recover=all)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,undefined -fno-sanitize-recover=all)
endfunction()
