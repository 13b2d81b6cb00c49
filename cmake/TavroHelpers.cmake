# Build helpers shared by every layer, test folder, benchmark and fuzz target.
# New sources are picked up by globbing, so adding a file needs no CMake edit.

set(TAVRO_ALL_LAYERS "" CACHE INTERNAL "")

# tavro_layer(<target> <folder> [DEPS <targets>...] [PUBLIC <globs>...]
#             [INCLUDES <folders>...] [LABEL <label>])
# One static library of every .c and .cpp under <folder>; an empty folder gives
# an interface library so that the layers above can already name it. LABEL
# names the layer in its tests' labels (tavro_label_tests), <target> if not
# given.
#
# A layer has two include views in the build tree, folders of links:
# - include/<target>/, what the layers above it see: one link to each of the
#   layer's public headers, the headers below <folder> that the PUBLIC globs
#   match (relative to <folder>, each searched through the subfolders too),
#   leaving out implementation headers by their names (*Local.h, *_local.h,
#   *_internal.h) whatever the globs say. A public header includes only public
#   headers of its layer.
# - include/<target>-private/, what the layer's own sources see: one link to
#   the whole of <folder>. The interface library tavro_private_<target> hands
#   it to the layer's tests (tavro_add_tests) and to the fuzz targets.
# With the public views of the DEPS layers (they come with the targets) that is
# all a source of the layer can include: an include of a layer above it, of a
# layer beside it or of a private header of a layer below fails to compile.
# INCLUDES adds folders of public headers included by their own names (the C
# layer's <streams/file_stream.h>).
function(tavro_layer target folder)
  cmake_parse_arguments(L "" "LABEL" "DEPS;PUBLIC;INCLUDES" ${ARGN})
  list(TRANSFORM L_INCLUDES PREPEND ${PROJECT_SOURCE_DIR}/)
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  set(view ${CMAKE_BINARY_DIR}/include/${target})
  set(private ${CMAKE_BINARY_DIR}/include/${target}-private)
  file(REMOVE_RECURSE ${view} ${private})
  file(MAKE_DIRECTORY ${view})
  get_filename_component(parent ${private}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${dir} ${private}/${folder} SYMBOLIC)
  set(public "")
  foreach(glob ${L_PUBLIC})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/${glob})
    if(NOT found)
      message(FATAL_ERROR "layer ${target}: no public header matches ${glob}")
    endif()
    list(APPEND public ${found})
  endforeach()
  list(FILTER public EXCLUDE REGEX "(Local|_local|_internal)\\.h$")
  list(REMOVE_DUPLICATES public)
  foreach(header ${public})
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${header})
    get_filename_component(parent ${view}/${rel} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${header} ${view}/${rel} SYMBOLIC)
  endforeach()

  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.c ${dir}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PRIVATE ${private} INTERFACE ${view} PUBLIC ${L_INCLUDES})
    target_link_libraries(${target} PUBLIC ${L_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${view} ${L_INCLUDES})
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
  add_library(tavro_private_${target} INTERFACE)
  target_include_directories(tavro_private_${target} INTERFACE ${private})
  if(EXISTS ${dir}/layer.cmake)
    include(${dir}/layer.cmake)
  endif()

  # the layers below, nearest first, for the tests' stand-ins
  set(below "")
  foreach(dep ${L_DEPS})
    if(dep IN_LIST TAVRO_ALL_LAYERS)
      list(APPEND below ${dep} ${TAVRO_BELOW_${dep}})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES below)
  set(TAVRO_BELOW_${target} ${below} CACHE INTERNAL "")
  set(TAVRO_FOLDER_${target} ${folder} CACHE INTERNAL "")
  # its groups, if it has any (tavro_group)
  set(TAVRO_GROUPS_${target} "" CACHE INTERNAL "")
  set(TAVRO_GROUP_ORDER_${target} "" CACHE INTERNAL "")
  if(NOT L_LABEL)
    set(L_LABEL ${target})
  endif()
  set(TAVRO_LABEL_${target} ${L_LABEL} CACHE INTERNAL "")
  set(TAVRO_ALL_LAYERS ${TAVRO_ALL_LAYERS} ${target} CACHE INTERNAL "")
  if(TAVRO_SHARED_LAYERS AND srcs)
    tavro_shared_layer(${target})
  endif()
endfunction()

# tavro_group(<layer> <group> [DEPS <groups>...] [AGAINST <groups>...])
# One group of a layer: the folder <group> below the layer's folder. Groups
# are declared bottom up, as the layers are, and DEPS names groups declared
# before: a group's sources include the layer's shared base (the headers at
# the top of its folder), their own group's headers and those of the DEPS
# groups and of what these may include in turn, never a group above or
# beside. AGAINST names the groups above that the group still includes, until
# those cycles are broken; each must still be in use. tavro_check_groups
# checks the layer's includes against the order.
function(tavro_group layer group)
  cmake_parse_arguments(G "" "" "DEPS;AGAINST" ${ARGN})
  foreach(dep ${G_DEPS})
    if(NOT dep IN_LIST TAVRO_GROUPS_${layer})
      message(FATAL_ERROR "group ${layer}/${group}: ${dep} is not declared below it")
    endif()
  endforeach()
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${TAVRO_FOLDER_${layer}}/${group})
    message(FATAL_ERROR "group ${layer}/${group}: no such folder")
  endif()
  string(REPLACE ";" "," deps "${G_DEPS}")
  string(REPLACE ";" "," against "${G_AGAINST}")
  set(TAVRO_GROUPS_${layer} ${TAVRO_GROUPS_${layer}} ${group} CACHE INTERNAL "")
  set(TAVRO_GROUP_ORDER_${layer} ${TAVRO_GROUP_ORDER_${layer}} "${group}:${deps}:${against}" CACHE INTERNAL "")
endfunction()

# tavro_check_groups(<layer>): the check of the layer's includes against the
# order of its groups (cmake/check_groups.cmake), run by the default build
# whenever a source of the layer changes (the target <layer>_groups); the
# test tests_cmake_groups_<layer> runs it too.
function(tavro_check_groups layer)
  set(dir ${PROJECT_SOURCE_DIR}/${TAVRO_FOLDER_${layer}})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*.c ${dir}/*.cpp)
  set(stamp ${CMAKE_BINARY_DIR}/groups/${layer}.stamp)
  set(order "${TAVRO_GROUP_ORDER_${layer}}")
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DROOT=${dir} -DPREFIX=${TAVRO_FOLDER_${layer}} "-DGROUPS=${order}"
      -DSTAMP=${stamp} -P ${PROJECT_SOURCE_DIR}/cmake/check_groups.cmake
    DEPENDS ${srcs} ${PROJECT_SOURCE_DIR}/cmake/check_groups.cmake
    COMMENT "Checking the includes of ${TAVRO_FOLDER_${layer}}/ against the order of its groups"
    VERBATIM)
  add_custom_target(${layer}_groups ALL DEPENDS ${stamp})
endfunction()

# tavro_shared_layer(<layer>): <layer>_shared, build/lib/lib<layer>.so, the
# layer's archive linked whole into a shared library that needs the shared
# libraries of the layers below it. The test programs of a developer build
# link these (tavro_layer_libs), so that a change to a layer relinks one
# library and the programs against it instead of every program's copy of the
# layers. Symbols keep their default visibility, each library exporting all of
# its layer; the calls up the layers (a lower layer's service pointer that a
# layer above defines) are resolved when a program loads them, as the single
# link of an archive resolves them. The core links the archives, never these.
function(tavro_shared_layer layer)
  set(stub ${CMAKE_BINARY_DIR}/lib/${layer}_shared.c)
  if(NOT EXISTS ${stub})
    file(WRITE ${stub} "/* The layer's archive, linked whole. */\n")
  endif()
  add_library(${layer}_shared SHARED EXCLUDE_FROM_ALL ${stub})
  set_target_properties(${layer}_shared PROPERTIES OUTPUT_NAME ${layer} LINKER_LANGUAGE CXX
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib LINK_DEPENDS $<TARGET_FILE:${layer}>)
  add_dependencies(${layer}_shared ${layer})
  target_link_options(${layer}_shared PRIVATE -Wl,--whole-archive $<TARGET_FILE:${layer}> -Wl,--no-whole-archive)
  foreach(property INCLUDE_DIRECTORIES COMPILE_DEFINITIONS COMPILE_OPTIONS)
    set_property(TARGET ${layer}_shared PROPERTY INTERFACE_${property}
      $<TARGET_PROPERTY:${layer},INTERFACE_${property}>)
  endforeach()
  # what the archive links, the layers by their shared libraries; link options
  # (the host's group of archives) stay with the archive
  get_target_property(deps ${layer} INTERFACE_LINK_LIBRARIES)
  foreach(dep ${deps})
    if(dep IN_LIST TAVRO_ALL_LAYERS AND TARGET ${dep}_shared)
      target_link_libraries(${layer}_shared PUBLIC ${dep}_shared)
    elseif(dep IN_LIST TAVRO_ALL_LAYERS)
      target_link_libraries(${layer}_shared PUBLIC ${dep})
    elseif(NOT dep MATCHES "^-|\\$<")
      target_link_libraries(${layer}_shared PUBLIC ${dep})
    endif()
  endforeach()
endfunction()

# tavro_layer_libs(<out> <libs>...): <libs> with each layer named so that a
# program linking them takes the layer's shared library when the program's
# TAVRO_SHARED_LAYERS property is true and its archive otherwise (the core,
# the tools, the benchmarks, the test programs of a static build and those
# that wrap the allocators). A library that links layers and that test
# programs link (the test doubles, the tools' libraries) names them through
# this too, so that a program takes one kind of every layer.
function(tavro_layer_libs out)
  set(libs "")
  foreach(lib ${ARGN})
    if(lib IN_LIST TAVRO_ALL_LAYERS AND TARGET ${lib}_shared)
      list(APPEND libs "$<IF:$<BOOL:$<TARGET_PROPERTY:TAVRO_SHARED_LAYERS>>,${lib}_shared,${lib}>")
    else()
      list(APPEND libs ${lib})
    endif()
  endforeach()
  set(${out} ${libs} PARENT_SCOPE)
endfunction()

# tavro_link_layers(<target> <PUBLIC|PRIVATE|INTERFACE> <libs>...): links
# <libs> through tavro_layer_libs and notes the layers among them in the
# target's TAVRO_LAYERS property (tavro_linked_layers reads it).
function(tavro_link_layers target scope)
  tavro_layer_libs(libs ${ARGN})
  target_link_libraries(${target} ${scope} ${libs})
  foreach(lib ${ARGN})
    if(lib IN_LIST TAVRO_ALL_LAYERS)
      set_property(TARGET ${target} APPEND PROPERTY TAVRO_LAYERS ${lib})
    endif()
  endforeach()
endfunction()

# tavro_linked_layers(<out> <targets>...): the layers those targets link,
# with every layer below them.
function(tavro_linked_layers out)
  set(layers "")
  foreach(t ${ARGN})
    if(t IN_LIST TAVRO_ALL_LAYERS)
      list(APPEND layers ${t} ${TAVRO_BELOW_${t}})
    elseif(TARGET ${t})
      get_target_property(kind ${t} TYPE)
      if(kind STREQUAL "INTERFACE_LIBRARY")
        get_target_property(libs ${t} INTERFACE_LINK_LIBRARIES)
      else()
        get_target_property(libs ${t} LINK_LIBRARIES)
      endif()
      get_target_property(named ${t} TAVRO_LAYERS)
      if(named)
        list(APPEND libs ${named})
      endif()
      if(libs)
        foreach(lib ${libs})
          if(lib IN_LIST TAVRO_ALL_LAYERS)
            list(APPEND layers ${lib} ${TAVRO_BELOW_${lib}})
          endif()
        endforeach()
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES layers)
  set(${out} ${layers} PARENT_SCOPE)
endfunction()

# tavro_target_name(<out> <file>): a target name made from a path below the project.
function(tavro_target_name out file)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${file})
  string(REGEX REPLACE "\\.[^.]*$" "" rel ${rel})
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" rel ${rel})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# tavro_tested_layer(<out> <folder>): the layer whose sources the test folder
# mirrors (tests/renderer/material/ tests renderer/material/), or nothing.
function(tavro_tested_layer out folder)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${folder})
  set(found "")
  set(longest 0)
  foreach(layer ${TAVRO_ALL_LAYERS})
    set(f ${TAVRO_FOLDER_${layer}})
    string(LENGTH "${f}" n)
    string(FIND "${rel}/" "${f}/" at)
    if(at EQUAL 0 AND n GREATER longest)
      set(found ${layer})
      set(longest ${n})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tavro_test_labels(<out> <folder>): the labels of the tests of the test folder
# <folder> (below tests/), by where it is: a folder that mirrors a layer gives
# the layer's label and, below the layer's own folder, "<label>-<group>" with
# the group its first folder there (tests/vesk/ai/ gives "game" and
# "game-ai", tests/renderer/material/ "renderer" and "renderer-material");
# any other folder gives its first folder below tests/ and "<first>-<second>"
# (tests/frontend/play/: "frontend" and "frontend-play").
function(tavro_test_labels out folder)
  tavro_tested_layer(layer ${folder})
  if(layer)
    set(first ${TAVRO_LABEL_${layer}})
    set(base ${PROJECT_SOURCE_DIR}/tests/${TAVRO_FOLDER_${layer}})
  else()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR}/tests ${folder})
    string(REGEX REPLACE "/.*" "" first ${rel})
    set(base ${PROJECT_SOURCE_DIR}/tests/${first})
  endif()
  set(labels ${first})
  file(RELATIVE_PATH below ${base} ${folder})
  if(below)
    string(REGEX REPLACE "/.*" "" group ${below})
    list(APPEND labels ${first}-${group})
  endif()
  set(${out} ${labels} PARENT_SCOPE)
endfunction()

# tavro_add_tests(LIBS <targets>... [INTERNALS <layers>...] [LABELS <labels>...]
#                 [TIMEOUT <s>] [GL] [STATIC])
# One test program per *_test.c / *_test.cpp in the calling folder, each a CTest test.
# The programs see the private headers of the layer the folder mirrors, and of
# the INTERNALS layers: white-box fixtures that reach into another layer (the
# game's GL tests reading the back end's frame).
# GL tests need an EGL surfaceless context and are left out of cross builds.
# In a build with TAVRO_SHARED_LAYERS the programs link the layers' shared
# libraries, unless STATIC: programs that count what the files linked into
# them register (the game's classes and events) link the archives, which
# bring only the files the program uses.
# A program that links an engine layer without the layers above it that the
# engine calls gets their test stand-ins (tests/support/host, tests/support/
# unlinked): the host's services, and null objects behind the service pointers
# of the sound system, the renderer, the GUI system and the game.
function(tavro_add_tests)
  cmake_parse_arguments(T "GL;STATIC" "TIMEOUT" "LIBS;INTERNALS;LABELS" ${ARGN})
  if(T_GL AND CMAKE_CROSSCOMPILING)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  tavro_tested_layer(tested ${CMAKE_CURRENT_SOURCE_DIR})
  set(internals ${tested} ${T_INTERNALS})
  list(TRANSFORM internals PREPEND tavro_private_)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.c
    ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${srcs})
    tavro_target_name(name ${src})
    if(TAVRO_TESTS_ON_DEMAND)
      add_executable(${name} EXCLUDE_FROM_ALL ${src})
    else()
      add_executable(${name} ${src})
    endif()
    target_link_libraries(${name} PRIVATE ${internals})
    tavro_link_layers(${name} PRIVATE ${T_LIBS})
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main)
    if(TAVRO_SHARED_LAYERS AND NOT T_STATIC)
      set_target_properties(${name} PROPERTIES TAVRO_SHARED_LAYERS ON)
    endif()
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    tavro_link_standins(${name} ${T_LIBS})
    if(T_GL)
      target_link_libraries(${name} PRIVATE tavro_testsupport_gl)
      list(APPEND T_LABELS gl)
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      ENVIRONMENT "TAVRO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
    if(T_GL)
      # Mesa unloads its driver at exit, so leak reports inside it have no symbols
      # to suppress by; GL tests check our leaks through the non-GL tests.
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1")
    endif()
    if(T_LABELS)
      set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
    endif()
  endforeach()
endfunction()

# tavro_use_sample_content(<test program>...): the programs read the sample
# game's files as the content build makes them (TAVRO_CONTENT); those that
# link the game layer link it whole. A build
# without the content (the cross build) leaves it out, and the tests that
# need it skip.
function(tavro_use_sample_content)
  if(NOT TARGET tavro_sample_content)
    return()
  endif()
  foreach(name ${ARGN})
    if(TARGET ${name})
      add_dependencies(${name} tavro_sample_content)
      target_compile_definitions(${name} PRIVATE TAVRO_CONTENT="${TAVRO_CONTENT_FILES}")
      # the content's scripts declare every event of the game, and some
      # register from files nothing else references: a program with the
      # game links it whole
      get_target_property(libs ${name} TAVRO_LAYERS)
      if("vesk" IN_LIST libs)
        tavro_link_whole(${name} vesk)
      endif()
    endif()
  endforeach()
endfunction()

# tavro_link_whole(<program> <layer>): the program links the whole of the
# layer's archive, for files that register themselves and that nothing else
# references, where it takes the archives; a layer's shared library holds all
# of it already, and linking the archive beside it would give the program a
# second copy of the layer.
function(tavro_link_whole program layer)
  target_link_options(${program} PRIVATE
    "$<$<NOT:$<BOOL:$<TARGET_PROPERTY:TAVRO_SHARED_LAYERS>>>:-Wl,--whole-archive;$<TARGET_FILE:${layer}>;-Wl,--no-whole-archive>")
endfunction()

# tavro_fail_allocations(<test program>): the program's malloc, calloc and
# realloc, and the engine heap's Mem_Alloc, Mem_ClearedAlloc, Mem_Alloc16 and
# Mem_CopyString (by their linker names), go through
# tests/support/FailingAlloc.h (included from one of its sources), which can
# make them fail one by one.
function(tavro_fail_allocations program)
  # --wrap reaches only the calls linked into the program itself: the layers
  # come as archives
  set_target_properties(${program} PROPERTIES TAVRO_SHARED_LAYERS OFF)
  target_link_options(${program} PRIVATE -Wl,--wrap=malloc,--wrap=calloc,--wrap=realloc
    -Wl,--wrap=_Z9Mem_Alloci,--wrap=_Z16Mem_ClearedAlloci,--wrap=_Z11Mem_Alloc16i,--wrap=_Z14Mem_CopyStringPKc)
endfunction()

# tavro_link_standins(<program> <libs>...): the stand-ins of the layers the
# program does not link for the layers it links (see tavro_add_tests).
function(tavro_link_standins program)
  tavro_linked_layers(linked ${ARGN})
  if(NOT "framework" IN_LIST linked)
    return()
  endif()
  set(callers_host framework)
  set(callers_renderer framework)
  set(callers_sound framework)
  set(callers_vesk framework)
  set(callers_ui framework)
  foreach(layer host sound renderer vesk ui)
    if(NOT layer IN_LIST linked AND "${callers_${layer}}" IN_LIST linked AND TARGET tavro_unlinked_${layer})
      target_link_libraries(${program} PRIVATE tavro_unlinked_${layer})
    elseif(layer IN_LIST linked AND NOT layer STREQUAL "host")
      # a layer's service pointer is defined in it but called from below it:
      # the single-pass linker must see the layer again after its callers
      tavro_layer_libs(again ${callers_${layer}} ${layer})
      target_link_libraries(${program} PRIVATE ${again})
    endif()
  endforeach()
endfunction()

# tavro_add_fuzzer(<name> <source> [LIBS <targets>...])
# A libFuzzer target; its seed corpus lives in fuzz/seeds/<name>/.
function(tavro_add_fuzzer name src)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${src})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TAVRO_FUZZERS ${name})
endfunction()
