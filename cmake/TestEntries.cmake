# Run by CTest (see TestProcesses.cmake): lists the tests of a Google Test
# executable and writes CTEST_FILE with one CTest test per suite, plus one per
# test named in OWN_PROCESS (left out of its suite's run). Each gets PROPERTIES.
# CTest reads this with its own default policies.
cmake_policy(VERSION 3.25)
function(kestrane_write_test_entries)
  cmake_parse_arguments(arg "" "EXECUTABLE;CTEST_FILE" "OWN_PROCESS;PROPERTIES" ${ARGN})
  execute_process(COMMAND "${arg_EXECUTABLE}" --gtest_list_tests
                  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${arg_EXECUTABLE} (${result}):\n${listing}${errors}")
  endif()

  # "Suite." lines, each followed by its "  Test" lines; a parameterised one
  # carries "  # ..." after its name.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite)
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite ${CMAKE_MATCH_1})
    elseif(suite AND line MATCHES "^  ([^ #]+)")
      set(test ${suite}.${CMAKE_MATCH_1})
      if(test IN_LIST arg_OWN_PROCESS)
        list(APPEND found ${test})
      elseif(NOT suite IN_LIST suites)
        # A suite whose every test runs alone has no run of its own.
        list(APPEND suites ${suite})
      endif()
    endif()
  endforeach()

  set(content "# Written by kestrane_write_test_entries; listed from ${arg_EXECUTABLE}.\n")
  # A test asked to run alone that is not there (renamed, say) would run
  # nowhere: that fails here instead of passing unseen.
  foreach(test IN LISTS arg_OWN_PROCESS)
    if(NOT test IN_LIST found)
      message(FATAL_ERROR "${arg_EXECUTABLE} has no test ${test} to run in a process of its own")
    endif()
  endforeach()
  list(JOIN arg_PROPERTIES " " properties)
  foreach(suite IN LISTS suites)
    set(filter "${suite}.*")
    set(alone ${found})
    list(FILTER alone INCLUDE REGEX "^${suite}\\.")
    if(alone)
      list(JOIN alone ":" alone)
      string(APPEND filter ":-${alone}")
    endif()
    string(APPEND content "add_test([==[${suite}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n")
    if(properties)
      string(APPEND content "set_tests_properties([==[${suite}]==] PROPERTIES ${properties})\n")
    endif()
  endforeach()
  foreach(test IN LISTS found)
    string(APPEND content "add_test([==[${test}]==] [==[${arg_EXECUTABLE}]==] [==[--gtest_filter=${test}]==])\n")
    if(properties)
      string(APPEND content "set_tests_properties([==[${test}]==] PROPERTIES ${properties})\n")
    endif()
  endforeach()
  file(WRITE "${arg_CTEST_FILE}" "${content}")
endfunction()
