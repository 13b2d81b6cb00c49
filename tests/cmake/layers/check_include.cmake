# Compiles a source that includes the headers (a comma-separated list) with
# one layer's include path and checks the outcome: "builds" must compile
# cleanly, "refused" (one header) must fail because that header is not found
# (any other error is a failure).
#   cmake -DCOMPILER=... -DINCLUDES="a;b" -DHEADERS=x/y.h[,z.h] -DEXPECT=builds|refused
#         -DWORK=<folder> -P check_include.cmake
file(MAKE_DIRECTORY ${WORK})
string(REPLACE "," ";" headers "${HEADERS}")
set(text "")
foreach(header ${headers})
  string(APPEND text "#include \"${header}\"\n")
endforeach()
set(source ${WORK}/check.cpp)
file(WRITE ${source} "${text}")
set(flags "")
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${flags} ${source}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "builds")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADERS} should build here:\n${out}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADERS} was found, but this layer must not include it")
elseif(NOT out MATCHES "${HEADERS}: No such file or directory" AND NOT out MATCHES "'${HEADERS}' file not found")
  message(FATAL_ERROR "${HEADERS} failed for another reason than not being found:\n${out}")
endif()
