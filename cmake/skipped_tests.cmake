# Prints each test that CTest skipped, with the reason the test gave, after
# the summary of `make test`:
#   cmake -DJUNIT=FILE -P skipped_tests.cmake
# where FILE is that run's JUnit report (`ctest --output-junit FILE`, CTest
# 3.21 or later), in which each test's output is its <system-out>. A test
# that did not run has a <skipped> element whose message is the property
# that skipped it (SKIP_RETURN_CODE=N, or SKIP_REGULAR_EXPRESSION_MATCHED
# for a GoogleTest skip): those are the tests that ctest's summary marks
# "(Skipped)". Any other message is why CTest could not run the test, which
# it counts as failed.
#
# The reason is, for a GoogleTest test, the message after its "Skipped" line;
# for any other test, its last line of output (after "skipped: ", when the
# line holds that).
cmake_minimum_required(VERSION 3.16)

if(NOT EXISTS "${JUNIT}")
  return()
endif()
file(READ "${JUNIT}" report)

# TEXT of the report with its entities replaced: CTest writes these five.
function(xml_text var text)
  string(REPLACE "&lt;" "<" text "${text}")
  string(REPLACE "&gt;" ">" text "${text}")
  string(REPLACE "&quot;" "\"" text "${text}")
  string(REPLACE "&apos;" "'" text "${text}")
  string(REPLACE "&amp;" "&" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

# The reason in a skipped test's output.
function(skip_reason var out)
  set(reason "")
  string(FIND "${out}" ": Skipped\n" at)
  if(NOT at EQUAL -1)
    # GoogleTest: "file:line: Skipped", the message, then "[  SKIPPED ] name";
    # the message ends there, or before the scoped traces added to it.
    math(EXPR at "${at} + 10")
    string(SUBSTRING "${out}" ${at} -1 message)
    foreach(mark "[  SKIPPED ]" "Google Test trace:")
      string(FIND "${message}" "${mark}" end)
      if(NOT end EQUAL -1)
        string(SUBSTRING "${message}" 0 ${end} message)
      endif()
    endforeach()
    string(STRIP "${message}" reason)
    string(REPLACE "\n" " " reason "${reason}")
  else()
    string(STRIP "${out}" out)
    string(FIND "${out}" "\n" last_break REVERSE)
    math(EXPR last_break "${last_break} + 1")
    string(SUBSTRING "${out}" ${last_break} -1 reason)
    string(FIND "${reason}" "skipped: " at)
    if(NOT at EQUAL -1)
      math(EXPR at "${at} + 9")
      string(SUBSTRING "${reason}" ${at} -1 reason)
    endif()
  endif()
  if(reason STREQUAL "")
    set(reason "(the test gave no reason)")
  endif()
  set(${var} "${reason}" PARENT_SCOPE)
endfunction()

# Each skip, in the report's order (that of the test numbers): its test
# case is the last one opened before it. Element text holds no "<", so
# the searches below cannot match inside a test's output.
set(lines "")
set(rest "${report}")
while(TRUE)
  string(FIND "${rest}" "<skipped message=\"SKIP_" at)
  if(at EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${at} head)
  string(FIND "${head}" "<testcase name=\"" open REVERSE)
  string(SUBSTRING "${head}" ${open} -1 head)
  string(REGEX MATCH "^<testcase name=\"([^\"]*)\"" name "${head}")
  xml_text(name "${CMAKE_MATCH_1}")
  string(SUBSTRING "${rest}" ${at} -1 rest)
  string(FIND "${rest}" "</testcase>" end)
  if(end EQUAL -1)
    break()
  endif()
  string(SUBSTRING "${rest}" 0 ${end} case)
  string(SUBSTRING "${rest}" ${end} -1 rest)
  set(out "")
  string(FIND "${case}" "<system-out>" start)
  string(FIND "${case}" "</system-out>" stop)
  if(NOT start EQUAL -1 AND stop GREATER start)
    math(EXPR start "${start} + 12")
    math(EXPR length "${stop} - ${start}")
    string(SUBSTRING "${case}" ${start} ${length} out)
    xml_text(out "${out}")
  endif()
  skip_reason(reason "${out}")
  string(APPEND lines "  ${name}: ${reason}\n")
endwhile()
if(lines STREQUAL "")
  return()
endif()
# message() would go to standard error; this text belongs with ctest's.
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "\nSkipped tests, and why:\n${lines}")
