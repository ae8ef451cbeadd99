# Prints each test that CTest skipped, with the reason the test gave, after
# the summary of `make test`:
#   cmake -DSUMMARY=FILE -DLOG=Testing/Temporary/LastTest.log -P skipped_tests.cmake
# where FILE holds what ctest printed. The skipped tests are those that the
# summary lists as "(Skipped)", which covers both kinds of skip (GTEST_SKIP()
# and a skip exit status); each one's output is its block of LastTest.log,
# which CTest writes whole for each test, in whatever order a parallel run
# finishes them.
#
# The reason is, for a GoogleTest test, the message after its "Skipped" line;
# for any other test, its last line of output (after "skipped: ", when the
# line holds that).
cmake_minimum_required(VERSION 3.16)

if(NOT EXISTS "${SUMMARY}" OR NOT EXISTS "${LOG}")
  return()
endif()
file(STRINGS "${SUMMARY}" summary_lines REGEX "^[ \t]*[0-9]+ - .+ \\(Skipped\\)$")
if(NOT summary_lines)
  return()
endif()
file(READ "${LOG}" log)
string(REPLACE "\r" "" log "${log}")

# The output of the test named in LastTest.log, or nothing.
function(test_output var name)
  set(${var} "" PARENT_SCOPE)
  string(FIND "${log}" " Test: ${name}\n" at)
  if(at EQUAL -1)
    return()
  endif()
  string(SUBSTRING "${log}" ${at} -1 block)
  set(head "Output:\n----------------------------------------------------------\n")
  string(FIND "${block}" "${head}" start)
  string(FIND "${block}" "<end of output>" end)
  if(start EQUAL -1 OR end EQUAL -1 OR end LESS start)
    return()
  endif()
  string(LENGTH "${head}" head_length)
  math(EXPR start "${start} + ${head_length}")
  math(EXPR length "${end} - ${start}")
  string(SUBSTRING "${block}" ${start} ${length} out)
  set(${var} "${out}" PARENT_SCOPE)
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

set(lines "")
foreach(line IN LISTS summary_lines)
  string(REGEX REPLACE "^[ \t]*[0-9]+ - (.+) \\(Skipped\\)$" "\\1" name "${line}")
  test_output(out "${name}")
  skip_reason(reason "${out}")
  string(APPEND lines "  ${name}: ${reason}\n")
endforeach()
# message() would go to standard error; this text belongs with ctest's.
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "\nSkipped tests, and why:\n${lines}")
