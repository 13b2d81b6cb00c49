// Breakable glass: cutting into shards, neighbours, breaking, decals,
// drawing and the network events.
#include "vesk/world/BrittleFracture.h"
#include "vesk/net/EventQueue.h"
#include "vesk/Game_local.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/ModelManager.h"
#include "kalib/BitMsg.h"
#include "kalib/geometry/TraceModel.h"
#include "renderer/frontend/TriSurf.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "vesk/gamesys/ThinkFlags.h"
#include "vesk/entities/Fx.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

namespace {

const char *const SNAPSHOT_MODEL = "_BrittleFracture_Snapshot_";
const char *const SCRATCH_MATERIAL = "textures/smf/window_scratch";
const int SND_CHANNEL_ANY = 0;
// Hit by traces against render models and by touch tests, not solid.
const int BROKEN_CONTENTS = CONTENTS_RENDERMODEL | CONTENTS_TRIGGER;
const float SPLIT_EPSILON = 0.1f;
const float NEIGHBOUR_EPSILON = 0.1f;
const float CLIP_SHRINK = 0.25f;
// A dropped shard stays opaque this long, then fades out and goes.
const int SHARD_ALIVE_TIME = 5000;
const int SHARD_FADE_START = 2000;
// Events older than this replay the glass's state without sound.
const int SHATTER_REPLAY_AGE = 5000;

// The limits come before the value; swapped arguments would still compile.
float Clamp(float lo, float hi, float value) { return std::min(hi, std::max(lo, value)); }

// The vector scaled to unit length, and its length; a zero vector stays zero.
kaVec3 Unit(const kaVec3 &v, float *length = nullptr) {
	const float len = v.Length();
	if (length) {
		*length = len;
	}
	return len > 0.0f ? v / len : kaVec3(0.0f, 0.0f, 0.0f);
}

// Two unit vectors across the normal: a = (-n.y, n.x, 0) normalised (the x
// axis for a normal along z) and the one the caller makes with it.
kaVec3 AcrossNormal(const kaVec3 &n) {
	// For n = (1, 0, 0) the result is (0, 1, 0). A normal along z has no part in x and y, which
	// would make the division below one by zero, hence the fixed axis.
	const float len = sqrtf(n.x * n.x + n.y * n.y);
	if (len == 0.0f) {
		return kaVec3(1.0f, 0.0f, 0.0f);
	}
	return kaVec3(-n.y / len, n.x / len, 0.0f);
}

}  // namespace

// Cuts a glass model into shards at spawn and lets them fall away in pieces. Spawn turns the
// model's first surface into windings, cuts them down and finds which shards touch. Damage that
// kills the glass just opens it up through Break; a touch or a push then calls Shatter, which
// drops the shards near the point and those left without a hold on the border. Think moves and
// removes dropped shards, and Present marks the mesh for the render callback. One rule runs
// through it: a shard's index in shardList is also its clip model's id.
KA_GAME_CLASS_DEFINE(kaBrittleFracture, kaEntity)
	KA_GAME_EVENT(EV_Activate, kaBrittleFracture::Event_Activate)
	KA_GAME_EVENT(EV_Touch, kaBrittleFracture::Event_Touch)
KA_GAME_CLASS_END

shard_s::shard_s() {
	decalWindings.SetGranularity(16);
	edgeShared.SetGranularity(16);
	adjacent.SetGranularity(16);
}

// The clip model is not deleted here: a fixed shard's belongs to the static physics, and a dropped
// one's went to its rigid body.
shard_s::~shard_s() {
	decalWindings.DeleteContents(true);
}

kaBrittleFracture::kaBrittleFracture() {
	shardList.SetGranularity(16);
	// Cleared bounds make the first Think work them out even if nothing has moved.
	shardBounds.Clear();
	fl.networkSync = true;
}

kaBrittleFracture::~kaBrittleFracture() {
	FreeShards();
	// the static physics deletes the fixed shards' clip models itself; the
	// render world lets go of the model before it is freed
	FreeModelDef();
	if (renderEntity.hModel && renderModelManager) {
		renderModelManager->FreeModel(renderEntity.hModel);
		renderEntity.hModel = nullptr;
	}
}

void kaBrittleFracture::FreeShards() {
	for (int i = 0; i < shardList.Num(); i++) {
		delete shardList[i];
	}
	shardList.Clear();
}

// ---------------------------------------------------------------- spawn

void kaBrittleFracture::Spawn() {
	health = spawnArgs.GetInt("health", "40");
	fl.takedamage = true;
	decalMaterial = declManager->FindMaterial(spawnArgs.GetString("mtr_decal"));
	decalSize = spawnArgs.GetFloat("decalSize", "40");
	// The lower limit of 100 keeps a tiny spawn value from cutting the glass into a flood of
	// shards.
	maxShardArea = Clamp(100.0f, 10000.0f, spawnArgs.GetFloat("maxShardArea", "200"));
	maxShatterRadius = spawnArgs.GetFloat("maxShatterRadius", "40");
	minShatterRadius = spawnArgs.GetFloat("minShatterRadius", "10");
	linearVelocityScale = spawnArgs.GetFloat("linearVelocityScale", "0.1");
	angularVelocityScale = spawnArgs.GetFloat("angularVelocityScale", "40");
	fxName = spawnArgs.GetString("fx");
	shardMass = Clamp(0.001f, 1000.0f, spawnArgs.GetFloat("shardMass", "20"));
	density = Clamp(0.001f, 1000.0f, spawnArgs.GetFloat("density", "0.1"));
	friction = Clamp(0.0f, 1.0f, spawnArgs.GetFloat("friction", "0.4"));
	bouncyness = Clamp(0.0f, 1.0f, spawnArgs.GetFloat("bouncyness", "0.01"));
	fractureDisabled = spawnArgs.GetBool("disableFracture", "0");
	spawnArgs.Set("bleed", "1");

	const kaRenderModel *model = renderEntity.hModel;
	scratchSurface = false;
	for (int i = 0; model && i < model->NumSurfaces(); i++) {
		const kaMaterial *m = model->Surface(i)->material;
		if (m && kaStr::Icmp(m->GetName(), SCRATCH_MATERIAL) == 0) {
			scratchSurface = true;
		}
	}
	// Order matters: CreateFractures needs the placed model, FindNeighbours needs the finished
	// shards, and InitSnapshotModel then replaces the model pointer.
	CreateFractures(model);
	FindNeighbours();
	InitSnapshotModel();
}

// Puts an empty model in place of the placed one; ModelCallback leads to the code that fills it
// with the shards' triangles. Restore calls this too, as the mesh can be rebuilt from the shards.
void kaBrittleFracture::InitSnapshotModel() {
	renderEntity.hModel = renderModelManager->AllocModel();
	if (renderEntity.hModel) {
		renderEntity.hModel->InitEmpty(SNAPSHOT_MODEL);
	}
	renderEntity.callback = kaBrittleFracture::ModelCallback;
	renderEntity.noShadow = true;
	renderEntity.noSelfShadow = true;
	renderEntity.noDynamicInteractions = false;
}

float kaBrittleFracture::NextAngle() {
	// a scratched window is cut the same way every time
	const float r = scratchSurface ? 0.5f : gameLocal.random.RandomFloat();
	return kaMath::TWO_PI * r;
}

// Cuts just the first surface. An empty model leaves the entity with its former physics and no
// shards.
void kaBrittleFracture::CreateFractures(const kaRenderModel *model) {
	if (!model || model->NumSurfaces() < 1) {
		return;
	}
	staticPhysics.SetSelf(this);
	staticPhysics.SetOrigin(GetPhysics()->GetOrigin());
	staticPhysics.SetAxis(GetPhysics()->GetAxis());

	const modelSurface_t *surf = model->Surface(0);
	glassMaterial = surf->material;
	const srfTriangles_s *tri = surf->geometry;
	auto point = [tri](int index) {
		const kaDrawVert &v = tri->verts[tri->indexes[index]];
		// The texture coordinates travel with the points, so a split can interpolate them and the
		// glass texture stays in place over the cuts.
		return kaVec5(v.xyz, v.st);
	};
	if (tri && scratchSurface) {
		if (tri->numVerts >= 4) {
			kaFixedWinding w;
			for (int v : {0, 1, 3, 2}) {
				w.AddPoint(kaVec5(tri->verts[v].xyz, tri->verts[v].st));
			}
			Fracture_r(w);
		}
	} else if (tri) {
		for (int i = 0; i + 2 < tri->numIndexes; i += 3) {
			kaFixedWinding w;
			w.AddPoint(point(i + 2));
			w.AddPoint(point(i + 1));
			w.AddPoint(point(i));
			Fracture_r(w);
		}
	}
	staticPhysics.SetContents(glassMaterial ? glassMaterial->contentsFlags : 0);
	SetPhysics(&staticPhysics);
}

// Halves the winding until its area is below maxShardArea: the back piece goes to a recursive
// call, the front stays in w for the next round. With cuts along its sides and the default 200, a
// 40 by 10 piece has area 400, gives two 20 by 10 pieces and, as 200 still reaches the limit, ends
// as four of 10 by 10.
void kaBrittleFracture::Fracture_r(kaFixedWinding &w) {
	kaVec3 centre = w.GetCenter();
	kaPlane plane;
	w.GetPlane(plane);
	float area = w.GetArea();
	// past the shard limit a piece stays as it is
	while (area >= maxShardArea && shardList.Num() < MAX_SHARDS) {
		const float angle = NextAngle();
		const kaVec3 &n = plane.Normal();
		const kaVec3 a = AcrossNormal(n);
		const kaVec3 b = n.Cross(a);
		const float c = cosf(angle), s = sinf(angle);
		kaVec3 cut[2] = {c * a + s * b, -s * a + c * b};
		// Measures how far the piece reaches from its centre in both directions; taking the longer
		// as the plane's normal keeps the shards from becoming long strips.
		float extent[2];
		for (int k = 0; k < 2; k++) {
			extent[k] = -kaMath::INFINITY;
			for (int i = 0; i < w.GetNumPoints(); i++) {
				const float d = cut[k] * (w[i].ToVec3() - centre);
				if (d > extent[k]) {
					extent[k] = d;
				}
			}
		}
		// across the longer extent
		const kaVec3 &normal = extent[1] > extent[0] ? cut[1] : cut[0];
		kaPlane splitPlane;
		splitPlane.SetNormal(normal);
		splitPlane.FitThroughPoint(centre);
		kaFixedWinding back;
		// A plane that does not cross the piece leaves nothing to halve; going on could repeat the
		// loop with the same winding.
		if (w.Split(&back, splitPlane, SPLIT_EPSILON) != SIDE_CROSS) {
			break;
		}
		Fracture_r(back);
		centre = w.GetCenter();
		w.GetPlane(plane);
		area = w.GetArea();
	}
	CreateShard(w, centre);
}

// The points are made relative to the centre, and the clip model is placed at that centre in the
// world, so a shard turns about its own middle once it falls.
void kaBrittleFracture::CreateShard(kaFixedWinding &w, const kaVec3 &centre) {
	for (int i = 0; i < w.GetNumPoints(); i++) {
		w[i].x -= centre.x;
		w[i].y -= centre.y;
		w[i].z -= centre.z;
	}
	w.RemoveEqualPoints(SPLIT_EPSILON);
	if (w.GetNumPoints() < 3) {
		// a sliver without an area: nothing to draw or to hit
		return;
	}
	kaTraceModel trm;
	trm.SetupPolygon(w);
	// The clip polygon is a little smaller than the drawn outline, which leaves a gap between
	// neighbouring clip models.
	trm.Shrink(CLIP_SHRINK);
	kaClipModel *clip = new kaClipModel(trm);
	// The next list index becomes the id, so AddShard has to append before another id is taken.
	// Slivers return above without using one up.
	const int id = shardList.Num();
	staticPhysics.SetClipModel(clip, 1.0f, id);
	staticPhysics.SetOrigin(GetPhysics()->GetOrigin() + centre * GetPhysics()->GetAxis(), id);
	staticPhysics.SetAxis(GetPhysics()->GetAxis(), id);
	AddShard(clip, w);
}

void kaBrittleFracture::AddShard(kaClipModel *clip, const kaFixedWinding &w) {
	shard_s *shard = new shard_s;
	shard->shardClip = clip;
	shard->outline = w;
	// One flag per edge; flag j stands for the edge from point j to the point after it.
	shard->edgeShared.AssureSize(w.GetNumPoints(), false);
	shardList.Append(shard);
}

// Keeps list index, static slot and clip id in step: with shard 3 of 6 gone, the former 4 and 5
// become 3 and 4. Neighbour lists are not touched, so the shard must have been dropped first,
// which clears them.
void kaBrittleFracture::RemoveShard(int index) {
	delete shardList[index];
	shardList.RemoveIndex(index);
	staticPhysics.RemoveIndex(index);
	for (int i = index; i < shardList.Num(); i++) {
		shardList[i]->shardClip->SetId(i);
	}
}

// Links shards that share part of an edge, in both directions, and marks the edges used. An edge
// without a partner puts its shard on the border, which later counts as being held.
void kaBrittleFracture::FindNeighbours() {
	// shards whose outlines lie apart share no edge: their bounds rule
	// most pairs out before the edges are compared
	std::vector<kaBounds> outlineBounds(size_t(shardList.Num()));
	for (int i = 0; i < shardList.Num(); i++) {
		const shard_s *shard = shardList[i];
		kaBounds &b = outlineBounds[size_t(i)];
		b.Clear();
		for (int j = 0; j < shard->outline.GetNumPoints(); j++) {
			b.AddPoint(shard->shardClip->GetOrigin() + shard->outline[j].ToVec3() * shard->shardClip->GetAxis());
		}
		// Without the margin, outlines that meet within the tolerance could be ruled out.
		b.ExpandSelf(NEIGHBOUR_EPSILON);
	}
	for (int i = 0; i < shardList.Num(); i++) {
		shard_s *shard1 = shardList[i];
		const kaFixedWinding &w1 = shard1->outline;
		const kaVec3 &origin1 = shard1->shardClip->GetOrigin();
		const kaMat3 &axis1 = shard1->shardClip->GetAxis();
		for (int j = 0; j < w1.GetNumPoints(); j++) {
			const kaVec3 p1 = origin1 + w1[j].ToVec3() * axis1;
			const kaVec3 p2 = origin1 + w1[(j + 1) % w1.GetNumPoints()].ToVec3() * axis1;
			kaVec3 dir = p2 - p1;
			dir.Normalize();
			const kaMat3 axis = dir.ToMat3();
			const float start = p1 * dir, end = p2 * dir;
			const float side1 = p1 * axis[1], side2 = p1 * axis[2];
			auto onEdge = [&](const kaVec3 &p) {
				return fabsf(p * axis[1] - side1) <= NEIGHBOUR_EPSILON &&
					   fabsf(p * axis[2] - side2) <= NEIGHBOUR_EPSILON;
			};
			for (int k = 0; k < shardList.Num(); k++) {
				shard_s *shard2 = shardList[k];
				if (k == i || !outlineBounds[size_t(i)].IntersectsBounds(outlineBounds[size_t(k)]) ||
					shard1->adjacent.FindIndex(shard2) != -1) {
					continue;
				}
				const kaFixedWinding &w2 = shard2->outline;
				const kaVec3 &origin2 = shard2->shardClip->GetOrigin();
				const kaMat3 &axis2 = shard2->shardClip->GetAxis();
				// Neighbours wind the same way round, so a shared edge runs against this one, and
				// q1 to q2 is expected to point from end to start. With this edge from 0 to 10,
				// one from 14 to 4 overlaps it and one from 20 to 12 does not.
				for (int l = w2.GetNumPoints() - 1; l >= 0; l--) {
					const kaVec3 q1 = origin2 + w2[(l + w2.GetNumPoints() - 1) % w2.GetNumPoints()].ToVec3() * axis2;
					const kaVec3 q2 = origin2 + w2[l].ToVec3() * axis2;
					if (q1 * dir - start > NEIGHBOUR_EPSILON && end - q2 * dir > NEIGHBOUR_EPSILON && onEdge(q1) &&
						onEdge(q2)) {
						shard1->adjacent.Append(shard2);
						shard2->adjacent.Append(shard1);
						shard1->edgeShared[j] = true;
						shard2->edgeShared[(l + w2.GetNumPoints() - 1) % w2.GetNumPoints()] = true;
						break;
					}
				}
			}
		}
		shard1->onBorder = false;
		for (int j = 0; j < shard1->edgeShared.Num(); j++) {
			if (!shard1->edgeShared[j]) {
				shard1->onBorder = true;
				break;
			}
		}
	}
}

// ---------------------------------------------------------------- save game

void kaBrittleFracture::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(health);
	const uint16_t flags = fl.ToBits();
	savefile->Write(&flags, sizeof(flags));
	savefile->WriteMaterial(glassMaterial);
	savefile->WriteMaterial(decalMaterial);
	for (float f : {decalSize, maxShardArea, maxShatterRadius, minShatterRadius, linearVelocityScale,
			 angularVelocityScale, shardMass, density, friction, bouncyness}) {
		savefile->WriteFloat(f);
	}
	savefile->WriteString(fxName);
	savefile->WriteBounds(shardBounds);
	savefile->WriteBool(fractureDisabled);
	savefile->WriteInt(lastModelUpdate);
	savefile->WriteBool(modelChanged);
	savefile->WriteStaticObject(staticPhysics);
	savefile->WriteInt(shardList.Num());
	for (int i = 0; i < shardList.Num(); i++) {
		const shard_s *shard = shardList[i];
		savefile->WriteWinding(shard->outline);
		savefile->WriteInt(shard->decalWindings.Num());
		for (int j = 0; j < shard->decalWindings.Num(); j++) {
			savefile->WriteWinding(*shard->decalWindings[j]);
		}
		savefile->WriteInt(shard->adjacent.Num());
		for (int j = 0; j < shard->adjacent.Num(); j++) {
			// Pointers would not survive a load, so neighbours are stored as list indexes.
			savefile->WriteInt(shardList.FindIndex(shard->adjacent[j]));
		}
		savefile->WriteInt(shard->edgeShared.Num());
		for (int j = 0; j < shard->edgeShared.Num(); j++) {
			savefile->WriteBool(shard->edgeShared[j]);
		}
		savefile->WriteInt(shard->dropTime);
		savefile->WriteInt(shard->islandNumber);
		savefile->WriteBool(shard->onBorder);
		savefile->WriteStaticObject(shard->rigidPhysics);
	}
	savefile->WriteBool(scratchSurface);
}

void kaBrittleFracture::Restore(kaRestoreGame *savefile) {
	InitSnapshotModel();
	savefile->ReadInt(health);
	uint16_t flags = 0;
	savefile->Read(&flags, sizeof(flags));
	fl.FromBits(flags);
	savefile->ReadMaterial(glassMaterial);
	savefile->ReadMaterial(decalMaterial);
	for (float *f : {&decalSize, &maxShardArea, &maxShatterRadius, &minShatterRadius, &linearVelocityScale,
			 &angularVelocityScale, &shardMass, &density, &friction, &bouncyness}) {
		savefile->ReadFloat(*f);
	}
	savefile->ReadString(fxName);
	savefile->ReadBounds(shardBounds);
	savefile->ReadBool(fractureDisabled);
	savefile->ReadInt(lastModelUpdate);
	savefile->ReadBool(modelChanged);
	// Has to be read before the shards: the fixed ones take their clip models from it by index.
	savefile->ReadStaticObject(staticPhysics);
	RestorePhysics(&staticPhysics);

	int num = 0;
	savefile->ReadInt(num);
	if (num < 0 || num > MAX_SHARDS) {
		savefile->Error("kaBrittleFracture '%s': %d shards", name.c_str(), num);
	}
	FreeShards();
	// The empty shards exist before the first is read, since a neighbour index may point to a
	// later shard.
	for (int i = 0; i < num; i++) {
		shardList.Append(new shard_s);
	}
	auto readCount = [&](int limit) {
		int n = 0;
		savefile->ReadInt(n);
		if (n < 0 || n > limit) {
			savefile->Error("kaBrittleFracture '%s': a count of %d", name.c_str(), n);
		}
		return n;
	};
	for (int i = 0; i < num; i++) {
		shard_s *shard = shardList[i];
		savefile->ReadWinding(shard->outline);
		const int decals = readCount(1 << 20);
		for (int j = 0; j < decals; j++) {
			kaFixedWinding *w = new kaFixedWinding;
			shard->decalWindings.Append(w);
			savefile->ReadWinding(*w);
		}
		const int neighbours = readCount(num);
		for (int j = 0; j < neighbours; j++) {
			int index = -1;
			savefile->ReadInt(index);
			if (index >= 0 && index < num && index != i) {
				shard->adjacent.Append(shardList[index]);
			}
		}
		const int edges = readCount(MAX_POINTS_ON_WINDING);
		shard->edgeShared.SetNum(edges);
		for (int j = 0; j < edges; j++) {
			savefile->ReadBool(shard->edgeShared[j]);
		}
		savefile->ReadInt(shard->dropTime);
		savefile->ReadInt(shard->islandNumber);
		savefile->ReadBool(shard->onBorder);
		savefile->ReadStaticObject(shard->rigidPhysics);
		const bool dropped = shard->dropTime >= 0;
		// A dropped shard holds its clip model through its rigid body, a fixed one through the
		// static physics; dropTime tells which to ask.
		if (dropped ? !shard->rigidPhysics.GetClipModel() : i >= staticPhysics.GetNumClipModels()) {
			savefile->Error("kaBrittleFracture '%s': shard %d has no clip model", name.c_str(), i);
		}
		shard->shardClip = dropped ? shard->rigidPhysics.GetClipModel() : staticPhysics.GetClipModel(i);
	}
	savefile->ReadBool(scratchSurface);
}

// ---------------------------------------------------------------- events

void kaBrittleFracture::Break() {
	fl.takedamage = false;
	staticPhysics.SetContents(BROKEN_CONTENTS);
}

void kaBrittleFracture::Event_Activate(kaEntity *) {
	// Glass spawned with disableFracture may have lost its health without breaking, as Killed does
	// nothing then; activation makes up for that.
	fractureDisabled = false;
	if (health <= 0) {
		Break();
	}
}

void kaBrittleFracture::Event_Touch(kaEntity *other, trace_t *trace) {
	if (!IsBroken() || !other || !trace) {
		return;
	}
	const int id = trace->contact.id;
	if (id < 0 || id >= shardList.Num()) {
		return;
	}
	// The touch is taken at the shard's own centre, with velocity times mass as the impulse: mass
	// 80 at speed 100 gives 8000.
	const kaVec3 point = shardList[id]->shardClip->GetOrigin();
	const kaVec3 impulse = other->GetPhysics()->GetLinearVelocity() * other->GetPhysics()->GetMass();
	Shatter(point, impulse, gameLocal.time);
}

void kaBrittleFracture::ApplyImpulse(kaEntity *, int id, const kaVec3 &point, const kaVec3 &impulse) {
	PushShard(id, point, impulse, false);
}

void kaBrittleFracture::AddForce(kaEntity *, int id, const kaVec3 &point, const kaVec3 &force) {
	PushShard(id, point, force, true);
}

// Shared by ApplyImpulse and AddForce; the id is the shard's index. A fixed shard ignores the push
// while the glass has health or its fracture is disabled; a dropped one passes it to its body,
// where its clip model has id 0.
void kaBrittleFracture::PushShard(int id, const kaVec3 &point, const kaVec3 &push, bool isForce) {
	if (id < 0 || id >= shardList.Num()) {
		return;
	}
	shard_s *shard = shardList[id];
	if (shard->dropTime == -1) {
		// a fixed shard of broken glass shatters it
		if (health <= 0 && !fractureDisabled) {
			Shatter(point, push, gameLocal.time);
		}
	} else if (isForce) {
		shard->rigidPhysics.AddForce(0, point, push);
	} else {
		shard->rigidPhysics.ApplyImpulse(0, point, push);
	}
}

void kaBrittleFracture::AddDamageEffect(const trace_t &collision, const kaVec3 &, const char *damageDefName) {
	if (!fractureDisabled) {
		ProjectDecal(collision.contact.point, collision.contact.normal, gameLocal.time, damageDefName);
	}
}

// Breaks the glass without dropping a shard: the pieces come down with a later push or touch.
void kaBrittleFracture::Killed(kaEntity *, kaEntity *, int, const kaVec3 &, int) {
	if (!fractureDisabled) {
		ActivateTargets(this);
		Break();
	}
}

void kaBrittleFracture::ClientPredictionThink() {
	// Prediction may run a frame again, and the shards must not be stepped twice for the same
	// frame.
	if (gameLocal.isNewFrame) {
		Think();
	}
}

bool kaBrittleFracture::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	if (event != EVENT_PROJECT_DECAL && event != EVENT_SHATTER) {
		return kaEntity::ClientReceiveEvent(event, time, msg);
	}
	kaVec3 point, vec;
	for (int i = 0; i < 3; i++) {
		point[i] = msg.ReadFloat();
	}
	for (int i = 0; i < 3; i++) {
		vec[i] = msg.ReadFloat();
	}
	if (event == EVENT_SHATTER) {
		Shatter(point, vec, time);
	} else {
		ProjectDecal(point, vec, time, nullptr);
	}
	return true;
}

void kaBrittleFracture::SendEvent(int event, const kaVec3 &point, const kaVec3 &vec) const {
	// A client gets here too, as it plays received events through Shatter and ProjectDecal; the
	// test keeps it from sending them on.
	if (!gameLocal.isServer) {
		return;
	}
	byte buffer[MAX_EVENT_PARAM_SIZE];
	kaBitMsg msg;
	msg.Init(buffer, sizeof(buffer));
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(point[i]);
	}
	for (int i = 0; i < 3; i++) {
		msg.WriteFloat(vec[i]);
	}
	ServerSendEvent(event, &msg, true, -1);
}

// ---------------------------------------------------------------- breaking

float kaBrittleFracture::SpinFactor(float distance) const {
	if (distance > maxShatterRadius) {
		return 1.0f;
	}
	// nearer than the inner radius the root has no value: no spin
	if (distance <= minShatterRadius || maxShatterRadius <= minShatterRadius) {
		return 0.0f;
	}
	// With radii 10 and 40, a distance of 25 gives sqrt(15) / sqrt(30), about 0.71, and 40 gives
	// 1, which joins the value used further out.
	return sqrtf(distance - minShatterRadius) / sqrtf(maxShatterRadius - minShatterRadius);
}

// Drops the fixed shards whose centres lie within maxShatterRadius of the point, then those cut
// off from the border. The event's time goes with them, so when an event more than 5 seconds old
// is replayed, the next Think removes those shards.
void kaBrittleFracture::Shatter(const kaVec3 &point, const kaVec3 &impulse, int time) {
	SendEvent(EVENT_SHATTER, point, impulse);
	if (time > gameLocal.time - SHATTER_REPLAY_AGE) {
		StartSound("snd_shatter", SND_CHANNEL_ANY, 0, false, nullptr);
	}
	if (!IsBroken()) {
		Break();
	}
	if (fxName.Length()) {
		kaEntityFx::StartFx(fxName.c_str(), &point, &GetPhysics()->GetAxis(), this, true);
	}
	float magnitude = 0.0f;
	const kaVec3 dir = Unit(impulse, &magnitude);
	const float radiusSqr = maxShatterRadius * maxShatterRadius;
	for (int i = 0; i < shardList.Num(); i++) {
		shard_s *shard = shardList[i];
		if (shard->dropTime != -1) {
			continue;
		}
		if ((shard->shardClip->GetOrigin() - point).LengthSqr() <= radiusSqr) {
			DropShard(shard, point, dir, magnitude, time);
		}
	}
	DropFloatingIslands(point, impulse, time);
}

// Moves a shard from the static physics to its own rigid body. It stays in shardList with its
// index, so callers can go on looping.
void kaBrittleFracture::DropShard(shard_s *shard, const kaVec3 &point, const kaVec3 &dir, float impulse, int time) {
	shard->decalWindings.DeleteContents(true);
	// The links are cut on both sides: RemoveShard later deletes the shard, and a neighbour's
	// pointer to it would dangle.
	for (int i = 0; i < shard->adjacent.Num(); i++) {
		shard->adjacent[i]->adjacent.Remove(shard);
	}
	shard->adjacent.Clear();

	const int id = shard->shardClip->GetId();
	// Empties the slot but keeps it, so the ids of the other shards still match. The clip model
	// has to live on, as the body takes it over below.
	staticPhysics.SetClipModel(nullptr, 1.0f, id, false);
	const kaVec3 origin = shard->shardClip->GetOrigin();
	const kaMat3 axis = shard->shardClip->GetAxis();
	// an event replayed from before the clock's start still marks the
	// shard as dropped (-1 is kept for fixed shards)
	shard->dropTime = std::max(time, 0);

	// a touch drops the shard at its own centre: no direction, no spin
	float dist = 0.0f;
	const kaVec3 dir2 = Unit(origin - point, &dist);
	const float f = SpinFactor(dist);

	kaPhysics_RigidBody &body = shard->rigidPhysics;
	body.SetSelf(this);
	body.SetClipModel(shard->shardClip, density, 0, true);
	body.SetMass(shardMass);
	body.SetOrigin(origin);
	body.SetAxis(axis);
	body.SetBouncyness(bouncyness);
	body.SetFriction(0.6f, 0.6f, friction);
	body.SetGravity(gameLocal.GetGravity());
	body.SetContents(CONTENTS_RENDERMODEL);
	// Dropped shards carry just CONTENTS_RENDERMODEL, which this mask does not name, so they fall
	// through one another.
	body.SetClipMask(CONTENTS_SOLID | CONTENTS_MOVEABLECLIP);
	body.ApplyImpulse(0, origin, dir * (linearVelocityScale * impulse));
	// The push at the origin gives the travel, and this line the turning, about an axis across
	// both the hit direction and the way from the hit to the shard. A hit along x with the shard
	// above it on z turns it about -y.
	body.SetAngularVelocity(dir.Cross(dir2) * (f * angularVelocityScale));
	// The body was given its clip model as 0, but traces still have to report the shard's index,
	// which Event_Touch and PushShard look up.
	shard->shardClip->SetId(id);
	BecomeActive(TH_PHYSICS);
}

// Flood fills the links between fixed shards. A group with no shard on the border has nothing to
// hold it and falls without a push, moved by gravity and spin.
void kaBrittleFracture::DropFloatingIslands(const kaVec3 &point, const kaVec3 &impulse, int time) {
	const kaVec3 dir = Unit(impulse);
	for (int i = 0; i < shardList.Num(); i++) {
		shardList[i]->islandNumber = 0;
	}
	// the flood runs on the heap: a pane may hold many shards
	std::vector<shard_s *> island, queue;
	int number = 0;
	for (int i = 0; i < shardList.Num(); i++) {
		shard_s *first = shardList[i];
		if (first->dropTime != -1 || first->islandNumber != 0) {
			continue;
		}
		number++;
		island.clear();
		queue.assign(1, first);
		first->islandNumber = number;
		bool touchesBorder = false;
		while (!queue.empty()) {
			shard_s *shard = queue.back();
			queue.pop_back();
			island.push_back(shard);
			touchesBorder |= shard->onBorder;
			for (int j = 0; j < shard->adjacent.Num(); j++) {
				shard_s *next = shard->adjacent[j];
				if (next->dropTime == -1 && next->islandNumber == 0) {
					// Marked when queued, not when taken out, so a shard reached from two
					// neighbours is queued once.
					next->islandNumber = number;
					queue.push_back(next);
				}
			}
		}
		if (!touchesBorder) {
			// Dropping waits until the flood of this group is over, because DropShard clears the
			// neighbour lists the flood walks along.
			for (shard_s *shard : island) {
				DropShard(shard, point, dir, 0.0f, time);
			}
		}
	}
}

// ---------------------------------------------------------------- decals

void kaBrittleFracture::ProjectDecal(const kaVec3 &point, const kaVec3 &dir, int time, const char *damageDefName) {
	SendEvent(EVENT_PROJECT_DECAL, point, dir);
	if (time >= gameLocal.time) {
		const kaDeclEntityDef *def =
			damageDefName && damageDefName[0] ? gameLocal.FindEntityDef(damageDefName, false) : nullptr;
		const kaSoundShader *shader =
			def ? declManager->FindSound(def->dict.GetString("snd_shatter"), false) : nullptr;
		if (shader) {
			StartSoundShader(shader, SND_CHANNEL_ANY, 0, false, nullptr);
		} else {
			StartSound("snd_bullethole", SND_CHANNEL_ANY, 0, false, nullptr);
		}
	}
	const float angle = kaMath::TWO_PI * gameLocal.random.RandomFloat();
	if (decalSize <= 0.0f) {
		// a square without a size covers nothing
		return;
	}
	const kaVec3 n = Unit(-dir);
	const kaVec3 a = AcrossNormal(n);
	const kaVec3 b = a.Cross(n);
	const float c = cosf(angle), s = sinf(angle);
	// Divided by the size so that a texture coordinate grows by 1 over decalSize units, with 0.5
	// at the hit. For size 40, a point 10 units along gives 0.75, and one 30 units along gives
	// 1.25 and lies outside.
	const kaVec3 axisS = (c * a - s * b) / decalSize;
	const kaVec3 axisT = -(c * b + s * a) / decalSize;
	const float offsetS = 0.5f - axisS * point;
	const float offsetT = 0.5f - axisT * point;

	for (int i = 0; i < shardList.Num(); i++) {
		shard_s *shard = shardList[i];
		const kaFixedWinding &w = shard->outline;
		if (w.GetNumPoints() == 0) {
			continue;
		}
		const kaVec3 &origin = shard->shardClip->GetOrigin();
		const kaMat3 &axis = shard->shardClip->GetAxis();
		kaFixedWinding decal = w;
		// Starts with the bits set and keeps those the points share: a shard is skipped when its
		// points all lie beyond the same side of the square. Points beyond different sides keep
		// it, as the square may still cross it.
		int outside = ~0;
		for (int j = 0; j < w.GetNumPoints(); j++) {
			const kaVec3 p = origin + w[j].ToVec3() * axis;
			const float st = axisS * p + offsetS;
			const float tt = axisT * p + offsetT;
			decal[j].s = st;
			decal[j].t = tt;
			const int bits = (std::signbit(st) ? 1 : 0) | (st > 1.0f ? 2 : 0) | (std::signbit(tt) ? 4 : 0) |
							 (tt > 1.0f ? 8 : 0);
			outside &= bits;
		}
		if (outside) {
			continue;
		}
		shard->decalWindings.Append(new kaFixedWinding(decal));
	}
	BecomeActive(TH_UPDATEVISUALS);
}

// ---------------------------------------------------------------- think and draw

void kaBrittleFracture::Think() {
	bool dropped = false;
	for (int i = 0; i < shardList.Num(); i++) {
		shard_s *shard = shardList[i];
		if (shard->dropTime == -1) {
			continue;
		}
		if (gameLocal.time - shard->dropTime > SHARD_ALIVE_TIME) {
			RemoveShard(i);
			i--;
		}
		// Set for a shard just removed too, so the glass is drawn once more without it.
		dropped = true;
	}
	if (shardList.Num() == 0) {
		PostEventMS(&EV_Remove, 0);
		return;
	}
	bool recompute = false;
	if (thinkFlags & TH_PHYSICS) {
		bool atRest = true;
		for (int i = 0; i < shardList.Num(); i++) {
			shard_s *shard = shardList[i];
			if (shard->dropTime == -1) {
				continue;
			}
			shard->rigidPhysics.Evaluate(gameLocal.time - gameLocal.previousTime, gameLocal.time);
			if (!shard->rigidPhysics.IsAtRest()) {
				atRest = false;
			}
		}
		if (atRest) {
			BecomeInactive(TH_PHYSICS);
		} else {
			recompute = true;
		}
	}
	if (shardBounds.IsCleared() || recompute) {
		shardBounds.Clear();
		for (int i = 0; i < shardList.Num(); i++) {
			shardBounds.AddBounds(shardList[i]->shardClip->GetAbsBounds());
		}
	}
	if (dropped) {
		// Dropped shards fade with time, so they need a new mesh even when lying still.
		BecomeActive(TH_THINK | TH_UPDATEVISUALS);
	} else {
		BecomeInactive(TH_THINK);
	}
	RunPhysics();
	Present();
}

void kaBrittleFracture::Present() {
	if (!(thinkFlags & TH_UPDATEVISUALS)) {
		return;
	}
	BecomeInactive(TH_UPDATEVISUALS);
	renderEntity.bounds = shardBounds;
	// The mesh is built in world coordinates, and so are the bounds; an entity transform would be
	// applied on top.
	renderEntity.origin.Zero();
	renderEntity.axis.Identity();
	renderEntity.forceUpdate = true;
	PresentModel();
	modelChanged = true;
}

bool kaBrittleFracture::ModelCallback(renderEntity_s *renderEntity, const renderView_s *renderView) {
	const int num = renderEntity->entityNum;
	kaEntity *ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (!ent || !ent->IsType(kaBrittleFracture::Type)) {
		gameLocal.Error("kaBrittleFracture::ModelCallback: callback with NULL game entity");
	}
	return static_cast<kaBrittleFracture *>(ent)->UpdateRenderEntity(renderEntity, renderView);
}

namespace {

// Counts the fan triangles of a winding.
int FanTriangles(const kaWinding &w) { return w.GetNumPoints() > 2 ? w.GetNumPoints() - 2 : 0; }

// Appends the fan of the winding, placed by the origin and axis, to the surface.
void AddFan(srfTriangles_s *tri, const kaWinding &w, const kaVec3 &origin, const kaMat3 &axis,
	const kaMat3 &frame, const byte color[4], bool backFaces) {
	// Vertices are not shared between triangles, which is why the caller allocates three for each:
	// a quad takes 6 vertices, and 6 indexes or 12 with back faces.
	auto vertex = [&](int i) {
		kaDrawVert &v = tri->verts[tri->numVerts++];
		v.xyz = origin + w[i].ToVec3() * axis;
		v.st.Set(w[i].s, w[i].t);
		v.normal = frame[0];
		v.tangents[0] = frame[1];
		v.tangents[1] = frame[2];
		for (int c = 0; c < 4; c++) {
			v.color[c] = color[c];
		}
	};
	for (int i = 2; i < w.GetNumPoints(); i++) {
		vertex(0);
		vertex(i - 1);
		vertex(i);
		const glIndex_t n = glIndex_t(tri->numVerts);
		tri->indexes[tri->numIndexes++] = n - 3;
		tri->indexes[tri->numIndexes++] = n - 2;
		tri->indexes[tri->numIndexes++] = n - 1;
		if (backFaces) {
			tri->indexes[tri->numIndexes++] = n - 2;
			tri->indexes[tri->numIndexes++] = n - 3;
			tri->indexes[tri->numIndexes++] = n - 1;
		}
	}
}

}  // namespace

bool kaBrittleFracture::UpdateRenderEntity(renderEntity_s *entity, const renderView_s *view) {
	// Rebuilds at most once per game time, and then only if Present has marked a change.
	if (!view || gameLocal.time == lastModelUpdate || !modelChanged) {
		return false;
	}
	modelChanged = false;
	lastModelUpdate = gameLocal.time;

	int glassTris = 0, decalTris = 0;
	// The counts come first, as the surfaces are allocated at their full size and AddFan does not
	// check for room.
	for (int i = 0; i < shardList.Num(); i++) {
		const shard_s *shard = shardList[i];
		glassTris += FanTriangles(shard->outline);
		for (int j = 0; j < shard->decalWindings.Num(); j++) {
			decalTris += FanTriangles(*shard->decalWindings[j]);
		}
	}
	kaRenderModel *model = entity->hModel;
	model->InitEmpty(SNAPSHOT_MODEL);
	const bool glassBack = glassMaterial && glassMaterial->createBackSides;
	const bool decalBack = decalMaterial && decalMaterial->createBackSides;
	srfTriangles_s *glass = model->AllocSurfaceTriangles(glassTris * 3, glassTris * (glassBack ? 6 : 3));
	srfTriangles_s *decals = model->AllocSurfaceTriangles(decalTris * 3, decalTris * (decalBack ? 6 : 3));
	if (!glass || !decals || (glassTris && (!glass->verts || !glass->indexes)) ||
		(decalTris && (!decals->verts || !decals->indexes))) {
		// the allocator could not hold them: this view shows no glass
		if (glass) {
			model->FreeSurfaceTriangles(glass);
		}
		if (decals) {
			model->FreeSurfaceTriangles(decals);
		}
		return false;
	}
	glass->numVerts = glass->numIndexes = 0;
	decals->numVerts = decals->numIndexes = 0;
	for (int i = 0; i < shardList.Num(); i++) {
		const shard_s *shard = shardList[i];
		float fade = 1.0f;
		if (shard->dropTime >= 0 && gameLocal.time - shard->dropTime > SHARD_FADE_START) {
			// Falls in a line from 1 at 2000 ms to 0 at 5000 ms: at 3500 ms it is 1 - 1500 / 3000
			// = 0.5. Later values would go below 0, and Clamp holds the colour at 0.
			fade = 1.0f - float(gameLocal.time - shard->dropTime - SHARD_FADE_START) /
							  float(SHARD_ALIVE_TIME - SHARD_FADE_START);
		}
		byte color[4];
		for (int c = 0; c < 3; c++) {
			color[c] = byte(Clamp(0.0f, 255.0f, entity->shaderParms[c] * fade * 255.0f));
		}
		color[3] = byte(Clamp(0.0f, 255.0f, fade * 255.0f));

		const kaVec3 &origin = shard->shardClip->GetOrigin();
		const kaMat3 &axis = shard->shardClip->GetAxis();
		kaPlane plane;
		shard->outline.GetPlane(plane);
		const kaMat3 frame = (plane.Normal() * axis).ToMat3();
		AddFan(glass, shard->outline, origin, axis, frame, color, glassBack);
		for (int j = 0; j < shard->decalWindings.Num(); j++) {
			AddFan(decals, *shard->decalWindings[j], origin, axis, frame, color, decalBack);
		}
	}
	// AddFan has filled in normals and tangents, so the renderer need not work them out.
	glass->tangentsCalculated = true;
	decals->tangentsCalculated = true;
	R_BoundTriSurf(glass);
	R_BoundTriSurf(decals);
	modelSurface_t surface;
	surface.id = 0;
	surface.material = glassMaterial;
	surface.geometry = glass;
	model->AddSurface(surface);
	surface.id = 1;
	surface.material = decalMaterial;
	surface.geometry = decals;
	model->AddSurface(surface);
	return true;
}
