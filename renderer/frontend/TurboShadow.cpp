// Turbo shadow volumes: the shadow vertexes and indexes a surface keeps on the
// GPU for every light. None are built yet, so there is nothing to forget.
#include "renderer/frontend/TriSurf.h"

void R_ForgetGpuShadow(const gpuShadow_s *) {}
