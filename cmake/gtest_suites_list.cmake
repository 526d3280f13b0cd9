# Run by CTest through the include file of setmorph_add_gtest_suites: asks a GoogleTest program
# for its cases and writes one CTest entry per suite (per case in death-test suites). A suite
# whose name ends in "SlowTest" also carries the label "slow", which the default run leaves out.
# Inputs: program, target, label, list_file.
execute_process(
  COMMAND "${program}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${program} --gtest_list_tests failed (${result}): ${errors}")
endif()

set(entries "")
set(suite "")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Parameter and type comments follow the name after two spaces and a '#'.
  string(REGEX REPLACE "  #.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    set(labels "${label}")
    if(suite MATCHES "SlowTest$")
      set(labels "${label};slow")
    endif()
    if(NOT suite MATCHES "DeathTest$")
      string(APPEND entries
        "add_test([==[${target}.${suite}]==] [==[${program}]==] [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${target}.${suite}]==] PROPERTIES LABELS [==[${labels}]==])\n")
    endif()
  elseif(suite MATCHES "DeathTest$" AND line MATCHES "^  ([^ ]+)$")
    # The last MATCHES of the condition sets CMAKE_MATCH_1.
    set(name "${suite}.${CMAKE_MATCH_1}")
    string(APPEND entries
      "add_test([==[${target}.${name}]==] [==[${program}]==] [==[--gtest_filter=${name}]==])\n"
      "set_tests_properties([==[${target}.${name}]==] PROPERTIES LABELS [==[${label}]==])\n")
  endif()
endforeach()
if(entries STREQUAL "")
  message(FATAL_ERROR "${program} lists no tests")
endif()
file(WRITE "${list_file}" "${entries}")
