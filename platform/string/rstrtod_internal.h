/* Tables of the decimal parser, shared by its sources. */
#ifndef TAVRO_STRING_RSTRTOD_INTERNAL_H
#define TAVRO_STRING_RSTRTOD_INTERNAL_H

#include <stdint.h>

#define RSTRTOD_POW5_MIN (-342)
#define RSTRTOD_POW5_COUNT 651

/* Entry q + 342 is 5^q scaled so that bit 127 is set: {high, low}. */
extern const uint64_t rstrtod_pow5[RSTRTOD_POW5_COUNT][2];

#endif
