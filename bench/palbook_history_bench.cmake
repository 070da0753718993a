if(TARGET palbook_history)
  suite_add_bench(palbook_history_bench LIBS palbook_history palbook_core services_core)
endif()
