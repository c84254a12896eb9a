# vv_add_fuzz_target(NAME name ENTRY function SOURCES entry.cpp...
#                    [LIBS targets...] [STANDALONE parser sources...] [INCLUDES dirs...] [CLANG_LIBS -lx...])
# One fuzz target over one parser family; its committed corpus is tests/data/fuzz/<name>/.
# - test_fuzz_<name>: a GoogleTest binary of the normal build that replays the corpus and mutations of it
#   through ENTRY (linked with LIBS), so every CI run checks the target's rules.
# - fuzz_<name>: the libFuzzer binary, built with clang (ASan + UBSan) from SOURCES and STANDALONE only,
#   when a clang compiler is at hand; not part of `all` (target fuzz_all builds every one). No sanitizer
#   report is recoverable: each one ends the run, and libFuzzer saves the input as crash-*.
#   Run: build/fuzz-bin/fuzz_<name> -max_total_time=300 <scratch dir> tests/data/fuzz/<name>
set(VV_FUZZ_DIR ${PROJECT_SOURCE_DIR}/fuzz)
find_program(VV_FUZZ_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
if(VV_FUZZ_CLANGXX AND NOT TARGET fuzz_all)
  add_custom_target(fuzz_all)
endif()

function(vv_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME;ENTRY" "SOURCES;LIBS;STANDALONE;INCLUDES;CLANG_LIBS" ${ARGN})
  set(corpus ${PROJECT_SOURCE_DIR}/tests/data/fuzz/${F_NAME})
  set(includes ${VV_FUZZ_DIR} ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/src ${F_INCLUDES})

  vv_add_test(NAME test_fuzz_${F_NAME} SOURCES ${VV_FUZZ_DIR}/CorpusReplayTest.cpp ${F_SOURCES} LIBS ${F_LIBS}
              PREFIX "fuzz_${F_NAME}.")
  target_include_directories(test_fuzz_${F_NAME} PRIVATE ${includes})
  target_compile_definitions(test_fuzz_${F_NAME} PRIVATE VV_FUZZ_ENTRY=${F_ENTRY} VV_FUZZ_CORPUS="${corpus}")

  if(NOT VV_FUZZ_CLANGXX)
    return()
  endif()
  set(binary ${PROJECT_BINARY_DIR}/fuzz-bin/fuzz_${F_NAME})
  set(sources ${VV_FUZZ_DIR}/FuzzMain.cpp ${F_SOURCES} ${F_STANDALONE})
  list(TRANSFORM includes PREPEND "-I" OUTPUT_VARIABLE include_flags)
  set(header_globs)
  foreach(dir ${includes})
    list(APPEND header_globs ${dir}/*.h)
  endforeach()
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${header_globs})
  add_custom_command(OUTPUT ${binary}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/fuzz-bin
    COMMAND ${VV_FUZZ_CLANGXX} -std=c++20 -g -O1 -Wall -Wextra -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all
            -DVV_FUZZ_ENTRY=${F_ENTRY} ${include_flags} ${sources} ${F_CLANG_LIBS} -lpthread -o ${binary}
    DEPENDS ${sources} ${headers}
    COMMENT "Building the libFuzzer target fuzz_${F_NAME} with ${VV_FUZZ_CLANGXX}"
    VERBATIM)
  add_custom_target(fuzz_${F_NAME} DEPENDS ${binary})
  add_dependencies(fuzz_all fuzz_${F_NAME})
endfunction()
