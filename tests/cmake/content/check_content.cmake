# cmake -DARCHIVE=<pk4> -DMADE=<files> -P check_content.cmake
#   the archive holds each of the files
# cmake -DSOURCE=<project> -DWORK=<dir> -DNINJA=<ninja> -DMADE=<files> -P check_content.cmake
#   a build of the project without the tests, configured in <dir>, packs each
#   of the files the core makes into its archive
cmake_minimum_required(VERSION 3.20)
string(REPLACE "," ";" MADE "${MADE}")

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN}:\n${text}${err}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

if(ARCHIVE)
  run(listing ${CMAKE_COMMAND} -E tar tf ${ARCHIVE})
  string(REPLACE "\n" ";" names "${listing}")
  foreach(file ${MADE})
    if(NOT file IN_LIST names)
      message(FATAL_ERROR "${ARCHIVE} holds no ${file}")
    endif()
  endforeach()
  return()
endif()

file(REMOVE_RECURSE ${WORK})
run(ignored ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK} -G Ninja -DCMAKE_MAKE_PROGRAM=${NINJA} -DTAVRO_TESTS=OFF -DTAVRO_BENCH=OFF
  -DCMAKE_BUILD_TYPE=RelWithDebInfo)
run(inputs ${NINJA} -C ${WORK} -t inputs content/base/pak000.pk4)
string(REPLACE "\n" ";" inputs "${inputs}")
foreach(file ${MADE})
  if(NOT "content/engine/${file}" IN_LIST inputs)
    message(FATAL_ERROR "a build without the tests packs no ${file} made by the core")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
