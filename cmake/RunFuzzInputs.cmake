# Runs a libFuzzer target once over each file of its seeds and regressions folders
# (no mutation): cmake -DFUZZER=exe -DSEEDS=dir -DREGRESSIONS=dir -P RunFuzzInputs.cmake
cmake_minimum_required(VERSION 3.22)
file(GLOB seeds LIST_DIRECTORIES false ${SEEDS}/*)
file(GLOB regressions LIST_DIRECTORIES false ${REGRESSIONS}/*)
set(inputs ${seeds} ${regressions})
list(LENGTH inputs count)
if(count EQUAL 0)
  message(FATAL_ERROR "no inputs in ${SEEDS} or ${REGRESSIONS}")
endif()

function(run_inputs)
  execute_process(COMMAND ${FUZZER} -rss_limit_mb=2048 -timeout=60 ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${FUZZER} failed (${rc})")
  endif()
endfunction()

# Batches keep the command line short whatever the corpus size.
set(start 0)
while(start LESS count)
  list(SUBLIST inputs ${start} 200 batch)
  run_inputs(${batch})
  math(EXPR start "${start} + 200")
endwhile()
message(STATUS "${count} inputs ran cleanly")
