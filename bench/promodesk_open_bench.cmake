# Opening the main marketing window from the marketing panel, the first time and again.
if(TARGET promodesk_plugin)
  # With the test binaries' suppressions: fontconfig's caches would fail the sanitizer build at exit.
  suite_add_bench(promodesk_open_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/promodesk_open_bench.cpp
                  ${SUITE_TEST_SUPPORT_SOURCES} LIBS promodesk_plugin)
  add_dependencies(promodesk_open_bench skin_pictures suite_data)
  target_compile_definitions(promodesk_open_bench PRIVATE PROMODESK_BENCH_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endif()
