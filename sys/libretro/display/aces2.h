// The ACES 2.0 output transform in double precision: the JMh appearance
// models, the tone scale, chroma and gamut compression with their per-hue
// tables, the whole transform and its inverse, and the packing of the tables
// for the composite program. Pure functions over caller-owned records; the
// only module state is the surround.
#pragma once

// The 3x3 matrix from RGB in primaries set src to RGB in set dst (x and y of
// red, green, blue and white each), column by column: element (row r,
// column c) at 3c + r. False when a y of either set is not above 0 or a
// matrix cannot be inverted.
bool ACES2_PrimariesMatrix(const double src[8], const double dst[8], double out[9]);
