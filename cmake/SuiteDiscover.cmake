# Run after a test binary links (cmake -P): lists its GoogleTest cases and writes one CTest entry
# per test suite, "<binary>/<Suite>", running that suite's cases in one process.
#
# One process per case spent most of the test phase on process start-up, fixture set-up and exit
# (a sanitized binary costs seconds before its first case). A suite's cases share a fixture class
# and run one after another as GoogleTest always runs them, so a case that needs a fresh process
# is a fault of that case. GoogleTest prints each failed case's name, and CTest shows that output
# for a failed entry.
#
# In: TEST_TARGET, TEST_EXECUTABLE, TEST_FILTER (a --gtest_filter, may be empty), RESOURCE_LOCK
# (may be empty), CTEST_FILE.

set(_list_args --gtest_list_tests)
if(TEST_FILTER)
  list(APPEND _list_args "--gtest_filter=${TEST_FILTER}")
endif()
execute_process(COMMAND "${TEST_EXECUTABLE}" ${_list_args}
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc TIMEOUT 120)
if(NOT _rc EQUAL 0)
  file(REMOVE "${CTEST_FILE}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${_rc}):\n${_out}\n${_err}")
endif()

# Suites are the lines that do not start with a space ("Suite." or "Prefix/Suite.  # TypeParam = T");
# their cases are the indented lines below them.
string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_suites)
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line STREQUAL "" OR _line MATCHES "^Running main")
    continue()
  endif()
  if(_line MATCHES "^ ")
    if(_suite STREQUAL "")
      continue()
    endif()
    math(EXPR _count_${_index} "${_count_${_index}} + 1")
  else()
    string(REGEX REPLACE "\\.( .*)?$" "" _suite "${_line}")
    list(LENGTH _suites _index)
    list(APPEND _suites "${_suite}")
    set(_count_${_index} 0)
  endif()
endforeach()

# The negative part of the binary's filter stays on every suite's filter, so a suite some of whose
# cases run elsewhere (under the virtual X server) does not run them here.
set(_negative "")
if(TEST_FILTER MATCHES "-(.*)$")
  set(_negative "-${CMAKE_MATCH_1}")
endif()

# Each entry runs apart from the programs of the machine's user (scripts/hermetic.sh, as
# suite_add_x11_test's entries do).
get_filename_component(_hermetic "${CMAKE_CURRENT_LIST_DIR}/../scripts/hermetic.sh" ABSOLUTE)

set(_content "")
set(_index 0)
foreach(_suite IN LISTS _suites)
  set(_count ${_count_${_index}})
  math(EXPR _index "${_index} + 1")
  if(_count EQUAL 0)
    continue()
  endif()
  # Each case had two minutes when it ran alone; a suite gets a minute per further case.
  math(EXPR _timeout "120 + 60 * (${_count} - 1)")
  if(_timeout GREATER 1800)
    set(_timeout 1800)
  endif()
  set(_name "${TEST_TARGET}/${_suite}")
  string(APPEND _content
    "add_test([==[${_name}]==] bash [==[${_hermetic}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${_suite}.*${_negative}]==])\n"
    "set_tests_properties([==[${_name}]==] PROPERTIES TIMEOUT ${_timeout}"
    " FAIL_REGULAR_EXPRESSION [==[Running 0 tests]==]")
  if(RESOURCE_LOCK)
    string(APPEND _content " RESOURCE_LOCK ${RESOURCE_LOCK}")
  endif()
  string(APPEND _content ")\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${_content}")
