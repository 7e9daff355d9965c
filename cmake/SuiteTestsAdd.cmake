# Run after a test program is linked (see SuiteTests.cmake): lists the program's test
# cases and writes one CTest test per suite that runs that suite's cases by name.
# In: EXE, PREFIX (test name prefix), FILTER (GoogleTest filter, may be empty),
#     LIST_VAR (variable that receives the test names), OUT (file to write).
set(args --gtest_list_tests)
if(FILTER)
  list(APPEND args "--gtest_filter=${FILTER}")
endif()
set(ENV{QT_QPA_PLATFORM} offscreen)
# Listing runs no test: a leak check at its exit would only cost time.
set(ENV{ASAN_OPTIONS} detect_leaks=0)
execute_process(COMMAND "${EXE}" ${args}
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result
                TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "${EXE} could not list its tests (${result}):\n${listing}\n${errors}")
endif()

# "Suite." lines, then "  Case" lines; typed and value-parameterised ones carry a
# "  # TypeParam = ..." / "  # GetParam() = ..." comment after the name.
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^  ([^ #]+)" AND suite)
    set(name "${CMAKE_MATCH_1}")
    if(suite MATCHES "(^|/)DISABLED_" OR name MATCHES "^DISABLED_")
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT DEFINED cases_${key})
      list(APPEND suites "${suite}")
      set(cases_${key} "")
    endif()
    string(APPEND cases_${key} ":${suite}.${name}")
  endif()
endforeach()

set(text "")
set(names "")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  string(SUBSTRING "${cases_${key}}" 1 -1 filter)
  set(test "${PREFIX}/${suite}")
  string(APPEND text "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${filter}]==])\n")
  list(APPEND names "${test}")
endforeach()
string(APPEND text "set(${LIST_VAR} [==[${names}]==])\n")
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
