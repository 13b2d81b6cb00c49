// Text utilities for running GLSL ES 1.00 shader sources on other GLSL
// dialects: a rewrite for desktop GLSL 1.20 or 3.30 core, and the gathering of
// chosen uniform declarations into one std140 uniform block. The renderer
// compiles its sources unchanged; these are for contexts that need another
// dialect. Both return a new string from malloc that the caller frees, or
// null (no source, an unknown target, or no memory).
#pragma once

enum glsl_target_t {
	GLSL_TARGET_COPY = 0,  // the source as it is
	GLSL_TARGET_120 = 1,   // desktop GLSL 1.20
	GLSL_TARGET_330 = 2,   // desktop GLSL 3.30 core
};

// Rewrites the source (leading newlines dropped) for the target: its own
// "#version" line, no precision qualifiers or statements for 1.20, the 3.30
// names of inputs, outputs and texture look-ups for an ES 1.00 source. A
// "#version 300 es" source has no 1.20 form (null) and keeps its names for 3.30.
char *glsl_translate(const char *source, bool isFragment, int target);

// Moves every "uniform" line that declares one of the count names into a
// block "layout(std140) uniform blockName { ... };" standing where the first
// of them stood. Without such lines (or names) the result equals the source.
char *glsl_uniforms_to_block(const char *source, const char *blockName, const char *const *names, int count);
