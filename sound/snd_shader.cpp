#include <algorithm>
#include <cstring>

#include "framework/services/sound.h"
#include "kalib/Lexer.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/FileSystem.h"
#include "sound/snd_cache.h"
#include "sound/snd_system.h"

namespace {

const char *const NO_DESCRIPTION = "<no description>";

// The text of a shader is read with quoted names kept apart and back
// slashes taken as they stand; a string may continue across a line ending
// in a back slash.
const int SHADER_LEXER_FLAGS = LEXER_ERRORS_AS_WARNINGS | LEXER_NO_STRING_CONCAT | LEXER_NO_STRING_ESCAPES |
	LEXER_ALLOW_PATH_NAMES | LEXER_ALLOW_MULTICHAR_LITERALS | LEXER_BACKSLASH_STRING_CONCAT;

struct shaderFlag_t {
	const char *keyword;
	int bit;
};
const shaderFlag_t shaderFlags[] = {
	{"private", SSF_PRIVATE_SOUND},
	{"antiPrivate", SSF_ANTI_PRIVATE_SOUND},
	{"no_occlusion", SSF_NO_OCCLUSION},
	{"global", SSF_GLOBAL},
	{"omnidirectional", SSF_OMNIDIRECTIONAL},
	{"looping", SSF_LOOPING},
	{"playonce", SSF_PLAY_ONCE},
	{"unclamped", SSF_UNCLAMPED},
	{"no_flicker", SSF_NO_FLICKER},
	{"no_dups", SSF_NO_DUPS},
};
const shaderFlag_t speakerMasks[] = {
	{"mask_left", SPEAKERMASK_LEFT},
	{"mask_right", SPEAKERMASK_RIGHT},
	{"mask_center", SPEAKERMASK_CENTER},
	{"mask_lfe", SPEAKERMASK_LFE},
	{"mask_backleft", SPEAKERMASK_BACKLEFT},
	{"mask_backright", SPEAKERMASK_BACKRIGHT},
};

int FindKeyword(const shaderFlag_t *table, size_t count, const kaToken &token) {
	for (size_t i = 0; i < count; i++) {
		if (!token.Icmp(table[i].keyword)) {
			return table[i].bit;
		}
	}
	return 0;
}

bool IsSoundFile(const kaToken &token) {
	return kaStr::FindText(token.c_str(), ".wav", false) >= 0 || kaStr::FindText(token.c_str(), ".ogg", false) >= 0;
}

}  // namespace

kaSoundShader::kaSoundShader() {
	Init();
}

kaSoundShader::~kaSoundShader() {}

void kaSoundShader::Init() {
	memset(&parms, 0, sizeof(parms));
	loadOnDemand = false;
	speakerBits = 0;
	altSound = nullptr;
	description = NO_DESCRIPTION;
	leadinVolume = 0;
	memset(leadinSounds, 0, sizeof(leadinSounds));
	leadinCount = 0;
	memset(sounds, 0, sizeof(sounds));
	soundCount = 0;
}

bool kaSoundShader::SetDefaultText() {
	kaStr fileName = GetName();
	fileName.DefaultFileExtension(".wav");
	char text[2048];
	kaStr::snPrintf(text, sizeof(text), "sound %s // IMPLICITLY GENERATED\n{\n%s\n}\n", GetName(), fileName.c_str());
	SetText(text);
	return true;
}

const char *kaSoundShader::DefaultDefinition() const {
	return "{\n\t_default.wav\n}";
}

void kaSoundShader::FreeData() {
	soundCount = 0;
	leadinCount = 0;
}

size_t kaSoundShader::Size() const {
	return sizeof(kaSoundShader);
}

bool kaSoundShader::Parse(const char *text, const int textLength) {
	kaLexer src;
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SetFlags(SHADER_LEXER_FLAGS);
	src.SkipUntilString("{");
	if (!ParseShader(src)) {
		MakeDefault();
		return false;
	}
	return true;
}

kaStr kaSoundShader::LocalizedName(const kaToken &token) const {
	kaStr name = token;
	name.BackSlashesToSlashes();
	const char *language = cvarSystem->GetCVarString("sys_lang");
	if (!language[0] || !kaStr::Icmp(language, "english") || name.Find("sound/vo/", false) < 0) {
		return name;
	}
	kaStr rest = name;
	rest.ToLower();
	rest.StripLeading("sound/vo/");
	kaStr localized = va("sound/vo/%s/%s", language, rest.c_str());
	if (fileSystem->ReadFile(localized.c_str(), nullptr, nullptr) > 0) {
		return localized;
	}
	localized.SetFileExtension(".ogg");
	if (fileSystem->ReadFile(localized.c_str(), nullptr, nullptr) > 0) {
		return localized;
	}
	return name;
}

bool kaSoundShader::ParseShader(kaLexer &src) {
	parms.minDistance = 1;
	parms.maxDistance = 10;
	parms.volume = 1;
	parms.shakes = 0;
	parms.shaderFlags = 0;
	parms.soundClass = 0;
	speakerBits = 0;
	altSound = nullptr;
	memset(leadinSounds, 0, sizeof(leadinSounds));
	memset(sounds, 0, sizeof(sounds));
	leadinCount = 0;
	soundCount = 0;

	int limit = SOUND_MAX_LIST_WAVS;
	const int perShader = kaSoundSystemLocal::s_maxSoundsPerShader.GetInteger();
	if (perShader >= 1 && perShader <= SOUND_MAX_LIST_WAVS && !com_makingBuild.GetBool()) {
		limit = perShader;
	}
	kaSoundCache *cache = soundSystemLocal.soundCache;

	kaToken token;
	for (;;) {
		if (!src.ExpectAnyToken(&token)) {
			return false;
		}
		if (token == "}") {
			break;
		}
		if (!token.Icmp("minSamples")) {
			limit = std::min(std::max(limit, src.ParseInt()), SOUND_MAX_LIST_WAVS);
		} else if (!token.Icmp("description")) {
			if (src.ReadTokenOnLine(&token)) {
				description = token;
			}
		} else if (!token.Icmp("mindistance")) {
			parms.minDistance = src.ParseFloat();
		} else if (!token.Icmp("maxdistance")) {
			parms.maxDistance = src.ParseFloat();
		} else if (!token.Icmp("shakes")) {
			if (src.ReadToken(&token)) {
				if (token.type == TT_NUMBER) {
					parms.shakes = token.GetFloatValue();
				} else {
					src.UnreadToken(&token);
					parms.shakes = 1;
				}
			} else {
				parms.shakes = 1;
			}
		} else if (!token.Icmp("reverb")) {
			src.ParseFloat();
			if (!src.ExpectTokenString(",")) {
				src.FreeSource();
				return false;
			}
			src.ParseFloat();
		} else if (!token.Icmp("volume")) {
			parms.volume = src.ParseFloat();
		} else if (!token.Icmp("leadinVolume")) {
			leadinVolume = src.ParseFloat();
		} else if (const int mask = FindKeyword(speakerMasks, sizeof(speakerMasks) / sizeof(speakerMasks[0]), token)) {
			speakerBits |= mask;
		} else if (!token.Icmp("soundClass")) {
			parms.soundClass = src.ParseInt();
			if (parms.soundClass < 0 || parms.soundClass >= SOUND_MAX_CLASSES) {
				src.Warning("SoundClass out of range");
				return false;
			}
		} else if (!token.Icmp("altSound")) {
			if (!src.ExpectAnyToken(&token)) {
				return false;
			}
			altSound = declManager->FindSound(token.c_str());
		} else if (!token.Icmp("ordered") || !token.Icmp("plain") || !token.Icmp("onDemand")) {
			// kept by older texts; nothing to do
		} else if (const int flag = FindKeyword(shaderFlags, sizeof(shaderFlags) / sizeof(shaderFlags[0]), token)) {
			parms.shaderFlags |= flag;
		} else if (!token.Icmp("leadin")) {
			// the closing brace is no sound: the text ends there
			if (!src.ReadToken(&token) || token == "}") {
				src.Warning("Expected sound after leadin");
				return false;
			}
			if (cache && leadinCount < limit) {
				leadinSounds[leadinCount++] = cache->FindSound(token.c_str(), loadOnDemand);
			}
		} else if (IsSoundFile(token)) {
			// sound files beyond the limit are dropped
			if (cache && soundCount < limit) {
				sounds[soundCount++] = cache->FindSound(LocalizedName(token).c_str(), loadOnDemand);
			}
		} else {
			src.Warning("unknown token '%s'", token.c_str());
			return false;
		}
	}
	if (parms.shakes > 0) {
		CheckShakesAndOgg();
	}
	return true;
}

bool kaSoundShader::HasDefaultSound() const {
	for (int i = 0; i < soundCount; i++) {
		if (sounds[i] && sounds[i]->isDefault) {
			return true;
		}
	}
	return false;
}

const char *kaSoundShader::GetSound(int index) const {
	if (index >= 0 && index < leadinCount) {
		return leadinSounds[index] ? leadinSounds[index]->name.c_str() : "";
	}
	index -= leadinCount;
	if (index >= 0 && index < soundCount) {
		return sounds[index] ? sounds[index]->name.c_str() : "";
	}
	return "";
}

bool kaSoundShader::CheckShakesAndOgg() const {
	bool warned = false;
	const kaSoundSample *const *lists[2] = {leadinSounds, sounds};
	const int counts[2] = {leadinCount, soundCount};
	for (int l = 0; l < 2; l++) {
		for (int i = 0; i < counts[l]; i++) {
			const kaSoundSample *sample = lists[l][i];
			if (sample && sample->format.wFormatTag == WAVE_FORMAT_TAG_OGG) {
				common->Warning("sound shader '%s' has shakes and uses OGG file '%s'", GetName(), sample->name.c_str());
				warned = true;
			}
		}
	}
	return warned;
}

void kaSoundShader::List() const {
	common->Printf("%4i: %s\n", Index(), GetName());
	if (description.Icmp(NO_DESCRIPTION) != 0) {
		common->Printf("      description: %s\n", description.c_str());
	}
	const kaSoundSample *const *lists[2] = {leadinSounds, sounds};
	const int counts[2] = {leadinCount, soundCount};
	for (int l = 0; l < 2; l++) {
		for (int i = 0; i < counts[l]; i++) {
			const kaSoundSample *sample = lists[l][i];
			if (!sample) {
				continue;
			}
			common->Printf(l == 0 ? "      %5dms %4dKb %s (LEADIN)\n" : "      %5dms %4dKb %s\n",
				soundSystemLocal.SamplesToMilliseconds(sample->LengthInOutputSamples()), sample->numBytes / 1024,
				sample->name.c_str());
		}
	}
}
