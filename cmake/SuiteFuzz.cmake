# suite_add_fuzz_target(NAME SOURCES ... [LIBS ...]): one libFuzzer executable and
# a CTest test that runs it once over every file of <NAME>/seeds and
# <NAME>/regressions beside the calling CMakeLists.txt. The list of targets goes
# to fuzz_targets.txt in the build folder, for scripts/run-fuzz.
set_property(GLOBAL PROPERTY SUITE_FUZZ_TARGET_LINES "")
add_custom_target(suite_fuzz_targets)

function(suite_add_fuzz_target name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz/support)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  add_dependencies(suite_fuzz_targets ${name})

  set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}>
                   -DSEEDS=${corpus}/seeds -DREGRESSIONS=${corpus}/regressions
                   -P ${PROJECT_SOURCE_DIR}/cmake/RunFuzzInputs.cmake
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS fuzz)
  set_property(GLOBAL APPEND PROPERTY SUITE_FUZZ_TARGET_LINES
               "${name} $<TARGET_FILE:${name}> ${corpus}")
endfunction()

# Called once after every fuzz folder has been added.
function(suite_write_fuzz_target_list)
  get_property(lines GLOBAL PROPERTY SUITE_FUZZ_TARGET_LINES)
  list(JOIN lines "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}\n")
endfunction()
