if(TARGET palbook_dialogs)
  suite_add_bench(palbook_face_bench LIBS palbook_dialogs palbook_core)
endif()
