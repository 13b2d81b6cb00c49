// Loading and unloading maps.
#include "vesk/Game_local.h"

void kaGameLocal::InitFromNewMap(const char *, kaRenderWorld *, kaSoundWorld *, bool, bool, int) {}
bool kaGameLocal::InitFromNewMapPump() { return false; }
bool kaGameLocal::InitFromSaveGame(const char *, kaRenderWorld *, kaSoundWorld *, kaFile *) { return false; }
bool kaGameLocal::RestoreVisualsStep(int) { return false; }
void kaGameLocal::SaveGame(kaFile *) {}
void kaGameLocal::MapShutdown() {}
void kaGameLocal::SpawnPlayer(int) {}
