# Opening the emoticon picker over the product's 96 emoticons, and its preview's animation.
if(TARGET smileys)
  # With the test binaries' suppressions: fontconfig's caches would fail the sanitizer build at exit.
  suite_add_bench(smileys_open_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/smileys_open_bench.cpp
                  ${SUITE_TEST_SUPPORT_SOURCES} LIBS keelson veneer corekit)
  add_dependencies(smileys_open_bench smileys skin_pictures)
  target_compile_definitions(smileys_open_bench PRIVATE SMILEYS_BENCH_PROGRAM_DIR="${SUITE_PROGRAM_DIR}")
endif()
