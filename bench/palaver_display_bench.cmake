if(TARGET palaver_core)
  suite_add_bench(palaver_display_bench LIBS palaver_core)
endif()
