/*
 * Parses effect declarations into a list of actions and prints them. Parse handles "bindto" and
 * passes each brace block to ParseSingleAction, which fills a local action that joins the list
 * only once it is complete. The order of blocks matters, because an action can take over the light
 * or model of one already in the list.
 */
#include "framework/decl/DeclFX.h"

#include <cmath>

#include "framework/decl/DeclParse.h"

namespace {

// The action keywords that name a resource and give the action its kind.
struct kindKeyword_t {
	const char *keyword;
	int type;
};
const kindKeyword_t kindKeywords[] = {
	{"particle", FX_PARTICLE}, {"decal", FX_DECAL}, {"model", FX_MODEL}, {"sound", FX_SOUND},
	{"attachlight", FX_ATTACHLIGHT}, {"attachentity", FX_ATTACHENTITY}, {"launch", FX_LAUNCH},
	{"shockwave", FX_SHOCKWAVE},
};

// The timing and placement keywords: one float each.
struct floatKeyword_t {
	const char *keyword;
	// A pointer to member names the field without needing an object, so one constant table serves
	// all actions; ParseSingleAction applies it to the action at hand.
	float kaFXSingleAction::*field;
};
const floatKeyword_t floatKeywords[] = {
	{"delay", &kaFXSingleAction::delay}, {"duration", &kaFXSingleAction::duration},
	{"restart", &kaFXSingleAction::restart}, {"size", &kaFXSingleAction::size},
	{"fadeIn", &kaFXSingleAction::fadeInTime}, {"fadeOut", &kaFXSingleAction::fadeOutTime},
};

}  // namespace

size_t kaDeclFX::Size() const {
	return sizeof(kaDeclFX) + size_t(events.Allocated());
}

const char *kaDeclFX::DefaultDefinition() const {
	return "{ }";
}

void kaDeclFX::FreeData() {
	events.Clear();
	joint.Clear();
}

bool kaDeclFX::ParseSingleAction(kaLexer &src, kaFXSingleAction &action) {
	// Parse has already consumed the opening brace, so reading starts at the first keyword and
	// ends with the closing one.
	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing '}' in an action");
			return false;
		}
		if (token.type == TT_PUNCTUATION && token == "}") {
			break;
		}

		bool known = false;
		// These keywords share the data and type fields. If a block names two kinds, the later one
		// replaces the earlier.
		for (const kindKeyword_t &k : kindKeywords) {
			if (!token.Icmp(k.keyword)) {
				if (!Decl_ParseText(src, token, action.data)) {
					return false;
				}
				action.type = k.type;
				known = true;
			}
		}
		for (const floatKeyword_t &k : floatKeywords) {
			if (!token.Icmp(k.keyword)) {
				if (!Decl_ParseFloats(src, &(action.*k.field), 1)) {
					return false;
				}
				known = true;
			}
		}
		if (known) {
			continue;
		}

		if (!token.Icmp("name")) {
			if (!Decl_ParseText(src, token, action.name)) {
				return false;
			}
		} else if (!token.Icmp("fire")) {
			// Kept as text without a lookup, so unlike "uselight" it may name an action further
			// down.
			if (!Decl_ParseText(src, token, action.fire)) {
				return false;
			}
		} else if (!token.Icmp("random")) {
			float r[2];
			if (!Decl_ParseFloats(src, r, 2)) {
				return false;
			}
			action.random1 = r[0];
			action.random2 = r[1];
		} else if (!token.Icmp("light")) {
			// material, red, green, blue, radius
			float v[4];
			if (!Decl_ParseText(src, token, action.data) || !src.ExpectTokenString(",") || !Decl_ParseFloats(src, v, 4)) {
				return false;
			}
			action.lightColor.Set(v[0], v[1], v[2]);
			action.lightRadius = v[3];
			action.type = FX_LIGHT;
		} else if (!token.Icmp("shake")) {
			// time, amplitude, distance, ignore master, impulse
			float v[5];
			if (!Decl_ParseFloats(src, v, 5)) {
				return false;
			}
			action.shakeTime = v[0];
			action.shakeAmplitude = v[1];
			action.shakeDistance = v[2];
			action.shakeIgnoreMaster = v[3] != 0.0f;
			action.shakeImpulse = v[4];
			action.type = FX_SHAKE;
		} else if (!token.Icmp("offset")) {
			if (!Decl_ParseFloats(src, action.offset.ToFloatPtr(), 3)) {
				return false;
			}
		} else if (!token.Icmp("axis")) {
			kaVec3 dir;
			if (!Decl_ParseFloats(src, dir.ToFloatPtr(), 3)) {
				return false;
			}
			// Normalize returns the length the vector had: 0, 0, 2 gives 2 and becomes (0, 0, 1).
			// A zero vector has no direction from which to build a matrix.
			if (dir.Normalize() == 0.0f) {
				src.Warning("the axis has no length");
				return false;
			}
			action.axis = dir.ToMat3();
			// Tells a given axis from the identity default, which could not be told apart by value
			// when the text asks for that same orientation.
			action.explicitAxis = true;
		} else if (!token.Icmp("uselight") || !token.Icmp("usemodel")) {
			// take over the light or model of an earlier action of that name
			const int wanted = !token.Icmp("uselight") ? FX_LIGHT : FX_MODEL;
			kaStr target;
			if (!Decl_ParseText(src, token, target)) {
				return false;
			}
			int i = 0;
			// Finds the first action that matches in both name and kind. The current action is not
			// in the list yet, so it cannot find itself. One that took over a light has that kind
			// too and can serve as a source in turn.
			while (i < events.Num() && (events[i].name.Icmp(target) || events[i].type != wanted)) {
				i++;
			}
			if (i == events.Num()) {
				src.Warning("'%s' names no earlier action of that kind: '%s'", token.c_str(), target.c_str());
				return false;
			}
			// The index stays valid because parsing only appends. In the header's example "flash"
			// is action 0, so the last block gets sibling 0 along with the material "lights/round"
			// and radius 240.
			action.sibling = i;
			action.type = wanted;
			action.data = events[i].data;
			action.lightColor = events[i].lightColor;
			action.lightRadius = events[i].lightRadius;
		} else if (!token.Icmp("noshadows")) {
			action.noshadows = true;
		} else if (!token.Icmp("trackorigin")) {
			action.trackOrigin = true;
		} else {
			src.Warning("unknown fx action keyword '%s'", token.c_str());
			return false;
		}
	}
	// The type is still -1 if no keyword set a kind, as with a block of just a name and a delay.
	// Print uses the type as an array index, so such an action must not reach the list.
	if (action.type < 0) {
		src.Warning("an action without a kind (light, particle, decal, model, sound, shake, ...)");
		return false;
	}
	return true;
}

bool kaDeclFX::Parse(const char *text, const int textLength) {
	return Decl_ParseBody(*this, text, textLength, [this](kaLexer &src, const kaToken &token) {
		if (!token.Icmp("bindto")) {
			return Decl_ParseText(src, token, joint);
		}
		if (token.type == TT_PUNCTUATION && token == "{") {
			kaFXSingleAction action;
			// A failed action is dropped here, while the actions before it stay in the list.
			if (!ParseSingleAction(src, action)) {
				return false;
			}
			events.Append(action);
			return true;
		}
		src.Warning("unknown fx keyword '%s'", token.c_str());
		return false;
	});
}

void kaDeclFX::Print() const {
	// Indexed by the action's type, so the order has to match the FX_ enum in the header: FX_LIGHT
	// is 0 and FX_SHOCKWAVE is 9. A new kind needs an entry at the same position here.
	static const char *const kinds[] = {"light", "particle", "decal", "model", "sound", "shake", "attachlight",
		"attachentity", "launch", "shockwave"};
	common->Printf("fx %s: %d actions%s%s\n", GetName(), events.Num(), joint.IsEmpty() ? "" : ", bound to ",
		joint.c_str());
	for (int i = 0; i < events.Num(); i++) {
		const kaFXSingleAction &a = events[i];
		common->Printf("  %d: %s '%s' \"%s\" delay %g duration %g\n", i, kinds[a.type], a.name.c_str(), a.data.c_str(),
			a.delay, a.duration);
	}
}
