# Run by CTest before the tests: lists the test cases of one GoogleTest
# executable and adds one CTest test per test suite, which runs the suite's
# cases in one process. A process per case would spend most of the run
# starting the sanitizers and the GL driver again and again.
#
# Set by the caller: SUITES_EXE (the executable), SUITES_PREFIX (put before
# each suite's name), SUITES_ENV (the environment, a list), SUITES_DIR (the
# working directory), SUITES_TIMEOUT (seconds per suite), SUITES_TIMEOUTS
# (pairs of a suite's name and seconds, for suites with a shorter limit of
# their own), SUITES_LONG (the
# names of the suites that take longest: CTest starts them first, so that a
# run on few cores does not end waiting on one of them), SUITES_WINDOW (the
# names of the suites that open a real window: each runs in a virtual X
# display of its own).
#
# On CI (CI=true in CTest's environment) a suite that skips a case fails:
# everything every case needs is installed there, so a skip is a check that
# never ran.

execute_process(
  COMMAND /usr/bin/env ${SUITES_ENV} ${SUITES_EXE} --gtest_list_tests
  WORKING_DIRECTORY ${SUITES_DIR}
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 120)

if(NOT status EQUAL 0)
  # A test that fails and says why, so that the run cannot pass without it.
  add_test(${SUITES_PREFIX}:listing /bin/sh -c
    "echo 'cannot list the tests of ${SUITES_EXE} (status ${status})'; exit 1")
  return()
endif()

string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Suite lines start in the first column and end with a dot, perhaps
  # followed by a comment on the type parameter; case lines are indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      continue()
    endif()
    set(name "${SUITES_PREFIX}:${suite}")
    set(display)
    list(FIND SUITES_WINDOW "${suite}" window)
    if(NOT window EQUAL -1)
      # -noreset: an X server resets as its last client leaves, and a window
      # opened by the next case while it does (a loaded machine makes that
      # likely) finds no server and falls back to the offscreen driver.
      set(display /usr/bin/xvfb-run -a -s "-screen 0 1024x768x24 -noreset")
    endif()
    add_test(${name} ${display} /usr/bin/env ${SUITES_ENV} ${SUITES_EXE} "--gtest_filter=${suite}.*")
    if("$ENV{CI}" STREQUAL "true")
      set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
    endif()
    set(timeout ${SUITES_TIMEOUT})
    list(FIND SUITES_TIMEOUTS "${suite}" own)
    if(NOT own EQUAL -1)
      math(EXPR own "${own} + 1")
      list(GET SUITES_TIMEOUTS ${own} timeout)
    endif()
    set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${SUITES_DIR} TIMEOUT ${timeout})
    list(FIND SUITES_LONG "${name}" long)
    if(NOT long EQUAL -1)
      set_tests_properties(${name} PROPERTIES COST 1000)
    endif()
  endif()
endforeach()
