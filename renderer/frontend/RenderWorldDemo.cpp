// The render demo stream: a world's definitions and views written into the
// session's demo file and played back from one. Not built yet: nothing is
// written and no demo command is read.
#include "renderer/frontend/RenderWorldLocal.h"

void kaRenderWorldLocal::StartWritingDemo(kaDemoFile *) {}
void kaRenderWorldLocal::StopWritingDemo() {}
bool kaRenderWorldLocal::ProcessDemoCommand(kaDemoFile *, renderView_s *, int *) {
	return false;
}
void kaRenderWorldLocal::WriteLoadMap() {}
void kaRenderWorldLocal::WriteRenderView(const renderView_s *) {}
void kaRenderWorldLocal::WriteFreeEntity(int) {}
void kaRenderWorldLocal::WriteFreeLight(int) {}

void kaRenderWorldLocal::WriteVisibleDefs(const viewDef_s *) {}
