# The renderer calls OpenGL ES 2 directly. A cross build whose sysroot has no
# GLESv2 links against a library of empty entry points with the same soname,
# made from the installed OpenGL ES 3 header (it declares the ES 2 entry points
# too); on the device the system's library is loaded.
if(CMAKE_CROSSCOMPILING)
  find_library(TAVRO_GLESV2 GLESv2)
  if(NOT TAVRO_GLESV2)
    if(NOT TARGET GLESv2)
      file(STRINGS /usr/include/GLES3/gl3.h protos REGEX "^GL_APICALL .*GL_APIENTRY gl[A-Za-z0-9]+ ")
      set(stub "/* Link-time stand-ins of the OpenGL ES 2 entry points. */\n")
      foreach(line ${protos})
        string(REGEX REPLACE ".*GL_APIENTRY (gl[A-Za-z0-9]+) .*" "\\1" fn "${line}")
        string(APPEND stub "void ${fn}(void);\nvoid ${fn}(void) {}\n")
      endforeach()
      file(WRITE ${CMAKE_BINARY_DIR}/gles2_link_stub.c "${stub}")
      add_library(GLESv2 SHARED ${CMAKE_BINARY_DIR}/gles2_link_stub.c)
      set_target_properties(GLESv2 PROPERTIES OUTPUT_NAME GLESv2 LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    endif()
  endif()
endif()
target_link_libraries(${target} PUBLIC GLESv2)
