# The first opening of the micro-blog module: its panel, the introduction page with 60 tiles,
# the online-service pane and the first paint.
if(TARGET promodesk_plugin)
  suite_add_bench(microblog_open_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/microblog_open_bench.cpp
                  ${SUITE_TEST_SUPPORT_SOURCES} LIBS promodesk_plugin)
  add_dependencies(microblog_open_bench skin_pictures suite_data)
  target_compile_definitions(microblog_open_bench PRIVATE PROMODESK_BENCH_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endif()
