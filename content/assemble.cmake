# cmake -DSRC=... -DSTAGE=... -DSTAMP=... -DMKROOM=... -DMKFONT=... -DMKTGA=...
#       -DMKWAV=... -DMKMD5=... -DDEFS=... -P assemble.cmake
# Makes STAGE/base from SRC (see CMakeLists.txt): the game but for the files
# the core itself makes of it (engine.cmake). STAGE and STAMP change only
# when the files made differ from those there.
# The tools' sources in SRC/gen name what they make by path in the game
# directory: a plan maps/x.room makes maps/x.map and maps/x.proc, a font
# fonts/x.glyphs the font folder fonts/x, image and sound lists the files
# they list, a box figure models/x.fig the mesh models/x.md5mesh.

include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)

set(new ${STAGE}-new)
set(game ${new}/base)
file(REMOVE_RECURSE ${new})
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

replace_if_changed(${new} ${STAGE} ${STAMP})
