if(TARGET palbook_list)
  suite_add_bench(palbook_list_bench LIBS palbook_list)
endif()
