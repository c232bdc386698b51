# cmake -DBUILD_DIR=... -DPROBES=target=header;... -P check_layers.cmake
# Builds each probe target; each must fail with the compiler saying that its header is not found.
# Any probe that compiles, or fails for another reason, is named and the check fails.
set(bad "")
foreach(entry IN LISTS PROBES)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 target)
  list(GET pair 1 header)
  execute_process(COMMAND ${CMAKE_COMMAND} --build "${BUILD_DIR}" --target ${target}
                  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REPLACE "." "\\." pattern "${header}")
  if(result EQUAL 0)
    list(APPEND bad "${target}: ${header} compiled, though its folder is above the library")
  elseif(NOT "${out}${err}" MATCHES "${pattern}'?:? (No such file or directory|file not found)")
    list(APPEND bad "${target}: failed, but not for want of ${header}:\n${out}${err}")
  else()
    message(STATUS "${target}: refused, as it should be")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n" bad "${bad}")
  message(FATAL_ERROR "${bad}")
endif()
