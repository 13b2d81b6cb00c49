/*
 * Passes command registration on to the RoQ tool.
 */
#include "tools/compilers/ToolCommands.h"

#include "tools/compilers/roq/Roq.h"

void Tools_AddCommands() { RoQ_AddCommands(); }
