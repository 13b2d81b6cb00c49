# cmake -DSTAGE=... -DENGINE=... -DFILES=... -DARCHIVE=... -DMKPK4=... -P pack.cmake
# FILES/base: the staged game (STAGE/base) with the files the core made of it
# (ENGINE), packed into ARCHIVE.
include(${CMAKE_CURRENT_LIST_DIR}/steps.cmake)

set(game ${FILES}/base)
file(REMOVE_RECURSE ${game})
file(MAKE_DIRECTORY ${FILES})
file(COPY ${STAGE}/base DESTINATION ${FILES})
file(COPY ${ENGINE}/ DESTINATION ${game})
run(${MKPK4} ${ARCHIVE} ${game})
