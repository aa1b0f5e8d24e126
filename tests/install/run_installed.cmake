# Installs the build into PREFIX, then starts each installed program from inside the
# prefix with no library path set, so only the installed search path can find the
# libraries: cmake -DBUILD_DIR= -DPREFIX= -DPROGRAMS= [-DEMULATOR=] -P run_installed.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

# program;arguments;expected status
set(orvex_runner_run "--help" 0)
set(kaltrex_image_test_run "--help" 0)
set(nna_backend_it_run "--gtest_list_tests" 0)
set(vexcli_run "" 0)
set(orvexllm_demo_run "" 1)

unset(ENV{LD_LIBRARY_PATH})
foreach(program IN LISTS PROGRAMS)
  set(exe ${PREFIX}/bin/${program})
  if(NOT EXISTS ${exe})
    message(FATAL_ERROR "${program} was not installed")
  endif()
  list(GET ${program}_run 0 arguments)
  list(GET ${program}_run 1 expected)
  execute_process(COMMAND ${EMULATOR} ${exe} ${arguments}
                  WORKING_DIRECTORY ${PREFIX}
                  RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE errors)
  if(NOT rc STREQUAL expected)
    message(FATAL_ERROR "installed ${program} ended with ${rc}, not ${expected}: ${errors}")
  endif()
endforeach()

file(GLOB libraries ${PREFIX}/lib*/*.so ${PREFIX}/lib*/*/*.so)
message(STATUS "installed programs: ${PROGRAMS}; libraries: ${libraries}")
