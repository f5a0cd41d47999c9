# GoogleTest for the Windows cross build, compiled for the target from the sources that
# Debian's googletest package puts in /usr/src/googletest. Gives GTest::gtest and
# GTest::gtest_main, the targets find_package(GTest) gives in the native build.
set(ZF_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest sources")
if(NOT EXISTS ${ZF_GTEST_SOURCE_DIR}/src/gtest-all.cc)
  message(FATAL_ERROR "GoogleTest sources not found in ${ZF_GTEST_SOURCE_DIR}: "
                      "run script/setup windows")
endif()

add_library(zf_gtest STATIC ${ZF_GTEST_SOURCE_DIR}/src/gtest-all.cc)
target_include_directories(zf_gtest SYSTEM PUBLIC ${ZF_GTEST_SOURCE_DIR}/include)
target_include_directories(zf_gtest PRIVATE ${ZF_GTEST_SOURCE_DIR})
# Its own warnings are not ours to fix.
target_compile_options(zf_gtest PRIVATE -w)

add_library(zf_gtest_main STATIC ${ZF_GTEST_SOURCE_DIR}/src/gtest_main.cc)
target_link_libraries(zf_gtest_main PUBLIC zf_gtest)
target_compile_options(zf_gtest_main PRIVATE -w)

add_library(GTest::gtest ALIAS zf_gtest)
add_library(GTest::gtest_main ALIAS zf_gtest_main)

# Discovering the tests would run every program under Wine while building. Instead each
# program is one test, run under Wine by ctest through CMAKE_CROSSCOMPILING_EMULATOR; the
# PROPERTIES given to the discovery call are kept.
function(gtest_discover_tests target)
  set(one_value TEST_PREFIX TEST_SUFFIX WORKING_DIRECTORY TEST_LIST DISCOVERY_TIMEOUT
                XML_OUTPUT_DIR DISCOVERY_MODE)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_PRETTY_TYPES;NO_PRETTY_VALUES" "${one_value}"
                        "EXTRA_ARGS;PROPERTIES;TEST_FILTER")
  if(NOT arg_WORKING_DIRECTORY)
    set(arg_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(name ${arg_TEST_PREFIX}${target}${arg_TEST_SUFFIX})
  add_test(NAME ${name}
           COMMAND ${target} --gtest_color=no ${arg_EXTRA_ARGS}
           WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
  if(arg_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${arg_PROPERTIES})
  endif()
endfunction()
