// The back end's state record, shared by the render system (which zeroes it at
// start-up and its counters every frame) and the back end.
#include "renderer/BackEnd.h"

backEndState_t backEnd;
