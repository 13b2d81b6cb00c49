// Media precaching: everything a spawn dictionary names is loaded before the
// entity spawns, so that nothing loads in the middle of play. A content
// build also collects the sound files of shaking sounds and, at its end,
// writes the batch file that lists the sound files to convert to Ogg.
#include <cstdlib>

#include "cm/CollisionModel.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "framework/services/UserInterface.h"
#include "framework/services/sound.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "kalib/services/FileSystem.h"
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

// A GUI loaded for what it names and released again; one that failed to
// load is not the manager's to release.
void PrecacheGui(const char *name) {
	kaUserInterface *gui = uiManager->Alloc();
	if (!gui) {
		return;
	}
	if (gui->InitFromFile(name, true, true)) {
		uiManager->DeAlloc(gui);
	} else {
		delete gui;
	}
}

// The GUI keys that name no GUI to load.
bool IsGuiParameter(const char *key) {
	return !kaStr::Icmp(key, "gui_noninteractive") || !kaStr::Icmp(key, "gui_inventory") ||
		!kaStr::Icmpn(key, "gui_parm", 8);
}

}  // namespace

void kaGameLocal::CacheDictionaryMedia(const kaDict *dict) {
	const bool makingBuild = com_makingBuild.GetBool();
	if (!dict) {
		// the end of a content build
		if (makingBuild) {
			DumpOggSounds();
		}
		return;
	}
	if (makingBuild) {
		GetShakeSounds(dict);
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
		PrecacheGui(value);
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

// ---------------------------------------------------------------- the content build's sound report

namespace {

const char *const KEPT_PARTS[] = {"/vo/", "/combat_chatter/", "/qrvcarnage/", "/enpro/", "/mornak/energize_01.wav"};
const char *const WEAPON_PARTS[] = {"weapon", "gun", "bullet", "qrv", "plasma"};

bool ContainsAny(const kaStr &name, const char *const *parts, size_t count) {
	for (size_t i = 0; i < count; i++) {
		if (name.Find(parts[i], false) != -1) {
			return true;
		}
	}
	return false;
}

bool IsWeaponSound(const kaStr &name) {
	return !ContainsAny(name, KEPT_PARTS, sizeof(KEPT_PARTS) / sizeof(KEPT_PARTS[0])) &&
		ContainsAny(name, WEAPON_PARTS, sizeof(WEAPON_PARTS) / sizeof(WEAPON_PARTS[0]));
}

kaStr WithBackSlashes(const kaStr &name) {
	kaStr dos = name;
	for (int i = 0; i < dos.Length(); i++) {
		if (dos[i] == '/') {
			dos[i] = '\\';
		}
	}
	return dos;
}

// The batch file quotes each name: a quote would end the quoting, a percent
// or exclamation sign expand a variable and a control character end the
// line, so a name with one would change what the line runs.
bool FitsBatchLine(const kaStr &name) {
	for (int i = 0; i < name.Length(); i++) {
		const unsigned char c = static_cast<unsigned char>(name[i]);
		if (c < 0x20 || c == 0x7F || c == '"' || c == '%' || c == '!') {
			return false;
		}
	}
	return true;
}

// The file's length as the file system reports it; 0 for a missing file.
int FileBytes(const kaStr &name) {
	const int length = fileSystem->ReadFile(name.c_str(), nullptr);
	return length > 0 ? length : 0;
}

// The names of a list a batch line can hold; the others with a warning.
kaList<kaStr> BatchNames(const kaList<kaStr> &names) {
	kaList<kaStr> kept;
	for (int i = 0; i < names.Num(); i++) {
		if (FitsBatchLine(names[i])) {
			kept.Append(names[i]);
		} else {
			common->Warning("makeogg.bat: left out '%s', whose name a batch line cannot hold", names[i].c_str());
		}
	}
	return kept;
}

// The echo line of each sound with its size, then their total.
void WriteSoundSizes(kaFile *file, const kaList<kaStr> &names, const char *what) {
	int total = 0;
	for (int i = 0; i < names.Num(); i++) {
		const int bytes = FileBytes(names[i]);
		file->Printf("echo \"%s\" (%d kB)\n", WithBackSlashes(names[i]).c_str(), bytes >> 10);
		total += bytes;
	}
	file->Printf("echo %d kB in %s sounds\n\n\n", total >> 10, what);
}

}  // namespace

void kaGameLocal::GetShakeSounds(const kaDict *dict) {
	const char *shaderName = nullptr;
	if (!dict->GetString("s_shader", "", &shaderName)) {
		return;
	}
	if (dict->GetFloat("s_shakes", "0") == 0.0f) {
		return;
	}
	const kaSoundShader *shader = declManager->FindSound(shaderName);
	if (!shader) {
		return;
	}
	for (int i = 0; i < shader->GetNumSounds(); i++) {
		kaStr soundName = shader->GetSound(i);
		soundName.BackSlashesToSlashes();
		shakeSounds.AddUnique(soundName);
	}
}

void kaGameLocal::DumpOggSounds() {
	kaList<kaStr> weaponSounds;
	kaList<kaStr> oggSounds;
	const int numShaders = declManager->GetNumDecls(DECL_SOUND);
	for (int i = 0; i < numShaders; i++) {
		kaSoundShader *shader =
			const_cast<kaSoundShader *>(static_cast<const kaSoundShader *>(declManager->DeclByIndex(DECL_SOUND, i, false)));
		if (!shader || !shader->EverReferenced() || shader->GetState() == DS_DEFAULTED) {
			continue;
		}
		shader->EnsureNotPurged();
		for (int j = 0; j < shader->GetNumSounds(); j++) {
			kaStr soundName = shader->GetSound(j);
			soundName.BackSlashesToSlashes();
			// what an archive holds, as it is or already converted, stays
			kaStr oggName = soundName;
			oggName.SetFileExtension(".ogg");
			if (fileSystem->FileIsInPAK(soundName.c_str()) || fileSystem->FileIsInPAK(oggName.c_str())) {
				continue;
			}
			// shaking needs the samples as they are
			if (shader->GetParms()->shakes != 0.0f) {
				shakeSounds.AddUnique(soundName);
				continue;
			}
			if (IsWeaponSound(soundName)) {
				weaponSounds.AddUnique(soundName);
				continue;
			}
			bool shakes = false;
			for (int k = 0; k < shakeSounds.Num() && !shakes; k++) {
				shakes = shakeSounds[k].IcmpPath(soundName.c_str()) == 0;
			}
			if (!shakes) {
				oggSounds.AddUnique(soundName);
			}
		}
	}

	kaFile *file = fileSystem->OpenFileWrite("makeogg.bat", "fs_savepath");
	if (!file) {
		common->Warning("Couldn't open makeogg.bat");
		return;
	}
	WriteSoundSizes(file, BatchNames(shakeSounds), "shake");
	WriteSoundSizes(file, BatchNames(weaponSounds), "weapon");
	const kaList<kaStr> candidates = BatchNames(oggSounds);
	const char *basePath = cvarSystem->GetCVarString("fs_basepath");
	int total = 0;
	for (int i = 0; i < candidates.Num(); i++) {
		const kaStr dosName = WithBackSlashes(candidates[i]);
		file->Printf("z:\\vesk\\ogg\\oggenc -q 0 \"%s\\vesk\\%s\"\n", basePath, dosName.c_str());
		file->Printf("del \"%s\\vesk\\%s\"\n", basePath, dosName.c_str());
		total += FileBytes(candidates[i]);
	}
	file->Printf("\n\necho %d kB in OGG sounds\n\n\n", total >> 10);
	fileSystem->CloseFile(file);
	shakeSounds.Clear();
}
