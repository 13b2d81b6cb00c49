// The reader's look-ups of render models and GUIs by name, and the render
// entity record that holds both. They reach the render model manager and the
// GUI manager, so they live apart from the rest of the reader: a program that
// never reads them does not link those services.
#include "kalib/services/File.h"
#include "kalib/Str.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"

void kaRestoreGame::ReadModel(kaRenderModel *&model) {
	kaStr name;
	ReadString(name);
	model = name.Length() ? renderModelManager->FindModel(name.c_str()) : nullptr;
}

void kaRestoreGame::ReadUserInterface(kaUserInterface *&ui) {
	kaStr name;
	ReadString(name);
	if (!name.Length()) {
		ui = nullptr;
		return;
	}
	bool unique;
	ReadBool(unique);
	ui = uiManager->FindGui(name.c_str(), true, unique);
	// the GUI's own state follows, and only the GUI knows its length
	if (!ui) {
		Error("kaRestoreGame::ReadUserInterface: no gui '%s' to read into", name.c_str());
	}
	if (!ui->ReadFromSaveGame(file)) {
		Error("kaRestoreGame::ReadUserInterface: ui failed to read properly\n");
	}
	ui->StateChanged(gameCore->GetTime());
}

void kaRestoreGame::ReadRenderEntity(renderEntity_s &renderEntity) {
	ReadModel(renderEntity.hModel);
	ReadInt(renderEntity.entityNum);
	ReadInt(renderEntity.bodyNum);
	ReadBounds(renderEntity.bounds);
	renderEntity.callback = nullptr;
	renderEntity.callbackData = nullptr;
	ReadInt(renderEntity.hideInViewId);
	ReadInt(renderEntity.hideShadowInViewId);
	ReadInt(renderEntity.hideShadowInLightId);
	ReadInt(renderEntity.onlyInViewId);
	ReadVec3(renderEntity.origin);
	ReadMat3(renderEntity.axis);
	ReadMaterial(renderEntity.customMaterial);
	ReadMaterial(renderEntity.referenceMaterial);
	ReadSkin(renderEntity.skin);
	renderEntity.soundEmitter = ReadEmitter();
	for (float &parm : renderEntity.shaderParms) {
		ReadFloat(parm);
	}
	for (kaUserInterface *&gui : renderEntity.guis) {
		ReadUserInterface(gui);
	}
	renderEntity.remoteView = nullptr;
	renderEntity.numJoints = 0;
	renderEntity.joints = nullptr;
	ReadFloat(renderEntity.modelDepthHack);
	ReadBool(renderEntity.noSelfShadow);
	ReadBool(renderEntity.noShadow);
	ReadBool(renderEntity.noDynamicInteractions);
	ReadBool(renderEntity.weaponDepthHack);
	ReadInt(renderEntity.forceUpdate);
	ReadInt(renderEntity.timeGroup);
	ReadInt(renderEntity.xrayMode);
}
