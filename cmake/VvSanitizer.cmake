# vv_add_sanitizer_defaults()
# In a sanitizer build, links the runtime defaults of cmake/SanitizerDefaults.cpp
# into every executable defined so far (tests, programs, tools and benchmarks),
# so that each process gets them however it is started: by ctest, by a script,
# by hand or as the child of a test. Call it once, after the last add_subdirectory.
function(vv_collect_targets dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    vv_collect_targets(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(vv_add_sanitizer_defaults)
  vv_collect_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/SanitizerDefaults.cpp)
    endif()
  endforeach()
endfunction()
