// Media precaching: everything a spawn dictionary names is loaded before the
// entity spawns, so that nothing loads in the middle of play.
#include <cstdlib>

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/Game_local.h"

namespace {

// Each key with the prefix (any case) and a value, in dictionary order.
template <class F>
void ForEachPrefix(const kaDict &dict, const char *prefix, F precache) {
	for (const kaKeyValue *kv = dict.MatchPrefix(prefix); kv; kv = dict.MatchPrefix(prefix, kv)) {
		if (kv->GetValue().Length()) {
			precache(kv->GetKey().c_str(), kv->GetValue().c_str());
		}
	}
}

void FindDecl(declType_t type, const char *name, bool makeDefault) {
	declManager->FindType(type, name, makeDefault);
}

// The GUI keys that name no GUI to load.
bool IsGuiParameter(const char *key) {
	return !kaStr::Icmp(key, "gui_noninteractive") || !kaStr::Icmp(key, "gui_inventory") ||
		!kaStr::Icmpn(key, "gui_parm", 8);
}

}  // namespace

void kaGameLocal::CacheDictionaryMedia(const kaDict *dict) {
	if (!dict) {
		// a content build ends here; its report of sounds to convert comes
		// with the sound shaders
		return;
	}

	ForEachPrefix(*dict, "model", [](const char *, const char *value) {
		declManager->MediaPrint("Precaching model %s\n", value);
		// a model definition loads its own mesh when it is parsed
		if (!declManager->FindType(DECL_MODELDEF, value, false)) {
			renderModelManager->FindModel(value);
			collisionModelManager->LoadModel(value, true);
		}
	});

	const kaKeyValue *shader = dict->FindKey("s_shader");
	if (shader && shader->GetValue().Length()) {
		FindDecl(DECL_SOUND, shader->GetValue().c_str(), true);
	}
	ForEachPrefix(*dict, "snd", [](const char *, const char *value) { FindDecl(DECL_SOUND, value, true); });

	ForEachPrefix(*dict, "gui", [](const char *key, const char *value) {
		if (IsGuiParameter(key)) {
			return;
		}
		declManager->MediaPrint("Precaching gui %s\n", value);
		uiManager->Touch(value);
	});

	const kaKeyValue *texture = dict->FindKey("texture");
	if (texture && texture->GetValue().Length()) {
		FindDecl(DECL_MATERIAL, texture->GetValue().c_str(), true);
	}
	ForEachPrefix(*dict, "mtr", [](const char *, const char *value) { FindDecl(DECL_MATERIAL, value, true); });
	ForEachPrefix(*dict, "inv_icon", [](const char *, const char *value) { FindDecl(DECL_MATERIAL, value, true); });

	// only the first teleport key counts
	const kaKeyValue *teleport = dict->MatchPrefix("teleport");
	if (teleport && teleport->GetValue().Length()) {
		const int number = atoi(teleport->GetValue().c_str());
		const kaStr name = number ? va("fx/teleporter%i.fx", number) : "fx/teleporter.fx";
		FindDecl(DECL_FX, name.c_str(), true);
	}

	ForEachPrefix(*dict, "fx", [](const char *, const char *value) {
		declManager->MediaPrint("Precaching fx %s\n", value);
		FindDecl(DECL_FX, value, true);
	});

	// a smoke value may carry a "-" suffix after the particle's name
	ForEachPrefix(*dict, "smoke", [](const char *, const char *value) {
		kaStr name = value;
		const int dash = name.Find('-');
		if (dash > 0) {
			name = name.Left(dash);
		}
		FindDecl(DECL_PARTICLE, name.c_str(), true);
	});

	ForEachPrefix(*dict, "skin", [](const char *, const char *value) {
		declManager->MediaPrint("Precaching skin %s\n", value);
		FindDecl(DECL_SKIN, value, true);
	});

	ForEachPrefix(*dict, "def", [this](const char *, const char *value) { FindEntityDef(value, false); });
	ForEachPrefix(*dict, "pda_name", [](const char *, const char *value) { FindDecl(DECL_PDA, value, false); });
	ForEachPrefix(*dict, "video", [](const char *, const char *value) { FindDecl(DECL_VIDEO, value, false); });
	ForEachPrefix(*dict, "audio", [](const char *, const char *value) { FindDecl(DECL_AUDIO, value, false); });
}
