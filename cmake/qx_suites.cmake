# Run after a test program is built (cmake -P): writes the ctest file that
# registers one test per GoogleTest suite of the program, each running the
# program with --gtest_filter=<suite>.*. A process per suite instead of per
# test: the start of a test program (the sanitizers' set-up, the relocation
# of its libraries, the static objects) costs seconds on a busy machine.
#   -DTEST_EXECUTABLE=... -DTEST_NAME=... -DTEST_WORKING_DIR=... -DCTEST_FILE=...
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE listing_errors RESULT_VARIABLE listed
  TIMEOUT 120)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${listed}):\n${listing}\n${listing_errors}")
endif()
set(script "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot (a typed or
  # parameterised suite carries a comment after it).
  if(line MATCHES "^([A-Za-z0-9_/]+)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(name "${TEST_NAME}:${suite}")
    string(APPEND script
      "add_test([=[${name}]=] \"${TEST_EXECUTABLE}\" [=[--gtest_filter=${suite}.*]=] --gtest_also_run_disabled_tests)\n"
      "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY \"${TEST_WORKING_DIR}\")\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
