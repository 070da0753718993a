# The trade platform manager filling a tree of 100 classes and a page of ten platforms.
if(TARGET promodesk_plugin)
  suite_add_bench(platform_mgr_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/platform_mgr_bench.cpp
                  ${SUITE_TEST_SUPPORT_SOURCES} LIBS promodesk_plugin services_core GTest::gtest)
  add_dependencies(platform_mgr_bench skin_pictures suite_data)
  target_compile_definitions(platform_mgr_bench PRIVATE PROMODESK_BENCH_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endif()
