// Turbo shadow volumes: the shadow vertexes and indexes a surface keeps on the
// GPU for every light. None are built yet, so there is nothing to forget.
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/frontend/TriSurf.h"

bool r_gpuShadowVolumes = false;

void R_ForgetGpuShadow(const gpuShadow_s *) {}
