# Runs PROGRAM --help as a user would and fails unless it ends with status 0
# having printed its usage ("usage: NAME ...", or "Használat: NAME ..." for
# the Hungarian tools) and nothing else first.
# Used by the <program>_usage tests: cmake -DPROGRAM=<path> -P CheckUsage.cmake
get_filename_component(name ${PROGRAM} NAME)
execute_process(COMMAND ${PROGRAM} --help
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "${name} --help ended with ${status}\n${out}${err}")
endif()
if(NOT out MATCHES "^(usage|Használat): ${name}( |\n)")
  message(FATAL_ERROR "${name} --help did not print its usage first:\n${out}${err}")
endif()
message(STATUS "${out}")
