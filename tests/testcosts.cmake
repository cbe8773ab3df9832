# Included by ctest once the test programs have listed their tests: the tests that run
# longest start first. Without the times of an earlier run in its build tree, ctest starts
# the tests in the order they were defined, and a long test started near the end kept the
# whole run waiting for it alone. testcosts.txt: seconds, a blank, the test's name, one test
# a line (scripts/test-costs writes it from a build tree that ran its tests).
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/testcosts.txt lines REGEX "^[0-9]")
foreach(line IN LISTS lines)
  if(line MATCHES "^([0-9.]+) (.+)$")
    set_tests_properties("${CMAKE_MATCH_2}" PROPERTIES COST ${CMAKE_MATCH_1})
  endif()
endforeach()
