// The GLSL ES 1.00 sources of the output pipeline's programs. Every stage is
// drawn with one shared vertex stage over the present geometry.
#pragma once

extern const char *const hdr_vertex_source;
extern const char *const hdr_composite_source;
extern const char *const hdr_bright_source;
extern const char *const hdr_blur_source;
extern const char *const hdr_down_source;
extern const char *const hdr_down_karis_source;
extern const char *const hdr_up_source;
extern const char *const hdr_blit_source;
