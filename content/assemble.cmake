# cmake -DSRC=... -DFILES=... -DARCHIVE=... -DMKROOM=... -DMKFONT=... -DMKTGA=...
#       -DMKWAV=... -DMKMD5=... -DMKPK4=... -DDEFS=... -DFRONTEND=... -DCORE=...
#       -P assemble.cmake
# Makes FILES/base from SRC (see CMakeLists.txt) and packs it into ARCHIVE.
# The navigation files of the maps that have monsters' places are compiled
# by the core itself: the test frontend runs it over a copy of the game and
# types runAAS at its console; the sample video is made by the core's RoQ
# encoder so too (roq at the console, from the frames of SRC/video).
# The tools' sources in SRC/gen name what they make by path in the game
# directory: a plan maps/x.room makes maps/x.map and maps/x.proc, a font
# fonts/x.glyphs the font folder fonts/x, image and sound lists the files
# they list, a box figure models/x.fig the mesh models/x.md5mesh.

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${out}${err}")
  endif()
endfunction()

set(game ${FILES}/base)
file(REMOVE_RECURSE ${game})
file(MAKE_DIRECTORY ${game})
file(COPY ${SRC}/base/ DESTINATION ${game})

file(GLOB_RECURSE gens RELATIVE ${SRC}/gen ${SRC}/gen/*)
list(SORT gens)
foreach(gen ${gens})
  get_filename_component(ext ${gen} LAST_EXT)
  get_filename_component(dir ${gen} DIRECTORY)
  get_filename_component(stem ${gen} NAME_WLE)
  set(out ${game})
  if(dir)
    set(out ${game}/${dir})
  endif()
  if(ext STREQUAL ".room")
    file(MAKE_DIRECTORY ${out})
    run(${MKROOM} ${SRC}/gen/${gen} ${out}/${stem})
  elseif(ext STREQUAL ".glyphs")
    run(${MKFONT} ${SRC}/gen/${gen} ${out}/${stem})
  elseif(ext STREQUAL ".images")
    run(${MKTGA} ${SRC}/gen/${gen} ${game})
  elseif(ext STREQUAL ".sounds")
    run(${MKWAV} ${SRC}/gen/${gen} ${game})
  elseif(ext STREQUAL ".fig")
    file(MAKE_DIRECTORY ${out})
    run(${MKMD5} ${SRC}/gen/${gen} ${out}/${stem}.md5mesh)
  else()
    message(FATAL_ERROR "${SRC}/gen/${gen}: no tool makes files from '${ext}'")
  endif()
endforeach()

# the scripts' declarations of the engine's events, written by mkdefs
file(COPY_FILE ${DEFS} ${game}/script/vorn_defs.script)

# the compiler floods each map's navigation from its monsters
set(navigation_maps)
if(FRONTEND)
  set(navigation_maps testroom)
endif()
set(compile ${FILES}/navigation)
file(REMOVE_RECURSE ${compile})
file(COPY ${game} DESTINATION ${compile})
foreach(map ${navigation_maps})
  # Mesa unloads its driver at exit, so a sanitizer build's leak report from
  # inside it has no symbols to suppress by (the GL tests run so too)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
      ${FRONTEND} --core ${CORE} --content ${compile}/base --out ${compile}/${map}
      --frames 90 --at "17:type runAAS ${map}"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${compile}/base/maps/${map}.aas48)
    file(READ ${compile}/${map}/log.txt log)
    message(FATAL_ERROR "runAAS ${map} made no navigation file:\n${out}${err}${log}")
  endif()
  file(COPY_FILE ${compile}/base/maps/${map}.aas48 ${game}/maps/${map}.aas48)
endforeach()
# the sample video is encoded by the core's own RoQ encoder, typed at its
# console, from the frames an image list makes; the frames and the
# encoder's codebook caches stay in the copy
if(FRONTEND)
  run(${MKTGA} ${SRC}/video/sample.images ${compile}/base)
  file(COPY_FILE ${SRC}/video/sample.param ${compile}/base/video/sample.param)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
      ${FRONTEND} --core ${CORE} --content ${compile}/base --out ${compile}/video
      --frames 150 --at "17:type roq video/sample.param"
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT EXISTS ${compile}/base/video/sample.roq)
    file(READ ${compile}/video/log.txt log)
    message(FATAL_ERROR "roq made no video/sample.roq:\n${out}${err}${log}")
  endif()
  file(MAKE_DIRECTORY ${game}/video)
  file(COPY_FILE ${compile}/base/video/sample.roq ${game}/video/sample.roq)
endif()
file(REMOVE_RECURSE ${compile})

run(${MKPK4} ${ARCHIVE} ${game})
