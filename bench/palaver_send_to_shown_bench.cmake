# Texts between two signed-in clients on loopback, from the send to the friend's message view.
if(TARGET palaver_core AND TARGET services_core)
  # With the test binaries' suppressions: the bench runs the chat tests' bed.
  suite_add_bench(palaver_send_to_shown_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/palaver_send_to_shown_bench.cpp
                  ${CMAKE_SOURCE_DIR}/palaver/testing/handled_work.cpp ${SUITE_TEST_SUPPORT_SOURCES} LIBS palaver_core veneer services_core GTest::gtest GTest::gtest_main
                  Threads::Threads)
  add_dependencies(palaver_send_to_shown_bench ferryboard smileys skin_pictures suite_data)
  target_compile_definitions(palaver_send_to_shown_bench PRIVATE PALAVER_TEST_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endif()
