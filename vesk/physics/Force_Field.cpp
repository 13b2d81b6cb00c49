// The force field.
#include "vesk/physics/Force_Field.h"

#include "kalib/math/Math.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"
#include "vesk/physics/Physics.h"

namespace {

const int MAX_FIELD_CLIP_MODELS = 4096;

// Whether the physics is of the class named, or derives from it.
bool IsOfClass(const kaPhysics *physics, const char *className) {
	// A name with no registered class gives false, so the filter that asked for it lets nothing
	// through.
	const kaTypeInfo *type = kaClass::GetClass(className);
	return type && physics->IsType(*type);
}

}  // namespace

// Acts on the bodies that touch a volume, the clip model, which must be set before Evaluate.
// Uniform, Explosion and Implosion each choose the field's type and strength, the last call
// winning. Evaluate gathers clip models by bounding box, filters them by physics class and exact
// contact, then applies a force, a velocity or an impulse to each one left.
KA_GAME_CLASS_DEFINE(kaForce_Field, kaForce)
KA_GAME_CLASS_END

kaForce_Field::kaForce_Field()
	: applyType(FIELD_APPLY_FORCE),
	  playerOnly(false),
	  monsterOnly(false),
	  type(FIELD_UNIFORM),
	  magnitude(0.0f),
	  dir(0.0f, 0.0f, 1.0f),
	  randomTorque(0.0f),
	  clipModel(nullptr) {}

kaForce_Field::~kaForce_Field() {
	delete clipModel;
}

// Restore reads the same fields in the same order, so a change here needs the same change there.
void kaForce_Field::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(type);
	savefile->WriteInt(applyType);
	savefile->WriteFloat(magnitude);
	savefile->WriteVec3(dir);
	savefile->WriteFloat(randomTorque);
	savefile->WriteBool(playerOnly);
	savefile->WriteBool(monsterOnly);
	savefile->WriteClipModel(clipModel);
}

void kaForce_Field::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(type);
	savefile->ReadInt(applyType);
	savefile->ReadFloat(magnitude);
	savefile->ReadVec3(dir);
	savefile->ReadFloat(randomTorque);
	savefile->ReadBool(playerOnly);
	savefile->ReadBool(monsterOnly);
	savefile->ReadClipModel(clipModel);
}

// The field owns its clip model and deletes it when replaced or destroyed. Setting the current
// model again must not delete it, hence the comparison.
void kaForce_Field::SetClipModel(kaClipModel *newClipModel) {
	if (clipModel && clipModel != newClipModel) {
		delete clipModel;
	}
	clipModel = newClipModel;
}

// Splits the vector into a unit direction and a length: (0, 0, 200) becomes dir (0, 0, 1) and
// magnitude 200.
void kaForce_Field::Uniform(const kaVec3 &force) {
	dir = force;
	magnitude = dir.Normalize();
	type = FIELD_UNIFORM;
}

void kaForce_Field::Explosion(float force) {
	magnitude = force;
	type = FIELD_EXPLOSION;
}

void kaForce_Field::Implosion(float force) {
	magnitude = force;
	type = FIELD_IMPLOSION;
}

void kaForce_Field::RandomTorque(float amount) {
	randomTorque = amount;
}

void kaForce_Field::Evaluate(int) {
	assert( clipModel );
	kaClip &clip = gameCore->GetClip();
	kaBounds bounds;
	// A rotated volume is widened to an axis-aligned world box for the first, coarse search.
	// Models that touch only the box are dropped by the contents test below.
	bounds.FromTransformedBounds(clipModel->GetBounds(), clipModel->GetOrigin(), clipModel->GetAxis());
	kaClipModel *clipModelList[MAX_FIELD_CLIP_MODELS];
	const int numClipModels = clip.ClipModelsTouchingBounds(bounds, -1, clipModelList, MAX_FIELD_CLIP_MODELS);
	kaVec3 torque = vec3_origin;
	kaEntity *world = gameCore->GetEntity(ENTITYNUM_WORLD);

	for (int i = 0; i < numClipModels; i++) {
		kaClipModel *cm = clipModelList[i];
		kaEntity *ent = cm->GetEntity();
		if (!cm->IsTraceModel() || !ent) {
			continue;
		}
		kaPhysics *physics = gameCore->GetPhysics(ent);
		if (!physics) {
			continue;
		}
		// When both flags are set, playerOnly wins and monsterOnly is not looked at.
		if (playerOnly) {
			if (!IsOfClass(physics, "kaPhysics_Player")) {
				continue;
			}
		} else if (monsterOnly && !IsOfClass(physics, "kaPhysics_Monster")) {
			continue;
		}
		if (!clip.ContentsModel(cm->GetOrigin(), cm, cm->GetAxis(), -1, clipModel->Handle(), clipModel->GetOrigin(),
				clipModel->GetAxis())) {
			continue;
		}

		kaVec3 force;
		switch (type) {
			case FIELD_UNIFORM:
				force = dir;
				break;
			case FIELD_EXPLOSION:
				// Normalized, so the distance from the centre does not weaken the push: an offset
				// of (3, 4, 0) becomes (0.6, 0.8, 0).
				force = cm->GetOrigin() - clipModel->GetOrigin();
				force.Normalize();
				break;
			case FIELD_IMPLOSION:
				force = clipModel->GetOrigin() - cm->GetOrigin();
				force.Normalize();
				break;
			default:
				gameCore->Error("kaForce_Field: invalid type");
		}

		if (randomTorque != 0.0f) {
			kaRandom &random = gameCore->GetRandom();
			torque.x = random.CRandomFloat();
			torque.y = random.CRandomFloat();
			torque.z = random.CRandomFloat();
			// Three zero components give no direction, so the z axis stands in.
			if (torque.Normalize() == 0.0f) {
				torque.Set(0.0f, 0.0f, 1.0f);
			}
		}

		switch (applyType) {
			case FIELD_APPLY_FORCE:
				if (randomTorque != 0.0f) {
					// Moving the point of application sideways makes the push turn the body too.
					// With dir (0, 0, 1), torque (1, 0, 0) and randomTorque 8, the offset is (0,
					// -8, 0).
					gameCore->AddForce(ent, world, cm->GetId(), cm->GetOrigin() + randomTorque * torque.Cross(dir),
						dir * magnitude);
				} else {
					gameCore->AddForce(ent, world, cm->GetId(), cm->GetOrigin(), force * magnitude);
				}
				break;
			case FIELD_APPLY_VELOCITY:
				// Replaces the body's linear velocity, so repeated evaluations hold the speed
				// instead of building it up.
				physics->SetLinearVelocity(force * magnitude, cm->GetId());
				if (randomTorque != 0.0f) {
					// Averages the current spin with the random one: (0, 0, 4) and (0, 0, 2) give
					// (0, 0, 3).
					physics->SetAngularVelocity(
						0.5f * (physics->GetAngularVelocity(cm->GetId()) + torque * randomTorque), cm->GetId());
				}
				break;
			case FIELD_APPLY_IMPULSE:
				if (randomTorque != 0.0f) {
					gameCore->ApplyImpulse(ent, world, cm->GetId(),
						cm->GetOrigin() + randomTorque * torque.Cross(dir), dir * magnitude);
				} else {
					gameCore->ApplyImpulse(ent, world, cm->GetId(), cm->GetOrigin(), force * magnitude);
				}
				break;
			default:
				gameCore->Error("kaForce_Field: invalid apply type");
		}
	}
}
