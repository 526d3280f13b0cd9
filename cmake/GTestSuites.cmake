# setmorph_add_gtest_suites(<target> LABEL <label>)
#
# Registers a GoogleTest program with CTest as one test per test suite (--gtest_filter=Suite.*),
# so that a sanitized program starts once per suite rather than once per case, while a failing
# entry still names its suite and the program's output names the case. Cases of a suite whose
# name ends in "DeathTest" fork or end the process: each keeps an entry of its own.
#
# The list is read from the built program when CTest starts, and read again only when the
# program is newer than the list.
function(setmorph_add_gtest_suites target)
  cmake_parse_arguments(ARG "" "LABEL" "" ${ARGN})
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake")
  file(GENERATE OUTPUT "${include_file}" CONTENT
"set(program [==[$<TARGET_FILE:${target}>]==])
set(list_file [==[${list_file}]==])
if(NOT EXISTS \"\${program}\")
  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])
else()
  if(NOT EXISTS \"\${list_file}\" OR \"\${program}\" IS_NEWER_THAN \"\${list_file}\")
    execute_process(
      COMMAND \"${CMAKE_COMMAND}\"
              -D program=\${program}
              -D target=${target}
              -D label=${ARG_LABEL}
              -D list_file=\${list_file}
              -P [==[${PROJECT_SOURCE_DIR}/cmake/gtest_suites_list.cmake]==]
      RESULT_VARIABLE listed)
    if(NOT listed EQUAL 0)
      message(FATAL_ERROR \"listing the tests of ${target} failed\")
    endif()
  endif()
  include(\"\${list_file}\")
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
