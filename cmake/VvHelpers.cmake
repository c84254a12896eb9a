# Adds each listed folder that carries a CMakeLists.txt.
function(vv_add_optional_subdirs)
  foreach(dir ${ARGN})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()

# Adds every direct sub-folder of the current folder that carries a CMakeLists.txt.
function(vv_add_child_subdirs)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# vv_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT s] [XVFB] [ENVIRONMENT VAR=value ...]
#             [TEST_PREFIX prefix])
# One GoogleTest binary per area; each test case becomes one CTest test so that
# `ctest -j` runs cases in parallel and every case gets a fresh process.
# XVFB: the binary (its test listing too) runs against a private virtual X
# server of its own (scripts/with-xvfb.sh), for tests that need real windows.
# TEST_PREFIX: put before every case name, for binaries that share case names.
include(GoogleTest)
find_package(GTest REQUIRED)
function(vv_add_test)
  cmake_parse_arguments(T "XVFB" "NAME;TIMEOUT;TEST_PREFIX" "SOURCES;LIBS;LABELS;ENVIRONMENT" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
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
  set(properties TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  set(prefix)
  if(T_TEST_PREFIX)
    set(prefix TEST_PREFIX ${T_TEST_PREFIX})
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 ${prefix} PROPERTIES ${properties})
endfunction()
