if(TARGET palaver_core)
  suite_add_bench(palaver_chat_window_bench LIBS palaver_core)
  target_compile_definitions(palaver_chat_window_bench PRIVATE PALAVER_BENCH_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endif()
