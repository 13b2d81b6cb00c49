# Build helpers shared by every layer, test folder, benchmark and fuzz target.
# New sources are picked up by globbing, so adding a file needs no CMake edit.

set(TAVRO_ALL_LAYERS "" CACHE INTERNAL "")

# tavro_layer(<target> <folder> [DEPS <targets>...])
# One static library of every .c and .cpp under <folder>; an empty folder gives
# an interface library so that the layers above can already name it.
function(tavro_layer target folder)
  cmake_parse_arguments(L "" "" "DEPS" ${ARGN})
  set(dir ${PROJECT_SOURCE_DIR}/${folder})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.c ${dir}/*.cpp)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/sys/libretro-common/include)
    target_link_libraries(${target} PUBLIC ${L_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}
      ${PROJECT_SOURCE_DIR}/sys/libretro-common/include)
    target_link_libraries(${target} INTERFACE ${L_DEPS})
  endif()
  if(EXISTS ${dir}/layer.cmake)
    include(${dir}/layer.cmake)
  endif()
  set(TAVRO_ALL_LAYERS ${TAVRO_ALL_LAYERS} ${target} CACHE INTERNAL "")
endfunction()

# tavro_target_name(<out> <file>): a target name made from a path below the project.
function(tavro_target_name out file)
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${file})
  string(REGEX REPLACE "\\.[^.]*$" "" rel ${rel})
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" rel ${rel})
  set(${out} ${rel} PARENT_SCOPE)
endfunction()

# tavro_add_tests(LIBS <targets>... [LABELS <labels>...] [TIMEOUT <s>] [GL])
# One test program per *_test.c / *_test.cpp in the calling folder, each a CTest test.
# GL tests need an EGL surfaceless context and are left out of cross builds.
function(tavro_add_tests)
  cmake_parse_arguments(T "GL" "TIMEOUT" "LIBS;LABELS" ${ARGN})
  if(T_GL AND CMAKE_CROSSCOMPILING)
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.c
    ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${srcs})
    tavro_target_name(name ${src})
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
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

# tavro_add_fuzzer(<name> <source> [LIBS <targets>...])
# A libFuzzer target; its seed corpus lives in fuzz/seeds/<name>/.
function(tavro_add_fuzzer name src)
  cmake_parse_arguments(F "" "" "LIBS" ${ARGN})
  add_executable(fuzz_${name} ${src})
  target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY TAVRO_FUZZERS ${name})
endfunction()
