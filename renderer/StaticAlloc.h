// The renderer's counted static allocator (FrameData.cpp) for its long-lived
// data, and for the pixel buffers its image readers hand out: their callers
// free them with R_StaticFree.
#pragma once

void *R_StaticAlloc(int bytes);
void *R_ClearedStaticAlloc(int bytes);
void R_StaticFree(void *data);
