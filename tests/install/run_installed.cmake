# Installs the build into PREFIX, then starts each installed program from inside the
# prefix with only its <program>_LIBRARY_PATH (the folders of device libraries given
# by path) as library path, so the installed search path must find the rest:
# cmake -DBUILD_DIR= -DPREFIX= -DLIBDIR= -DPROGRAMS= [-DEMULATOR=] [-D<program>_LIBRARY_PATH=]
#       -P run_installed.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc})")
endif()

# program;arguments;expected status;folder to start it in, below the prefix
set(orvex_runner_run "--help" 0 .)
set(kaltrex_image_test_run "--help" 0 .)
# The backend is installed beside the libraries: started there, all five tests pass
# and the report is written there.
set(nna_backend_it_run "" 0 ${LIBDIR})
set(vexcli_run "" 0 .)
set(orvexllm_demo_run "" 1 .)

foreach(program IN LISTS PROGRAMS)
  set(exe ${PREFIX}/bin/${program})
  if(NOT EXISTS ${exe})
    message(FATAL_ERROR "${program} was not installed")
  endif()
  list(GET ${program}_run 0 arguments)
  list(GET ${program}_run 1 expected)
  list(GET ${program}_run 2 folder)
  if(${program}_LIBRARY_PATH)
    set(ENV{LD_LIBRARY_PATH} "${${program}_LIBRARY_PATH}")
  else()
    unset(ENV{LD_LIBRARY_PATH})
  endif()
  execute_process(COMMAND ${EMULATOR} ${exe} ${arguments}
                  WORKING_DIRECTORY ${PREFIX}/${folder}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  if(NOT rc STREQUAL expected)
    message(FATAL_ERROR "installed ${program} ended with ${rc}, not ${expected}: ${output}${errors}")
  endif()
endforeach()

if(nna_backend_it IN_LIST PROGRAMS AND NOT EXISTS ${PREFIX}/${LIBDIR}/nna_backend_it.xml)
  message(FATAL_ERROR "installed nna_backend_it wrote no report into ${PREFIX}/${LIBDIR}")
endif()

file(GLOB libraries ${PREFIX}/lib*/*.so ${PREFIX}/lib*/*/*.so)
message(STATUS "installed programs: ${PROGRAMS}; libraries: ${libraries}")
