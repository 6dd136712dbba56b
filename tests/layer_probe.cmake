# Compiles "#include OWN" and "#include ABOVE" with the include directories INCLUDES (a list):
# the first must compile, the second must fail because the header is not found.
# Run as: cmake -DCOMPILER=... -DINCLUDES=... -DOWN=... -DABOVE=... -DPROBE_DIR=... -P this file
set(flags -std=c++20 -fsyntax-only)
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
string(MAKE_C_IDENTIFIER "${OWN}_${ABOVE}" stem)
file(MAKE_DIRECTORY ${PROBE_DIR})

function(probe header result_var output_var)
  set(source ${PROBE_DIR}/${stem}_${ARGN}.cpp)
  file(WRITE ${source} "#include \"${header}\"\n")
  execute_process(COMMAND ${COMPILER} ${flags} ${source} RESULT_VARIABLE result
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${result_var} ${result} PARENT_SCOPE)
  set(${output_var} "${output}" PARENT_SCOPE)
endfunction()

probe(${OWN} own_result own_output own)
if(NOT own_result EQUAL 0)
  message(FATAL_ERROR "${OWN} does not compile with the library's own headers:\n${own_output}")
endif()
probe(${ABOVE} above_result above_output above)
if(above_result EQUAL 0)
  message(FATAL_ERROR "${ABOVE} is visible from a lower layer")
endif()
if(NOT above_output MATCHES "${ABOVE}: No such file")
  message(FATAL_ERROR "${ABOVE} failed for another reason than not being found:\n${above_output}")
endif()
message(STATUS "${OWN} compiles; ${ABOVE} is not visible")
