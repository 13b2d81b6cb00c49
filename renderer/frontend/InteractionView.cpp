// An interaction's part in the view being built: its lit surfaces join the
// view's lights. Nothing builds interaction surfaces yet, so there is nothing
// to add.
#include "renderer/frontend/Interaction.h"

void kaInteraction::AddActiveInteraction() {}
