// The services a GUI text needs when it is read outside the engine, for fuzz
// targets and benchmarks: a quiet common object, the console variables, a
// render system that draws nothing and registers no font, one blank material
// for every name, and a command system that runs nothing. One object
// installs them for its lifetime.
#pragma once

#include "QuietCommon.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "renderer/material/Material.h"
#include "framework/services/RenderSystem.h"
#include "support/NullDeclManager.h"
#include "support/NullRenderSystem.h"
#include "support/TestCmdSystem.h"

class GuiServices {
public:
	GuiServices() : oldCommon(common), oldRender(renderSystem), oldDecls(declManager), oldCmds(cmdSystem) {
		kaLib::common = &quiet;
		common = &quiet;
		static const bool started = (kaLib::Init(), kaLib::cvarSystem = cvarSystem, cvarSystem->Init(), true);
		(void)started;
		renderSystem = &render;
		declManager = &decls;
		cmdSystem = &commands;
	}
	~GuiServices() {
		common = oldCommon;
		renderSystem = oldRender;
		declManager = oldDecls;
		cmdSystem = oldCmds;
	}
	GuiServices(const GuiServices &) = delete;
	GuiServices &operator=(const GuiServices &) = delete;

	class BlankMaterials : public tavro_test::NullDeclManager {
	public:
		const kaMaterial *FindMaterial(const char *, bool) override { return &material; }
		kaMaterial material;
	};


	QuietCommon quiet;
	NullRenderSystem render;
	BlankMaterials decls;
	TestCmdSystem commands;

private:
	kaCommon *oldCommon;
	kaRenderSystem *oldRender;
	kaDeclManager *oldDecls;
	kaCmdSystem *oldCmds;
};
