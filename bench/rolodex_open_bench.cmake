# Opening the address book over a large friend tree and a large custom-group cache.
if(TARGET rolodex_ui)
  suite_add_bench(rolodex_open_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/rolodex_open_bench.cpp
                  ${SUITE_TEST_SUPPORT_SOURCES} LIBS rolodex_ui)
endif()
