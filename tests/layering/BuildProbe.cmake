# Builds one include probe (TARGET, in BUILD_DIR) and checks its OUTCOME:
# "builds", or "refused" with the compiler saying it cannot find HEADER, so
# that a build failing for any other reason does not pass for a refusal.
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target ${TARGET} --config ${CONFIG}
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REPLACE "." "\\." header_pattern ${HEADER})
if(OUTCOME STREQUAL "builds")
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${HEADER} should be reachable from this scope, but the probe failed:\n${output}")
  endif()
elseif(status EQUAL 0)
  message(FATAL_ERROR "${HEADER} should be out of this scope's reach, but the probe built:\n${output}")
elseif(NOT output MATCHES "${header_pattern}(: No such file or directory|' file not found)")
  message(FATAL_ERROR "The probe failed, but not for want of ${HEADER}:\n${output}")
endif()
