# The published-sites window filling 300 rows and starting their inclusion checks.
if(TARGET promodesk_plugin)
  suite_add_bench(release_webs_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/release_webs_bench.cpp
                  ${SUITE_TEST_SUPPORT_SOURCES} LIBS promodesk_plugin services_core GTest::gtest)
  add_dependencies(release_webs_bench skin_pictures suite_data)
  target_compile_definitions(release_webs_bench PRIVATE PROMODESK_BENCH_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endif()
