# How the tests of one executable become CTest tests.
#
# KESTRANE_TEST_PROCESSES=suite (the default): one CTest test per test suite,
# running the suite's tests one after another in one process. Each test still
# starts from fresh process state (its fixture resets it), and a failure names
# the test in the output; what a process start costs is paid once per suite,
# not once per test. Tests listed with OWN_PROCESS run alone in a process of
# their own all the same: those that measure the process itself.
#
# KESTRANE_TEST_PROCESSES=test: one CTest test and one process per test
# (gtest_discover_tests), for finding which test leaves something behind, and
# for the sanitizer runs, whose reports then name one test.
#
# Either way the tests are listed when CTest runs, not at build time.
set(KESTRANE_TEST_PROCESSES suite CACHE STRING "One process per test suite (suite) or per test (test)")
set_property(CACHE KESTRANE_TEST_PROCESSES PROPERTY STRINGS suite test)
set(KESTRANE_TEST_ENTRIES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TestEntries.cmake)

# kestrane_discover_tests(TARGET [OWN_PROCESS Suite.Test...] [PROPERTIES name value...])
function(kestrane_discover_tests target)
  cmake_parse_arguments(arg "" "" "OWN_PROCESS;PROPERTIES" ${ARGN})
  if(KESTRANE_TEST_PROCESSES STREQUAL "test")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${arg_PROPERTIES})
    return()
  endif()
  if(NOT KESTRANE_TEST_PROCESSES STREQUAL "suite")
    message(FATAL_ERROR "KESTRANE_TEST_PROCESSES is suite or test, not ${KESTRANE_TEST_PROCESSES}")
  endif()
  set(base ${CMAKE_CURRENT_BINARY_DIR}/${target})
  set(tests_file ${base}_suites.cmake)
  set(include_file ${base}_suites_include.cmake)
  # Listed again only when the executable or this set-up changed.
  file(GENERATE OUTPUT ${include_file} CONTENT
"set(executable [==[$<TARGET_FILE:${target}>]==])
if(EXISTS \"\${executable}\")
  if(NOT EXISTS [==[${tests_file}]==] OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${executable}\" OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\" OR
     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${KESTRANE_TEST_ENTRIES_SCRIPT}]==])
    include([==[${KESTRANE_TEST_ENTRIES_SCRIPT}]==])
    kestrane_write_test_entries(EXECUTABLE \"\${executable}\" CTEST_FILE [==[${tests_file}]==]
      OWN_PROCESS [==[${arg_OWN_PROCESS}]==] PROPERTIES [==[${arg_PROPERTIES}]==])
  endif()
  include([==[${tests_file}]==])
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
