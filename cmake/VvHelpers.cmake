# Adds each listed folder that carries a CMakeLists.txt.
function(vv_add_optional_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# vv_add_child_subdirs([EXCEPT folder ...])
# Adds every direct sub-folder of the current folder that carries a CMakeLists.txt, but those named.
function(vv_add_child_subdirs)
  cmake_parse_arguments(C "" "" "EXCEPT" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(child IN_LIST C_EXCEPT)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vv_test_compile_options(target)
# Test code is compiled for a short build rather than for speed (the code under test keeps the build's own
# optimisation): no variable-location tracking through optimised code, whose cost grows steeply with the large
# functions that GoogleTest's macros make, and -O1; in the address and undefined-behaviour sanitizer build,
# whose instrumentation of optimised code costs most, -O0. Line tables and stack traces are unchanged.
function(vv_test_compile_options target)
  if(VV_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE -O1 -fno-var-tracking-assignments)
  endif()
endfunction()

# vv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [XVFB] [ENVIRONMENT VAR=value ...]
#             [PREFIX text])
# One GoogleTest binary per area; each test case becomes one CTest test so that
# `ctest -j` runs cases in parallel and every case gets a fresh process.
# XVFB: the binary (its test listing too) runs against a private virtual X
# server of its own (scripts/with-xvfb.sh), for tests that need real windows.
# PREFIX goes before every case name (for binaries that share their case names).
include(GoogleTest)
find_package(GTest REQUIRED)
# A test's time limit only stops a hung test; the race detector's build runs every test several
# times slower, and its limits are four times as long.
if(VV_TSAN)
  set(VV_TEST_TIMEOUT_SCALE 4)
else()
  set(VV_TEST_TIMEOUT_SCALE 1)
endif()
function(vv_add_test)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT;PREFIX" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  vv_test_compile_options(${T_NAME})
  set_property(GLOBAL APPEND PROPERTY VV_TEST_TARGETS ${T_NAME})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${T_NAME} PRIVATE VV_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
                                               VV_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(T_XVFB)
    set_target_properties(${T_NAME} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/with-xvfb.sh)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  math(EXPR T_TIMEOUT "${T_TIMEOUT} * ${VV_TEST_TIMEOUT_SCALE}")
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 TEST_PREFIX "${T_PREFIX}"
                       PROPERTIES ${properties})
endfunction()

# vv_make_test_paths_relative()
# Called once at the end of the configuration. Every path that a test binary's compile definitions carry
# (test data, build folder, libraries, fakes, corpora) is turned into a path relative to the folder the test
# runs in (CTest starts each test in its binary folder), so no compile command holds the checkout's absolute
# path and the compiler cache serves a clone in any folder. A file in the test's own folder is named "./name":
# the loader and the program starters take a name without a '/' as one to search for, not as a file.
function(vv_make_test_paths_relative)
  get_property(targets GLOBAL PROPERTY VV_TEST_TARGETS)
  foreach(target ${targets})
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    get_target_property(folder ${target} BINARY_DIR)
    set(relative)
    foreach(definition ${definitions})
      if(definition MATCHES "^([A-Za-z_][A-Za-z_0-9]*)=\"(.*)\"$")
        set(name ${CMAKE_MATCH_1})
        set(value ${CMAKE_MATCH_2})
        if(value MATCHES "^\\$<")
          set(path "$<PATH:RELATIVE_PATH,${value},${folder}>")
          set(definition "${name}=\"$<IF:$<PATH:HAS_PARENT_PATH,${path}>,${path},./${path}>\"")
        elseif(IS_ABSOLUTE "${value}" AND (value MATCHES "^${PROJECT_SOURCE_DIR}/" OR value MATCHES "^${PROJECT_BINARY_DIR}"))
          file(RELATIVE_PATH path ${folder} ${value})
          string(REGEX REPLACE "/$" "" path "${path}")
          if(path STREQUAL "")
            set(path ".")
          elseif(NOT path MATCHES "/" AND NOT path STREQUAL "..")
            set(path "./${path}")
          endif()
          set(definition "${name}=\"${path}\"")
        endif()
      endif()
      list(APPEND relative "${definition}")
    endforeach()
    set_property(TARGET ${target} PROPERTY COMPILE_DEFINITIONS "${relative}")
  endforeach()
endfunction()
