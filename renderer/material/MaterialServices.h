// What materials call in the back end: the program look-ups of a stage,
// defined in backend/BackEndUtils.cpp and backend/GLSLProgram.cpp.
#pragma once

// The ARB program handle for a name (GL_VERTEX_PROGRAM_ARB 0x8620,
// GL_FRAGMENT_PROGRAM_ARB 0x8804).
int R_FindARBProgram(int target, const char *name);
// The GLSL stage program of a name, 0 for none.
int R_GLSLStageProgram(const char *name);
