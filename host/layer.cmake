# The engine's layers call the host's services (Sys_*, GLimp_*, Core_*) and
# each other's service pointers: a program that links the host resolves them
# as one group of archives.
set(group "")
foreach(layer ${TAVRO_ALL_LAYERS} ${target})
  get_target_property(kind ${layer} TYPE)
  if(kind STREQUAL "STATIC_LIBRARY")
    list(APPEND group $<TARGET_FILE:${layer}>)
  endif()
endforeach()
target_link_libraries(${target} INTERFACE -Wl,--start-group ${group} -Wl,--end-group)

# The core: tavro_libretro.so, every layer linked whole (static registrations,
# such as console variables and the engine's hooks, live in files nothing else
# references), exporting only what tavro_libretro.map lists.

# tavro_add_core(<target> [SOURCES <files>...] [VERSION_SCRIPT <file>])
# A shared core of every static layer defined so far plus <files>; the test
# build of the core adds its engine double this way.
function(tavro_add_core name)
  cmake_parse_arguments(C "" "VERSION_SCRIPT" "SOURCES" ${ARGN})
  if(NOT C_VERSION_SCRIPT)
    set(C_VERSION_SCRIPT ${PROJECT_SOURCE_DIR}/host/tavro_libretro.map)
  endif()
  set(stub ${CMAKE_BINARY_DIR}/${name}_core.c)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "/* The core is its layers, linked whole. */\n")
  endif()
  add_library(${name} SHARED ${stub} ${C_SOURCES})
  set_target_properties(${name} PROPERTIES PREFIX "" LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} LINK_DEPENDS ${C_VERSION_SCRIPT})
  set(whole "")
  foreach(layer ${TAVRO_ALL_LAYERS} host)
    get_target_property(kind ${layer} TYPE)
    # The C layer has no static registrations and holds pieces whose other half
    # comes later (the background reader calls the archive reader): it links as
    # an archive, with one symbol of each exported family pulling its files in.
    if(kind STREQUAL "STATIC_LIBRARY" AND NOT layer STREQUAL "retro_common")
      list(APPEND whole $<TARGET_FILE:${layer}>)
      add_dependencies(${name} ${layer})
    endif()
    # the layers' own dependencies (threads, math, GL) come through the targets
    target_link_libraries(${name} PRIVATE ${layer})
  endforeach()
  set(anchors retro_opendir retro_spsc_clear retro_eventcount_init retro_vfs_file_open_impl
    retro_vfs_copy_begin_impl retro_vfs_opendir_impl retro_vfs_file_get_sparse_granularity_impl)
  list(TRANSFORM anchors PREPEND "-Wl,--undefined=")
  target_link_options(${name} PRIVATE -Wl,--whole-archive ${whole} -Wl,--no-whole-archive ${anchors}
    -Wl,--version-script=${C_VERSION_SCRIPT})
  if(NOT TAVRO_SANITIZE AND NOT TAVRO_TSAN)
    # every symbol resolved at link time: a missing engine piece fails here, not in a frontend
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
  endif()
endfunction()

if(NOT TAVRO_FUZZ)
  tavro_add_core(tavro_libretro)
  # the core's information file, which frontends read beside the core
  configure_file(${PROJECT_SOURCE_DIR}/host/tavro_libretro.info ${CMAKE_BINARY_DIR}/tavro_libretro.info COPYONLY)
endif()
