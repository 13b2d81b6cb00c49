// The game tic and the drawing of a client's view.
#include "vesk/Game_local.h"

gameFrameResult_t kaGameLocal::RunFrame(const usercmd_t *) { return gameFrameResult_t(); }
bool kaGameLocal::Draw(int) { return false; }
escReply_t kaGameLocal::HandleESC(kaUserInterface **) { return ESC_MAIN; }
kaUserInterface *kaGameLocal::StartMenu() { return nullptr; }
const char *kaGameLocal::HandleGuiCommands(const char *) { return nullptr; }
void kaGameLocal::HandleMainMenuCommands(const char *, kaUserInterface *) {}
