# cmake -DWHAT=navigation|video -DSTAGE=... -DOUT=... -DWORK=... -DFRONTEND=... -DCORE=...
#       [-DSRC=... -DMKTGA=...] -P engine.cmake
# The files of the game the core itself makes: the test frontend runs it over
# a copy of the staged game (STAGE/base, in WORK) and types a command at its
# console.
#   navigation  the navigation file of each map with monsters' places, compiled
#               by runAAS: OUT/maps/<map>.aas48
#   video       the sample video, encoded by roq from the frames an image list
#               of SRC/video makes: OUT/video/sample.roq
# A file of OUT is rewritten only when the one made differs from it, so that
# the game is packed again only then.
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)

# runs the core over WORK/base for <frames> frames, typing <command> at frame 17;
# <made> (below WORK/base) must then exist
function(run_core name frames command made)
  # Mesa unloads its driver at exit, so a sanitizer build's leak report from
  # inside it has no symbols to suppress by (the GL tests run so too)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
      ${FRONTEND} --core ${CORE} --content ${WORK}/base --out ${WORK}/${name}
      --frames ${frames} --at "17:type ${command}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${WORK}/base/${made})
    set(log "")
    if(EXISTS ${WORK}/${name}/log.txt)
      file(READ ${WORK}/${name}/log.txt log)
    endif()
    message(FATAL_ERROR "${command} made no ${made}:\n${out}${err}${log}")
  endif()
  get_filename_component(dir ${OUT}/${made} DIRECTORY)
  file(MAKE_DIRECTORY ${dir})
  file(COPY_FILE ${WORK}/base/${made} ${OUT}/${made} ONLY_IF_DIFFERENT)
endfunction()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(COPY ${STAGE}/base DESTINATION ${WORK})
if(WHAT STREQUAL "navigation")
  # the compiler floods each map's navigation from its monsters
  foreach(map testroom tour_b)
    run_core(${map} 90 "runAAS ${map}" maps/${map}.aas48)
  endforeach()
elseif(WHAT STREQUAL "video")
  # the frames and the encoder's codebook caches stay in the copy
  run(${MKTGA} ${SRC}/video/sample.images ${WORK}/base)
  file(COPY_FILE ${SRC}/video/sample.param ${WORK}/base/video/sample.param)
  run_core(video 150 "roq video/sample.param" video/sample.roq)
else()
  message(FATAL_ERROR "engine.cmake: no step '${WHAT}'")
endif()
file(REMOVE_RECURSE ${WORK})
