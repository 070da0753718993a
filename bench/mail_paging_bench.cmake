if(TARGET letterbox_ui)
  suite_add_bench(mail_paging_bench LIBS letterbox_ui services_core improto)
endif()
