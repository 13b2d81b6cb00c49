# The test frontend: a library and the main command's program (scripts/run).
# Every native build with a core has it, tests or no tests: the sample game's
# build runs the core in it (content/engine.cmake).
add_library(tavro_eglcontext STATIC ${PROJECT_SOURCE_DIR}/tests/support/EglContext.cpp)
target_include_directories(tavro_eglcontext PUBLIC ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(tavro_eglcontext PUBLIC EGL GLESv2)

set(here ${PROJECT_SOURCE_DIR}/tests/frontend)
add_library(tavro_frontend_lib STATIC ${here}/CommandLine.cpp ${here}/Frontend.cpp ${here}/InputScript.cpp
  ${here}/LocalVfs.cpp ${here}/MediaFiles.cpp ${here}/OptionsPage.cpp)
target_include_directories(tavro_frontend_lib PUBLIC ${PROJECT_SOURCE_DIR}/tests)
tavro_link_layers(tavro_frontend_lib PUBLIC tavro_eglcontext retro_common ${CMAKE_DL_LIBS})
# whatever runs the frontend runs the core
add_dependencies(tavro_frontend_lib tavro_libretro)

add_executable(tavro_frontend ${here}/frontend_main.cpp)
target_link_libraries(tavro_frontend PRIVATE tavro_frontend_lib)
set_target_properties(tavro_frontend PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
