# Compiles a source that includes one header with one layer's include path
# and checks the outcome: "builds" must compile cleanly, "refused" must fail
# because that header is not found (any other error is a failure).
#   cmake -DCOMPILER=... -DINCLUDES="a;b" -DHEADER=x/y.h -DEXPECT=builds|refused
#         -DWORK=<folder> -P check_include.cmake
file(MAKE_DIRECTORY ${WORK})
string(MAKE_C_IDENTIFIER ${HEADER} name)
set(source ${WORK}/${name}.cpp)
file(WRITE ${source} "#include \"${HEADER}\"\n")
set(flags "")
foreach(dir ${INCLUDES})
  list(APPEND flags -I${dir})
endforeach()
execute_process(COMMAND ${COMPILER} -std=c++17 -fsyntax-only ${flags} ${source}
  RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(EXPECT STREQUAL "builds")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${HEADER} should build here:\n${out}")
  endif()
elseif(result EQUAL 0)
  message(FATAL_ERROR "${HEADER} was found, but this layer must not include it")
elseif(NOT out MATCHES "${HEADER}: No such file or directory" AND NOT out MATCHES "'${HEADER}' file not found")
  message(FATAL_ERROR "${HEADER} failed for another reason than not being found:\n${out}")
endif()
