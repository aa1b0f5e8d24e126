# Builds orvexllm_demo alone against a copy of LIBRARY given by path, as a vendor's
# library would be given, then runs that build's install test, which must start the
# installed program with the library's folder on its library path; the library itself
# must not be installed:
# cmake -DSOURCE_DIR= -DWORK_DIR= -DLIBRARY= -DGENERATOR= [-DSETTINGS=a|b] -P vendor_library_build.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${WORK_DIR})
set(vendor ${WORK_DIR}/vendor/lib)
file(COPY ${LIBRARY} DESTINATION ${vendor})
get_filename_component(library_name ${LIBRARY} NAME)
string(REPLACE "|" ";" settings "${SETTINGS}")

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${output}")
  endif()
endfunction()

set(build ${WORK_DIR}/build)
run(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -G ${GENERATOR} ${settings}
    -DSUITE_ONLY=orvexllm_demo -DSUITE_BUILD_TESTS=ON -DSUITE_BUILD_BENCHMARKS=OFF
    -DORVEXLLM_LIBRARY=${vendor}/${library_name})
run(build ${CMAKE_COMMAND} --build ${build} --target orvexllm_demo)
run("install test" ${CMAKE_CTEST_COMMAND} --test-dir ${build} -R "^suite_install$"
    --output-on-failure --no-tests=error)

file(GLOB_RECURSE installed ${build}/tests/install/prefix/*${library_name}*)
if(installed)
  message(FATAL_ERROR "a library given by path was installed: ${installed}")
endif()
