if(TARGET palbook_core)
  suite_add_bench(palbook_mask_burst_bench LIBS palbook_core)
endif()
