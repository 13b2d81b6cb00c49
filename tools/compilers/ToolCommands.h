// The console commands of the offline tools, registered once the engine has
// started.
#pragma once

void Tools_AddCommands();
