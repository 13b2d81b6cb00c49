/*
 * Parses particle declarations into stages and turns one particle at a time into a quad that faces
 * the view, follows its motion or lies across an axis. Parse hands each braced block to
 * ParseStage, which fills a kaParticleStage, checks it and derives its cycle length and bounds;
 * the declaration's bounds enclose those of its stages. For drawing, ParticleGenSetView puts the
 * view into a particleGen_t, and CreateParticle then takes the position from ParticleOrigin and
 * writes four vertices or none.
 */
#include "framework/decl/DeclParticle.h"

#include <algorithm>
#include <cmath>

#include "framework/decl/DeclParse.h"
#include "framework/services/RenderWorld.h"
#include "kalib/geometry/DrawVert.h"

namespace {

// The largest stage: the particle model keeps 4 vertices per particle.
const int MAX_PARTICLES_PER_STAGE = 4096;
// A cycle longer than this would not fit the model's millisecond counts.
const float MAX_CYCLE_SECONDS = 1000000.0f;

// A single number gives a constant: "size 4" sets both from and to to 4, while "size 4 to 8" sets
// 4 and 8.
bool ParseRange(kaLexer &src, kaParticleParm &parm) {
	if (!Decl_ParseFloats(src, &parm.from, 1)) {
		return false;
	}
	parm.to = parm.from;
	if (src.CheckTokenString("to")) {
		return Decl_ParseFloats(src, &parm.to, 1);
	}
	return true;
}

// The clamp comes first because converting a float outside the byte's range is undefined. Adding
// 0.5 rounds, so 0.5 becomes 128 and 2.0 becomes 255.
unsigned char ColorByte(float c) {
	return (unsigned char)(std::min(std::max(c, 0.0f), 1.0f) * 255.0f + 0.5f);
}

}  // namespace

// ---------------------------------------------------------------- stages

kaParticleStage::kaParticleStage() {
	size.from = size.to = 1.0f;
	aspect.from = aspect.to = 1.0f;
	bounds.Zero();
}

kaVec3 kaParticleStage::ParticleOrigin(particleGen_t *g, kaVec3 &velocity) const {
	// the particle's own draws come from a copy, so every call agrees
	kaRandom random = g->random;
	// The draws come in a fixed order: speed, tilt, turn. Adding or reordering one changes the
	// path of every particle.
	const float particleSpeed = speed.from + (speed.to - speed.from) * random.RandomFloat();
	const float tilt = (spread * kaMath::M_DEG2RAD) * random.RandomFloat();
	const float around = kaMath::TWO_PI * random.RandomFloat();
	const kaVec3 dir(std::sin(tilt) * std::cos(around), std::sin(tilt) * std::sin(around), std::cos(tilt));
	const float t = g->age;
	// The velocity below is the derivative of this position, so the two must change together. With
	// spread 0, no offset, speed 10 and gravity 20, a particle of age 1 is back at height 0 and
	// falls at 10.
	const kaVec3 local = offset + dir * (particleSpeed * t) - kaVec3(0.0f, 0.0f, 0.5f * gravity * t * t);
	velocity = g->axis * (dir * particleSpeed - kaVec3(0.0f, 0.0f, gravity * t));
	return g->origin + g->axis * local;
}

// Must run before CreateParticle for view and aimed stages, which read viewOrigin and viewAxis;
// the x, y and z orientations use g->axis alone.
void ParticleGenSetView(particleGen_t *g, const renderEntity_s *ent, const renderView_s *view) {
	g->renderEnt = ent;
	g->renderView = view;
	// the entity's axis rows are its frame, so projecting onto them moves a
	// world direction into the entity's space
	ent->axis.ProjectVector(view->viewOrigin - ent->origin, g->viewOrigin);
	for (int i = 0; i < 3; i++) {
		ent->axis.ProjectVector(view->viewAxis[i], g->viewAxis[i]);
	}
}

int kaParticleStage::CreateParticle(particleGen_t *g, kaDrawVert *verts) const {
	const float frac = std::min(std::max(g->frac, 0.0f), 1.0f);
	float fade = 1.0f;
	if (fadeInFraction > 0.0f && frac < fadeInFraction) {
		fade = frac / fadeInFraction;
	}
	// Where both fades overlap the smaller one counts: fadeIn 0.5, fadeOut 0.8 and frac 0.4 give
	// 0.8 and 0.75, so fade is 0.75.
	if (fadeOutFraction > 0.0f && frac > 1.0f - fadeOutFraction) {
		fade = std::min(fade, (1.0f - frac) / fadeOutFraction);
	}
	const float width = size.Eval(frac);
	const float height = width * aspect.Eval(frac);
	// The negated comparisons also reject NaN. verts is untouched when the answer is 0.
	if (!(width > 0.0f) || !(height > 0.0f) || !(fade > 0.0f)) {
		return 0;
	}

	kaVec3 velocity;
	const kaVec3 origin = ParticleOrigin(g, velocity);
	kaVec3 left, up;
	switch (orientation) {
	case POR_AIMED: {
		// long along the motion, broad towards the view
		up = velocity;
		const kaVec3 toView = g->viewOrigin - origin;
		left = up.Cross(toView);
		// One of these is zero when the particle is at rest or moves along the line to the view;
		// the quad then faces the view as in the default case.
		if (up.Normalize() == 0.0f || left.Normalize() == 0.0f) {
			left = -g->viewAxis[1];
			up = g->viewAxis[2];
		}
		break;
	}
	// The letter names the axis that the quad lies across; it spans the other two.
	case POR_X:
		left = g->axis[1];
		up = g->axis[2];
		break;
	case POR_Y:
		left = g->axis[0];
		up = g->axis[2];
		break;
	case POR_Z:
		left = g->axis[0];
		up = g->axis[1];
		break;
	default:
		// the quad's front, which its winding and normal give, faces the
		// view: its first corner lies on the view's right
		left = -g->viewAxis[1];
		up = g->viewAxis[2];
		break;
	}
	kaVec3 normal = left.Cross(up);
	normal.Normalize();

	// corners in the order the model's indexes (0 2 3, 0 3 1) make two triangles of
	static const float corners[4][2] = {{1.0f, 1.0f}, {-1.0f, 1.0f}, {1.0f, -1.0f}, {-1.0f, -1.0f}};
	const unsigned char rgba[4] = {ColorByte(color.x * fade), ColorByte(color.y * fade), ColorByte(color.z * fade),
		ColorByte(color.w * fade)};
	for (int i = 0; i < 4; i++) {
		kaDrawVert &v = verts[i];
		v.xyz = origin + left * (corners[i][0] * width * 0.5f) + up * (corners[i][1] * height * 0.5f);
		v.st.Set(corners[i][0] > 0.0f ? 0.0f : 1.0f, corners[i][1] > 0.0f ? 0.0f : 1.0f);
		v.normal = normal;
		// The texture coordinates run from 0 at the +left, +up corner to 1 at the opposite one, so
		// they grow against both axes and the tangents are negated.
		v.tangents[0] = -left;
		v.tangents[1] = -up;
		for (int c = 0; c < 4; c++) {
			v.color[c] = rgba[c];
		}
	}
	return 4;
}

// Makes a cube that ignores direction: the farthest travel in one life plus the largest quad. For
// size 4 and aspect 1 the extent is 2, padded to 3, while a corner lies about 2.83 out.
void kaParticleStage::CalcBounds() {
	const float reach = offset.Length() + std::max(std::fabs(speed.from), std::fabs(speed.to)) * particleLife +
		0.5f * std::fabs(gravity) * particleLife * particleLife;
	const float extent = 0.5f * std::max(std::fabs(size.from), std::fabs(size.to)) *
		std::max(1.0f, std::max(std::fabs(aspect.from), std::fabs(aspect.to)));
	const float r = reach + extent * 1.5f;  // a quad's corner lies within sqrt(2) of its half size
	bounds[0].Set(-r, -r, -r);
	bounds[1].Set(r, r, r);
}

// ---------------------------------------------------------------- the declaration

kaDeclParticle::~kaDeclParticle() {
	stages.DeleteContents(true);
}

size_t kaDeclParticle::Size() const {
	return sizeof(kaDeclParticle) + size_t(stages.Num()) * sizeof(kaParticleStage);
}

const char *kaDeclParticle::DefaultDefinition() const {
	return "{ { material \"_default\" count 20 time 1 size 4 } }";
}

void kaDeclParticle::FreeData() {
	stages.DeleteContents(true);
	bounds.Zero();
	depthHack = 0.0f;
}

bool kaDeclParticle::ParseStage(kaLexer &src, kaParticleStage &stage) {
	struct floatKeyword_t {
		const char *keyword;
		float kaParticleStage::*field;
	};
	static const floatKeyword_t floats[] = {{"cycles", &kaParticleStage::cycles},
		{"bunching", &kaParticleStage::spawnBunching}, {"time", &kaParticleStage::particleLife},
		{"timeOffset", &kaParticleStage::timeOffset}, {"deadTime", &kaParticleStage::deadTime},
		{"spread", &kaParticleStage::spread}, {"gravity", &kaParticleStage::gravity},
		{"fadeIn", &kaParticleStage::fadeInFraction}, {"fadeOut", &kaParticleStage::fadeOutFraction}};
	static const char *const orientations[] = {"view", "aimed", "x", "y", "z"};

	kaToken token;
	for (;;) {
		if (!src.ReadToken(&token)) {
			src.Warning("missing '}' in a stage");
			return false;
		}
		if (token == "}") {
			break;
		}
		bool ok = true, known = false;
		for (const floatKeyword_t &k : floats) {
			if (!token.Icmp(k.keyword)) {
				ok = Decl_ParseFloats(src, &(stage.*k.field), 1);
				known = true;
			}
		}
		if (known) {
		} else if (!token.Icmp("material")) {
			kaToken name;
			ok = Decl_ReadValue(src, token, name);
			if (ok) {
				stage.material = declManager->FindMaterial(name);
			}
		} else if (!token.Icmp("count")) {
			float count;
			ok = Decl_ParseFloats(src, &count, 1);
			if (ok && (count < 0.0f || count > float(MAX_PARTICLES_PER_STAGE))) {
				src.Warning("a stage has 0 to %d particles, not %g", MAX_PARTICLES_PER_STAGE, count);
				ok = false;
			}
			stage.totalParticles = ok ? int(count) : 0;
		} else if (!token.Icmp("orientation")) {
			kaToken name;
			ok = Decl_ReadValue(src, token, name);
			int i = 0;
			while (ok && i < 5 && name.Icmp(orientations[i])) {
				i++;
			}
			if (ok && i == 5) {
				src.Warning("unknown orientation '%s'", name.c_str());
				ok = false;
			}
			// The index becomes the enum value, so the orientations table must keep the order of
			// prtOrientation_t.
			stage.orientation = prtOrientation_t(ok ? i : 0);
		} else if (!token.Icmp("size")) {
			ok = ParseRange(src, stage.size);
		} else if (!token.Icmp("aspect")) {
			ok = ParseRange(src, stage.aspect);
		} else if (!token.Icmp("speed")) {
			ok = ParseRange(src, stage.speed);
		} else if (!token.Icmp("offset")) {
			ok = Decl_ParseFloats(src, stage.offset.ToFloatPtr(), 3);
		} else if (!token.Icmp("color")) {
			ok = Decl_ParseFloats(src, stage.color.ToFloatPtr(), 4);
		} else if (!token.Icmp("hidden")) {
			stage.hidden = true;
		} else {
			src.Warning("unknown stage keyword '%s'", token.c_str());
			ok = false;
		}
		if (!ok) {
			return false;
		}
	}

	// Checked after the loop because the keywords may come in any order. The limit keeps cycleMsec
	// to 1,000,000,000 at most, which fits a 32-bit int.
	if (stage.particleLife < 0.0f || stage.deadTime < 0.0f ||
		stage.particleLife + stage.deadTime > MAX_CYCLE_SECONDS) {
		src.Warning("a stage's time and deadTime must be 0 to %g seconds", MAX_CYCLE_SECONDS);
		return false;
	}
	stage.spawnBunching = std::min(std::max(stage.spawnBunching, 0.0f), 1.0f);
	stage.cycleMsec = int((stage.particleLife + stage.deadTime) * 1000.0f);
	stage.CalcBounds();
	return true;
}

bool kaDeclParticle::Parse(const char *text, const int textLength) {
	bounds.Clear();
	const bool parsed = Decl_ParseBody(*this, text, textLength, [this](kaLexer &src, const kaToken &token) {
		if (!token.Icmp("depthHack")) {
			return Decl_ParseFloats(src, &depthHack, 1);
		}
		if (token == "{") {
			kaParticleStage *stage = new kaParticleStage;
			// Appended before it is parsed, so the list owns the stage and FreeData or the
			// destructor deletes it even when ParseStage fails.
			stages.Append(stage);
			if (!ParseStage(src, *stage)) {
				return false;
			}
			bounds.AddBounds(stage->bounds);
			return true;
		}
		src.Warning("unknown particle keyword '%s'", token.c_str());
		return false;
	});
	// A body without stages leaves the bounds cleared, so they become zero. After a failure they
	// stay as MakeDefault left them.
	if (parsed && bounds.IsCleared()) {
		bounds.Zero();
	}
	return parsed;
}
