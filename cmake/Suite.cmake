# Common settings for every target of the suite.

add_compile_options(-Wall -Wextra)
# The test command builds with warnings as errors, in its own trees only: a newer compiler's new
# warning must not stop a user's ./run.sh.
option(SUITE_WERROR "Treat compiler warnings as errors" OFF)
if(SUITE_WERROR)
  add_compile_options(-Werror)
endif()
# Narrow strings of the suite are code page 936 at run time; sources stay UTF-8.
# GB18030 writes every GBK character with the same bytes, and unlike GBK it can also encode the
# few non-GBK literals inside the C++20 standard headers (<chrono>), which would not compile.
# clang knows no other execution character set than UTF-8: its one use here, the fuzzing build
# (docs/fuzzing.md), keeps the literals in UTF-8.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fexec-charset=GB18030)
endif()
# C++14's sized deallocation (`::operator delete(p, size)`), which GCC has by default and clang
# before 19 only on request.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fsized-deallocation>)
endif()

# Build cost. A compiler cache when the machine has one (scripts/deps.sh installs it; its folder,
# ~/.cache/ccache, outlives the clean clones CI builds in): paths are taken relative to the source
# tree, so two checkouts of the same sources share entries; depend mode takes the dependencies from
# the compiler instead of running the preprocessor a second time on a miss.
find_program(SUITE_CCACHE ccache)
if(SUITE_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(_suite_launcher env CCACHE_BASEDIR=${PROJECT_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_DEPEND=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${SUITE_CCACHE})
  set(CMAKE_C_COMPILER_LAUNCHER ${_suite_launcher})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${_suite_launcher})
endif()
# A fast linker: mold, else lld, else the default.
find_program(SUITE_MOLD mold)
find_program(SUITE_LLD ld.lld)
if(SUITE_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(SUITE_LLD)
  add_link_options(-fuse-ld=lld)
endif()
# A shared library names every library it needs: a symbol left for the loader to find is an error
# here rather than a failed dlopen later.
# clang's sanitizer runtimes live in the executable only, so its sanitized libraries cannot say.
# Modules that are to be checked the same way add ${SUITE_MODULE_DEFS} to their link options.
set(SUITE_MODULE_DEFS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR NOT SUITE_SANITIZE)
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-Wl,-z,defs>)
  set(SUITE_MODULE_DEFS -Wl,-z,defs)
endif()
# Every library a target links is loaded with it, even one none of its symbols are called from:
# the controls, the rich edit and the browser register their window classes as they load, and a
# program creates their windows by class name only. The toolchain's default drops such libraries
# (--as-needed) except in sanitized builds, so an optimised build had no "edit" class.
add_link_options(LINKER:--no-as-needed)
# Line tables are all a sanitizer's stack trace needs; full debug information doubles object
# sizes and link time. -DSUITE_FULL_DEBUG_INFO=ON for a debugger session.
option(SUITE_FULL_DEBUG_INFO "Full debug information in Debug builds" OFF)
if(NOT SUITE_FULL_DEBUG_INFO)
  set(CMAKE_C_FLAGS_DEBUG "-g1")
  set(CMAKE_CXX_FLAGS_DEBUG "-g1")
endif()

if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # UndefinedBehaviorSanitizer keeps a record of addresses (source file, type) for every check
  # site. In a position-independent executable the loader rewrites each of them at start, one
  # copied page after another: 1.5 million in a large test binary, a fifth of its start-up. An
  # executable at a fixed address has them resolved when linked. Shared libraries stay PIC, and
  # every check stays.
  add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>)
endif()

# libFuzzer's coverage in every target, for the fuzzers of fuzz/ (clang only; scripts/fuzz.sh).
option(SUITE_FUZZ "Build the libFuzzer targets of fuzz/ (clang with SUITE_SANITIZE)" OFF)
if(SUITE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SUITE_FUZZ needs clang: libFuzzer is clang's")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Headers are included from the repository root: "platform/base/wintypes.h".
include_directories(${PROJECT_SOURCE_DIR})

# Sources every test binary gets (sanitizer settings of the libraries beneath the suite).
set(SUITE_TEST_SUPPORT_SOURCES ${PROJECT_SOURCE_DIR}/platform/testing/lsan_suppressions.cpp)
# A user's pointer and keyboard on the X display, for tests that drive whole programs there
# (link X11 with them; XTest, through which they can also go the server's own input path, is
# linked with them below, into these test helpers only).
set(SUITE_X_INPUT_SOURCES ${PROJECT_SOURCE_DIR}/platform/testing/x_input.cpp)
function(_suite_x_input_links)
  find_package(X11)
  if(NOT X11_Xtst_FOUND)
    return()
  endif()
  _suite_compiled_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(sources ${t} SOURCES)
    if(sources AND "${SUITE_X_INPUT_SOURCES}" IN_LIST sources)
      target_link_libraries(${t} PRIVATE X11::Xtst)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _suite_x_input_links)

# Sources are compiled a few at a time as one unit (CMake's unity build): a file alone spent most of
# its compile time on the same suite, framework and standard headers and their template instances
# (docs/testing.md, "Sources compiled in batches"). -DSUITE_UNITY=OFF compiles every file alone.
option(SUITE_UNITY "Compile the suite's sources in batches" ON)
set(SUITE_UNITY_BATCH 6 CACHE STRING "Sources per compiled batch")

function(_suite_unity_target t)
  if(NOT SUITE_UNITY)
    return()
  endif()
  set_target_properties(${t} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_BATCH})
  # A batch names its files by absolute path, so a clone elsewhere misses the compiler cache for it;
  # CMake 4.0 can name them from the source root instead.
  if(CMAKE_VERSION VERSION_GREATER_EQUAL 4.0)
    set_target_properties(${t} PROPERTIES UNITY_BUILD_RELOCATABLE ON)
  endif()
  # A type in one file's anonymous namespace is right in a file of its own; included in a batch,
  # GCC takes the file for a header and warns about every class of another file that uses it.
  target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  # Xlib's macros (None, Bool, Status) would reach the files batched after it.
  set_source_files_properties(${SUITE_X_INPUT_SOURCES} TARGET_DIRECTORY ${t} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Runs once every folder has been read, so targets added anywhere are batched. The platform layer
# (thin wrappers with many same-named file-local helpers, and headers of the system's APIs that
# clash in one unit) and the skin generator (generated sources) compile file by file; a target
# that includes Xlib's headers, whose macros (None, Bool, Status) break the suite's names, sets
# UNITY_BUILD OFF in its folder, and a file that cannot share a unit sets
# SKIP_UNITY_BUILD_INCLUSION there, each with its reason.
function(_suite_unity)
  if(NOT SUITE_UNITY)
    return()
  endif()
  _suite_compiled_targets(targets)
  foreach(t IN LISTS targets)
    get_target_property(unity ${t} UNITY_BUILD)
    get_target_property(dir ${t} SOURCE_DIR)
    cmake_path(RELATIVE_PATH dir BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
    # Set already, on or off, by the target's folder or suite_add_test.
    if(NOT unity STREQUAL "unity-NOTFOUND" OR relative MATCHES "^(platform|tools/skingen)(/|$)")
      continue()
    endif()
    _suite_unity_target(${t})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _suite_unity)

# The test framework and the standard headers every test includes, compiled once into a
# precompiled header that every test binary reuses (their flags are the same).
option(SUITE_PCH "Precompiled headers" ON)
function(_suite_test_pch)
  if(TARGET suite_test_pch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${SUITE_GENERATED_DIR}/suite_test_pch.cpp CONTENT "int main() { return 0; }\n")
  add_executable(suite_test_pch ${SUITE_GENERATED_DIR}/suite_test_pch.cpp)
  target_link_libraries(suite_test_pch PRIVATE GTest::gtest Threads::Threads)
  # Its users compile in batches; CMake finds the header only when the owner does the same.
  if(SUITE_UNITY)
    set_target_properties(suite_test_pch PROPERTIES UNITY_BUILD ON)
  endif()
  # Some libraries' flags (glib's, through cairo and pango) bring -pthread; every test gets it so
  # one header serves all.
  target_compile_options(suite_test_pch PRIVATE -pthread)
  # C++ only: the version note every binary gets is C.
  set(headers <gtest/gtest.h <algorithm <atomic <chrono <functional <map <memory <mutex <optional
              <string <thread <vector)
  list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
  list(TRANSFORM headers APPEND "$<ANGLE-R>>")
  target_precompile_headers(suite_test_pch PRIVATE ${headers})
endfunction()

# The rest of the build (libraries, programs, plug-ins, the X11 and fuzz drivers) compiles the
# standard headers most of its files include once per kind of object code, into a precompiled
# header that every target of that kind reuses: parsing them was most of a small file's compile
# time, some seven hundred times over. GCC takes a precompiled header only where it was made with
# the same code model (-fPIC for libraries, -fPIE for programs) and visibility, so each of these
# gets its own; a file it does not fit compiles the headers as text, as before. Standard headers
# only: the suite's own stay where each file includes them.
set(_SUITE_PRODUCT_PCH_HEADERS <algorithm <atomic <chrono <condition_variable <cstdint <cstdio <cstdlib
    <cstring <filesystem <fstream <functional <map <memory <mutex <optional <set <string <string_view
    <thread <unordered_map <utility <vector)
function(_suite_product_pch_owner kind out)
  set(owner suite_pch_${kind})
  if(NOT TARGET ${owner})
    file(CONFIGURE OUTPUT ${SUITE_GENERATED_DIR}/${owner}.cpp CONTENT "int suite_${kind}_pch_owner;\n")
    # An object library: its one object is never linked, and nothing lands in the program folder.
    add_library(${owner} OBJECT ${SUITE_GENERATED_DIR}/${owner}.cpp)
    if(kind MATCHES "^pie")
      set_target_properties(${owner} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${owner} PRIVATE -fPIE)
    endif()
    if(kind MATCHES "hidden$")
      set_target_properties(${owner} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
    endif()
    target_compile_options(${owner} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-pthread>)
    set(headers ${_SUITE_PRODUCT_PCH_HEADERS})
    list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
    list(TRANSFORM headers APPEND "$<ANGLE-R>>")
    target_precompile_headers(${owner} PRIVATE ${headers})
  endif()
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

function(_suite_product_pch)
  if(NOT SUITE_PCH)
    return()
  endif()
  _suite_compiled_targets(targets)
  foreach(t IN LISTS targets)
    if(t MATCHES "^suite_")
      continue()
    endif()
    get_target_property(reuse ${t} PRECOMPILE_HEADERS_REUSE_FROM)

    get_target_property(own ${t} PRECOMPILE_HEADERS)
    get_target_property(options ${t} COMPILE_OPTIONS)
    # Test binaries have theirs; a target with a character set of its own (the global one is in
    # every target's options) cannot share one.
    if(reuse OR own OR "${options}" MATCHES "-fexec-charset=UTF-8")
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    if(NOT "${sources}" MATCHES "\\.(cpp|cc|cxx)(;|$)")
      continue()
    endif()
    get_target_property(pic ${t} POSITION_INDEPENDENT_CODE)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(kind pie)
    elseif(type MATCHES "^(SHARED|MODULE)_LIBRARY$" OR pic)
      set(kind pic)
    else()
      continue()
    endif()
    get_target_property(visibility ${t} CXX_VISIBILITY_PRESET)
    if(visibility STREQUAL "hidden")
      string(APPEND kind _hidden)
    endif()
    _suite_product_pch_owner(${kind} owner)
    set_target_properties(${t} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${owner})
    target_compile_options(${t} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-pthread>)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _suite_product_pch)

# The virtual X server the X11 tests run under: no server reset when its last client leaves (a
# test connecting during the reset would fail), no X window manager, no compositor.
find_program(XVFB_RUN xvfb-run)
set(SUITE_XVFB_ARGS -a -s "-screen 0 1280x1024x24 -noreset")

# Every test entry runs in a network namespace and a named-object folder of its own
# (scripts/hermetic.sh), so that a client or watchdog the user runs on the machine and the tests'
# own never meet. SuiteDiscover.cmake puts the same in front of each suite's entry.
set(SUITE_TEST_LAUNCHER bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/hermetic.sh)

# suite_add_x11_test(<name> <target> [args...]): CTest runs the binary under the virtual X
# server; nothing is registered on a machine without xvfb-run.
function(suite_add_x11_test name target)
  if(XVFB_RUN)
    # Each entry starts its search for a free display number at a place of its own: entries
    # started at once all searching from 99 took the same number, and a client then reached
    # another entry's server.
    get_property(first GLOBAL PROPERTY SUITE_X11_NEXT_DISPLAY)
    if(NOT first)
      set(first 100)
    endif()
    math(EXPR next "${first} + 10")
    set_property(GLOBAL PROPERTY SUITE_X11_NEXT_DISPLAY ${next})
    add_test(NAME ${name} COMMAND ${SUITE_TEST_LAUNCHER} ${XVFB_RUN} ${SUITE_XVFB_ARGS} -n ${first}
             $<TARGET_FILE:${target}> ${ARGN})
    # A whole binary's X11 cases in one run; the limit only stops a hung run, and a two-core
    # machine busy with the rest of the suite runs these several times slower than a quiet one.
    set_tests_properties(${name} PROPERTIES TIMEOUT 600 LABELS x11)
  endif()
endfunction()

# _suite_discover(<target> <gtest filter> <resource lock>): after <target> links, one CTest entry
# per test suite of its cases that the filter selects (cmake/SuiteDiscover.cmake says why).
set(_SUITE_DISCOVER_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/SuiteDiscover.cmake)
function(_suite_discover target filter lock)
  set(tests_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS ${tests_file}
    COMMAND ${CMAKE_COMMAND} -D TEST_TARGET=${target} -D TEST_EXECUTABLE=$<TARGET_FILE:${target}>
            -D TEST_FILTER=${filter} -D RESOURCE_LOCK=${lock} -D CTEST_FILE=${tests_file}
            -P ${_SUITE_DISCOVER_SCRIPT}
    VERBATIM)
  file(WRITE ${include_file}
    "if(EXISTS \"${tests_file}\")\n  include(\"${tests_file}\")\nelse()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()

# suite_add_test(<name> SOURCES ... LIBS ... [X11_TESTS <gtest filter>]): one GoogleTest binary run
# by CTest. The cases X11_TESTS matches need an X display: with xvfb-run they leave the headless
# run and form one test <name>_x11 under the virtual X server, where a skip counts as a failure.
# RESOURCE_LOCK names a resource of the user's session (a named object) that its cases take one
# at a time, also against other binaries naming the same lock.
function(suite_add_test name)
  cmake_parse_arguments(T "" "X11_TESTS;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${SUITE_TEST_SUPPORT_SOURCES})
  # Test binaries are batched wherever they are, the platform's too (_suite_unity).
  _suite_unity_target(${name})
  if(SUITE_PCH)
    _suite_test_pch()
    target_precompile_headers(${name} REUSE_FROM suite_test_pch)
    target_compile_options(${name} PRIVATE -pthread)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_X11_TESTS AND XVFB_RUN)
    _suite_discover(${name} "-${T_X11_TESTS}" "${T_RESOURCE_LOCK}")
    suite_add_x11_test(${name}_x11 ${name} --gtest_filter=${T_X11_TESTS})
    set_tests_properties(${name}_x11 PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\];Running 0 tests")
  else()
    _suite_discover(${name} "" "${T_RESOURCE_LOCK}")
  endif()
endfunction()

# Only what public headers declare leaves a library of the layer (platform/base/export.h).
function(platform_hide_internals target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden
                                             VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# platform_library(<target> [PUBLIC libs...] [PRIVATE libs...] [TEST_LIBS libs...] [X11_TESTS filter]):
# a shared library of the platform layer from the *.cpp of the calling folder, and its test binary
# <target>_tests from tests/*_test.cpp there (X11_TESTS as in suite_add_test).
function(platform_library target)
  cmake_parse_arguments(L "" "X11_TESTS" "PUBLIC;PRIVATE;TEST_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} SHARED ${sources})
  platform_hide_internals(${target})
  target_link_libraries(${target} PUBLIC ${L_PUBLIC} PRIVATE ${L_PRIVATE})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    suite_add_test(${target}_tests SOURCES ${tests} LIBS ${target} ${L_TEST_LIBS} X11_TESTS ${L_X11_TESTS})
  endif()
endfunction()

# The file version, in place of a version resource: every executable and shared library gets
# a note section ".note.lmr.version" (name "LMR", type 1, two 32-bit words: major << 16 | minor,
# patch << 16 | tweak) from the project VERSION, the one place the number is set. Readers:
# corekit's GetLmrVersion and the upgrader. SUITE_VERSION_TEXT ("1.0.0.1") comes from the
# generated header suite_version.h.
set(SUITE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
include_directories(${SUITE_GENERATED_DIR})

function(_suite_version_part name out)
  if("${${name}}" STREQUAL "")
    set(${out} 0 PARENT_SCOPE)
  else()
    set(${out} ${${name}} PARENT_SCOPE)
  endif()
endfunction()

function(_suite_write_version_note)
  _suite_version_part(PROJECT_VERSION_MAJOR major)
  _suite_version_part(PROJECT_VERSION_MINOR minor)
  _suite_version_part(PROJECT_VERSION_PATCH patch)
  _suite_version_part(PROJECT_VERSION_TWEAK tweak)
  foreach(part major minor patch tweak)
    if(${part} GREATER 65535)
      message(FATAL_ERROR "Version parts must fit 16 bits: ${PROJECT_VERSION}")
    endif()
  endforeach()
  math(EXPR ms "(${major} << 16) | ${minor}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR ls "(${patch} << 16) | ${tweak}" OUTPUT_FORMAT HEXADECIMAL)
  file(CONFIGURE OUTPUT ${SUITE_GENERATED_DIR}/suite_version_note.c CONTENT
"/* Generated from the project version by cmake/Suite.cmake. */
struct suite_version_note {
    unsigned int namesz, descsz, type;
    char name[4];
    unsigned int ms, ls;
};
__attribute__((section(\".note.lmr.version\"), used, aligned(4)))
static const struct suite_version_note suite_version_note = {4, 8, 1, \"LMR\", ${ms}u, ${ls}u};
")
  file(CONFIGURE OUTPUT ${SUITE_GENERATED_DIR}/suite_version.h CONTENT
"// Generated from the project version by cmake/Suite.cmake.
#pragma once
#define SUITE_VERSION_TEXT \"${major}.${minor}.${patch}.${tweak}\"
")
endfunction()
_suite_write_version_note()

function(_suite_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _suite_collect_targets(${sub} found)
    list(APPEND targets ${found})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The targets that compile sources of their own: programs and libraries of every kind.
function(_suite_compiled_targets out)
  _suite_collect_targets(${CMAKE_SOURCE_DIR} targets)
  set(compiled)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY|STATIC_LIBRARY|OBJECT_LIBRARY)$")
      list(APPEND compiled ${t})
    endif()
  endforeach()
  set(${out} ${compiled} PARENT_SCOPE)
endfunction()

# Runs once every folder has been read, so targets added anywhere are stamped.
function(_suite_stamp_version)
  _suite_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      target_sources(${t} PRIVATE ${SUITE_GENERATED_DIR}/suite_version_note.c)
      # C, so no C++ precompiled header.
      set_source_files_properties(${SUITE_GENERATED_DIR}/suite_version_note.c TARGET_DIRECTORY ${t}
                                  PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _suite_stamp_version)

# ./run.sh builds only what the client runs: with SUITE_TESTS off, test binaries, test modules
# and benchmarks (whatever lands in the tests/ or bench/ folders of the build tree) stay out of
# the default build; they remain targets that can be built by name.
option(SUITE_TESTS "Build the tests and benchmarks with everything" ON)

# suite_test_module(<target>...): modules only tests load. Each is built into a folder of its own,
# tests/modules/<target>/ of the build tree, so that the program folder a user runs holds only the
# product; the libraries a module links are found in the program folder. A test reaches them
# through platform/testing/test_modules.h, which links them into a program folder of the test's
# own where the loader must find them beside real modules.
set(SUITE_TEST_MODULES_DIR ${CMAKE_BINARY_DIR}/tests/modules)
function(suite_test_module)
  foreach(t IN LISTS ARGN)
    set_target_properties(${t} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${SUITE_TEST_MODULES_DIR}/${t}
                                          BUILD_RPATH ${SUITE_PROGRAM_DIR})
    # Trees built before the modules had folders of their own still hold them beside the product.
    file(REMOVE_RECURSE ${SUITE_PROGRAM_DIR}/${t}.so ${SUITE_PROGRAM_DIR}/${t})
  endforeach()
endfunction()
# suite_test_uses_modules(<test binary> <test module>...): the modules are built with the test,
# and platform/testing/test_modules.h finds them and the program folder.
function(suite_test_uses_modules test)
  add_dependencies(${test} ${ARGN})
  target_compile_definitions(${test} PRIVATE SUITE_TEST_MODULES_DIR="${SUITE_TEST_MODULES_DIR}"
                                             SUITE_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endfunction()

# The folder a target's file is written to.
function(_suite_output_dir target out)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    get_target_property(dir ${target} RUNTIME_OUTPUT_DIRECTORY)
  elseif(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
    get_target_property(dir ${target} LIBRARY_OUTPUT_DIRECTORY)
  else()
    get_target_property(dir ${target} ARCHIVE_OUTPUT_DIRECTORY)
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

function(_suite_leave_out_tests)
  if(SUITE_TESTS)
    return()
  endif()
  _suite_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    endif()
    _suite_output_dir(${t} dir)
    if(dir MATCHES "^${CMAKE_BINARY_DIR}/(tests|bench)(/|$)" OR t STREQUAL "suite_test_pch")
      set_target_properties(${t} PROPERTIES EXCLUDE_FROM_ALL ON)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _suite_leave_out_tests)

# The program folder holds only the product: a program or module built from sources of a tests/
# folder and output there stops the configuration (suite_test_module gives it a folder of its own).
function(_suite_check_program_folder)
  _suite_collect_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      continue()
    endif()
    _suite_output_dir(${t} dir)
    if(NOT dir STREQUAL SUITE_PROGRAM_DIR)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    get_target_property(source_dir ${t} SOURCE_DIR)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source}" in_tree)
      cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE relative)
      if(in_tree AND relative MATCHES "(^|/)tests/")
        message(FATAL_ERROR "${t} is built from ${source} into the program folder ${SUITE_PROGRAM_DIR}: "
                            "a test module goes to a folder of its own (suite_test_module)")
      endif()
    endforeach()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _suite_check_program_folder)
