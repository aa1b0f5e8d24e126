# Configures the suite with a misspelt SUITE_ONLY entry, which must stop the
# configuration with a message naming the entry and listing the programs:
# cmake -DSOURCE_DIR= -DWORK_DIR= -DGENERATOR= -P unknown_program.cmake
cmake_minimum_required(VERSION 3.22)
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G ${GENERATOR}
                        -DSUITE_ONLY=vexcli\;vexcl
                RESULT_VARIABLE rc OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX REPLACE "[ \n]+" " " output "${output}")
string(CONCAT expected [[SUITE_ONLY names an unknown program "vexcl"; the programs are: ]]
       "orvex_runner, kaltrex_image_test, nna_backend_it, vexcli, orvexllm_demo")
string(FIND "${output}" "${expected}" at)
if(rc EQUAL 0 OR at EQUAL -1)
  message(FATAL_ERROR "configure ended with ${rc}; expected a failure saying\n${expected}\n"
                      "got:\n${output}")
endif()
