# Common settings for every target of the suite.

add_compile_options(-Wall -Wextra)
# Narrow strings of the suite are code page 936 at run time; sources stay UTF-8.
# GB18030 writes every GBK character with the same bytes, and unlike GBK it can also encode the
# few non-GBK literals inside the C++20 standard headers (<chrono>), which would not compile.
add_compile_options(-fexec-charset=GB18030)

if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Headers are included from the repository root: "platform/base/wintypes.h".
include_directories(${PROJECT_SOURCE_DIR})

# suite_add_test(<name> SOURCES ... LIBS ...): one GoogleTest binary run by CTest.
function(suite_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
