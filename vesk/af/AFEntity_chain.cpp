// Figures built in code with one render model per body, and the chain made
// of such a figure.
#include "vesk/Game_local.h"
#include "vesk/af/AFEntity.h"

#include "framework/ContentsFlags.h"
#include "framework/services/ModelManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/geometry/TraceModel.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

//===============================================================
// kaMultiModelAF
//===============================================================

KA_GAME_CLASS_DEFINE(kaMultiModelAF, kaEntity)
KA_GAME_CLASS_END

kaMultiModelAF::kaMultiModelAF() {
	bodyModels.SetGranularity(16);
	bodyModelDefs.SetGranularity(16);
}

// A handle of -1 marks a body that was never given to the render world. The others are freed here,
// provided the render world still exists.
kaMultiModelAF::~kaMultiModelAF() {
	for (int i = 0; i < bodyModelDefs.Num(); i++) {
		if (bodyModelDefs[i] != -1 && gameRenderWorld) {
			gameRenderWorld->FreeEntityDef(bodyModelDefs[i]);
		}
		bodyModelDefs[i] = -1;
	}
	bodyModels.Clear();
	bodyModelDefs.Clear();
	// the figure goes with the entity's members: the entity must not keep it
	if (GetPhysics() == &figurePhysics) {
		SetPhysics(nullptr);
	}
}

void kaMultiModelAF::Spawn() {
	figurePhysics.SetSelf(this);
}

// Both lists grow together, so a body id indexes either one: setting id 2 on empty lists makes
// three entries, with null models and handles of -1 in the gaps. An empty name leaves the body
// without a model, and Present skips it. The id must not be negative.
void kaMultiModelAF::SetModelForId(int id, const kaStr &modelName) {
	while (bodyModels.Num() <= id) {
		bodyModels.Append(nullptr);
	}
	while (bodyModelDefs.Num() <= id) {
		bodyModelDefs.Append(-1);
	}
	bodyModels[id] = modelName.Length() ? renderModelManager->FindModel(modelName.c_str()) : nullptr;
}

void kaMultiModelAF::Think() {
	// The bodies move first, so Present draws them where this step has left them.
	RunPhysics();
	Present();
}

void kaMultiModelAF::Present() {
	if (!(thinkFlags & TH_UPDATEVISUALS)) {
		return;
	}
	BecomeInactive(TH_UPDATEVISUALS);
	for (int i = 0; i < bodyModels.Num(); i++) {
		if (!bodyModels[i]) {
			continue;
		}
		// One renderEntity serves all the bodies and is refilled for each, so afterwards it holds
		// the pose of the last body drawn, not that of the whole figure.
		renderEntity.origin = figurePhysics.GetOrigin(i);
		renderEntity.axis = figurePhysics.GetAxis(i);
		renderEntity.hModel = bodyModels[i];
		renderEntity.bodyNum = i;
		if (bodyModelDefs[i] == -1) {
			bodyModelDefs[i] = gameRenderWorld->AddEntityDef(&renderEntity);
		} else {
			gameRenderWorld->UpdateEntityDef(bodyModelDefs[i], &renderEntity);
		}
	}
}

//===============================================================
// kaChain
//===============================================================

KA_GAME_CLASS_DEFINE(kaChain, kaMultiModelAF)
KA_GAME_CLASS_END

void kaChain::Spawn() {
	// The origin comes from the physics the entity has before Build puts figurePhysics in its
	// place.
	Build(GetPhysics()->GetOrigin(0));
	// woken from rest, as a map's ragdoll is, so that the first step already
	// feels gravity: a figure that starts still would rest at once
	figurePhysics.PutToRest();
	figurePhysics.Activate();
}

// Makes the whole figure from the spawn keys. Spawn and Restore both come through here, so a
// restored chain gets the same bodies and joints before its saved motion is read.
void kaChain::Build(const kaVec3 &origin) {
	const bool drop = spawnArgs.GetBool("drop", "0");
	const int numLinks = spawnArgs.GetInt("links", "3");
	// Without a "length" key each link is 32 units long, so three links make 96.
	const float length = spawnArgs.GetFloat("length", kaStr(float(numLinks) * 32.0f).c_str());
	const float width = spawnArgs.GetFloat("width", "8");
	const float density = spawnArgs.GetFloat("density", "0.2");
	chainOrigin = origin;

	figurePhysics.SetSelf(this);
	figurePhysics.SetGravity(gameLocal.GetGravity());
	figurePhysics.SetClipMask(CONTENTS_SOLID | CONTENTS_BODY);
	SetPhysics(&figurePhysics);

	// the length of a chain without links is never used
	BuildChain("link", origin, numLinks > 0 ? length / float(numLinks) : 0.0f, width, density, numLinks, !drop);
}

void kaChain::Save(kaSaveGame *savefile) const {
	savefile->WriteVec3(chainOrigin);
	figurePhysics.Save(savefile);
}

void kaChain::Restore(kaRestoreGame *savefile) {
	kaVec3 origin;
	savefile->ReadVec3(origin);
	// The bodies must exist before figurePhysics reads their state, and they are built around the
	// saved origin rather than the entity's present one.
	Build(origin);
	figurePhysics.Restore(savefile);
	// Makes the next Present hand the restored poses to the render world.
	BecomeActive(TH_UPDATEVISUALS);
}

void kaChain::BuildChain(const kaStr &name, const kaVec3 &origin, float linkLength, float linkWidth, float density,
	int numLinks, bool bindToWorld) {
	kaTraceModel trm;
	trm.InitBone();
	trm.SetupBone(linkLength, linkWidth);
	// Takes the bone's own offset out, so that placing a link at center puts its middle there.
	trm.Translate(-trm.offset);

	const kaVec3 halfLink(0.0f, 0.0f, linkLength * 0.5f);
	// The links hang straight down from the origin. With the origin at height 100 and links of 32,
	// the centers are at 84, 52 and 20, and the tops, where the joints sit, at 100, 68 and 36.
	kaVec3 center = origin - halfLink;
	kaAFBody *lastBody = nullptr;
	for (int i = 0; i < numLinks; i++) {
		kaClipModel *clip = new kaClipModel(trm);
		clip->SetContents(CONTENTS_SOLID);
		clip->Link(gameLocal.clip, this, 0, center, mat3_identity);
		kaAFBody *body = new kaAFBody(name + kaStr(i), clip, density);
		figurePhysics.AddBody(body);
		// The id is asked for only after AddBody; it ties the body to its entry in the model
		// lists.
		const int bodyId = figurePhysics.GetBodyId(body);
		SetModelForId(bodyId, spawnArgs.GetString("model", ""));

		// A bound chain of three links gets three universal joints, the first holding it to the
		// world. A dropped one gets two ball joints, since its top link hangs on nothing.
		if (bindToWorld) {
			kaAFConstraint_UniversalJoint *joint = lastBody
				? new kaAFConstraint_UniversalJoint(name + kaStr(i), lastBody, body)
				: new kaAFConstraint_UniversalJoint(name + kaStr(i), body, nullptr);
			// The new link takes the downward shaft in both cases. It is the second body when it
			// hangs on another link but the first when it hangs on the world, so the two shafts
			// change places.
			if (lastBody) {
				joint->SetShafts(kaVec3(0, 0, 1), kaVec3(0, 0, -1));
			} else {
				joint->SetShafts(kaVec3(0, 0, -1), kaVec3(0, 0, 1));
			}
			joint->SetAnchor(center + halfLink);
			joint->SetFriction(0.9f);
			figurePhysics.AddConstraint(joint);
		} else if (lastBody) {
			kaAFConstraint_BallAndSocketJoint *joint =
				new kaAFConstraint_BallAndSocketJoint(kaStr("joint") + kaStr(i), lastBody, body);
			joint->SetAnchor(center + halfLink);
			joint->SetConeLimit(kaVec3(0, 0, 1), 60.0f, kaVec3(0, 0, 1));
			figurePhysics.AddConstraint(joint);
		}
		center -= kaVec3(0.0f, 0.0f, linkLength);
		lastBody = body;
	}
}
