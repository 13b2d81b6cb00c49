// Static multi-body physics: a list of clip models with a static state each.
#include "vesk/physics/Physics_StaticMulti.h"

#include "kalib/BitMsg.h"
#include "kalib/services/CVarSystem.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/physics/Clip.h"

namespace {

// literal values: the shared constants may not be made yet when this is
const staticPState_s defaultState = {kaVec3(0.0f, 0.0f, 0.0f), kaMat3(1, 0, 0, 0, 1, 0, 0, 0, 1),
	kaVec3(0.0f, 0.0f, 0.0f), kaMat3(1, 0, 0, 0, 1, 0, 0, 0, 1)};

// A state's save record: two vectors and two matrices.
const int SAVED_STATE_BYTES = 2 * 12 + 2 * 36;
// The snapshot counts the states in 8 bits.
const int MAX_SNAPSHOT_STATES = 255;

}  // namespace

// Registers directly under kaPhysics, since the C++ base kaPhysics_StaticCommon declares no game
// class of its own.
KA_GAME_CLASS_DEFINE(kaPhysics_StaticMulti, kaPhysics)
KA_GAME_CLASS_END

kaPhysics_StaticMulti::kaPhysics_StaticMulti() {
	// States and clip models are added and removed in step throughout, because one index reads
	// both lists.
	current.Append(defaultState);
	clipModels.Append(nullptr);
}

kaPhysics_StaticMulti::~kaPhysics_StaticMulti() {
	// The owner is released first, while both lists are still whole.
	ReleaseOwner();
	clipModels.DeleteContents(true);
	current.Clear();
}

void kaPhysics_StaticMulti::Save(kaSaveGame *savefile) const {
	// The order written here is the order Restore reads: owner, states, clip models, then the two
	// flags. A body without an owner writes null in its place.
	savefile->WriteObject(self ? gameCore->EntityObject(self) : nullptr);
	savefile->WriteInt(current.Num());
	for (int i = 0; i < current.Num(); i++) {
		current[i].Save(savefile);
	}
	savefile->WriteInt(clipModels.Num());
	for (int i = 0; i < clipModels.Num(); i++) {
		savefile->WriteClipModel(clipModels[i]);
	}
	savefile->WriteBool(hasMaster);
	savefile->WriteBool(isOrientated);
}

void kaPhysics_StaticMulti::Restore(kaRestoreGame *savefile) {
	RestoreSelf(savefile);

	int num;
	savefile->ReadInt(num);
	// The count comes from the file, so it is checked before it sizes the list. The size handed
	// over is that of one state: 2 * 12 + 2 * 36 = 96 bytes.
	CheckRestoredCount(savefile, num, SAVED_STATE_BYTES, "kaPhysics_StaticMulti::Restore: states");
	current.SetNum(num);
	for (int i = 0; i < num; i++) {
		current[i].Restore(savefile);
	}

	// The list must be empty here because the loop below appends. The null entry made by the
	// constructor would otherwise stay in front and shift every restored model by one id.
	clipModels.DeleteContents(true);
	savefile->ReadInt(num);
	CheckRestoredCount(savefile, num, 1, "kaPhysics_StaticMulti::Restore: clip models");
	// every entry null before any is read, so that a restore error frees
	// only what was restored
	for (int i = 0; i < num; i++) {
		clipModels.Append(nullptr);
	}
	for (int i = 0; i < num; i++) {
		savefile->ReadClipModel(clipModels[i]);
	}
	// The other methods index both lists after testing against the length of one, so unequal
	// lengths must not get past this point.
	if (clipModels.Num() != current.Num()) {
		savefile->Error("kaPhysics_StaticMulti::Restore: %d clip models for %d states", clipModels.Num(),
			current.Num());
	}
	savefile->ReadBool(hasMaster);
	savefile->ReadBool(isOrientated);
}

void kaPhysics_StaticMulti::LinkClipModel(int id) {
	if (clipModels[id]) {
		// The position is taken from the state, so a method that moves a piece changes its state
		// first and links afterwards. The id is used as an index unchecked; callers pass only
		// valid ones.
		clipModels[id]->Link(gameCore->GetClip(), self, id, current[id].origin, current[id].axis);
	}
}

// The density is ignored, as a static body has no mass. The model passed in becomes owned by this
// object, which deletes it on replacement (unless freeOld is false) or on destruction.
void kaPhysics_StaticMulti::SetClipModel(kaClipModel *model, float, int id, bool freeOld) {
	assert( self );
	assert( id >= 0 );
	if (id < 0) {
		return;
	}
	// Ids may be set in any order. With one entry held, id 3 appends three, and ids 1 and 2 stay
	// at the default state with no clip model.
	while (id >= clipModels.Num()) {
		current.Append(defaultState);
		clipModels.Append(nullptr);
	}
	// Setting the model an entry already holds must not delete it, since the same pointer is
	// stored again below. With freeOld false the old model passes back to the caller.
	if (clipModels[id] && clipModels[id] != model && freeOld) {
		delete clipModels[id];
	}
	clipModels[id] = model;
	LinkClipModel(id);

	// trailing empty entries go, one entry stays
	int last = clipModels.Num() - 1;
	// Clearing id 2 of {A, null, C} steps last from 2 to 0 and cuts both lists to one entry. The
	// states of the entries cut are lost, so a position set for such an id does not survive.
	while (last > 0 && !clipModels[last]) {
		last--;
	}
	current.SetNum(last + 1, false);
	clipModels.SetNum(last + 1, false);
}

// Unlike SetClipModel this does not keep a last entry, so both lists can become empty. With
// freeClipModel false the model is only dropped from the list, and the caller has to hold its
// pointer.
void kaPhysics_StaticMulti::RemoveIndex(int id, bool freeClipModel) {
	if (!IsValidId(id)) {
		return;
	}
	if (clipModels[id] && freeClipModel) {
		delete clipModels[id];
		clipModels[id] = nullptr;
	}
	clipModels.RemoveIndex(id);
	current.RemoveIndex(id);
}

kaClipModel *kaPhysics_StaticMulti::GetClipModel(int id) const {
	if (IsValidId(id) && clipModels[id]) {
		return clipModels[id];
	}
	return gameCore->GetClip().DefaultClipModel();
}

int kaPhysics_StaticMulti::GetNumClipModels() const {
	return clipModels.Num();
}

void kaPhysics_StaticMulti::SetContents(int contents, int id) {
	for (int i = 0; i < clipModels.Num(); i++) {
		if (clipModels[i] && (id == -1 || id == i)) {
			clipModels[i]->SetContents(contents);
		}
	}
}

int kaPhysics_StaticMulti::GetContents(int id) const {
	// A valid id answers for its own piece, and -1 ORs all pieces together: contents 1 and 4 give
	// 5. Any other id gives 0.
	if (IsValidId(id)) {
		return clipModels[id] ? clipModels[id]->GetContents() : 0;
	}
	int contents = 0;
	if (id == -1) {
		for (int i = 0; i < clipModels.Num(); i++) {
			if (clipModels[i]) {
				contents |= clipModels[i]->GetContents();
			}
		}
	}
	return contents;
}

const kaBounds &kaPhysics_StaticMulti::GetBounds(int id) const {
	if (IsValidId(id)) {
		return clipModels[id] ? clipModels[id]->GetBounds() : bounds_zero;
	}
	if (id != -1) {
		return bounds_zero;
	}
	// The object returned is shared by every instance and overwritten by the next call with -1, so
	// a caller that needs the value for longer must copy it.
	static kaBounds bounds;
	bounds = GetAbsBounds(-1);
	// Only the origin is taken off, from the first entry that has a clip model; the box stays
	// aligned to the world axes. A union from x 100 to 160 with that piece at 110 becomes -10 to
	// 50.
	for (int i = 0; i < clipModels.Num(); i++) {
		if (clipModels[i]) {
			bounds[0] -= clipModels[i]->GetOrigin();
			bounds[1] -= clipModels[i]->GetOrigin();
			break;
		}
	}
	return bounds;
}

const kaBounds &kaPhysics_StaticMulti::GetAbsBounds(int id) const {
	if (IsValidId(id)) {
		return clipModels[id] ? clipModels[id]->GetAbsBounds() : bounds_zero;
	}
	if (id != -1) {
		return bounds_zero;
	}
	static kaBounds absBounds;
	// The static object still holds the previous call's union, so it is emptied before the pieces
	// are added.
	absBounds.Clear();
	for (int i = 0; i < clipModels.Num(); i++) {
		if (clipModels[i]) {
			absBounds.AddBounds(clipModels[i]->GetAbsBounds());
		}
	}
	return absBounds;
}

bool kaPhysics_StaticMulti::Evaluate(int, int) {
	if (!hasMaster) {
		return false;
	}
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
	for (int i = 0; i < clipModels.Num(); i++) {
		// Whether this piece really moved is not used: each one is linked again at every call
		// while bound.
		current[i].Follow(masterOrigin, masterAxis, isOrientated);
		LinkClipModel(i);
	}
	return true;
}

void kaPhysics_StaticMulti::SetOrigin(const kaVec3 &newOrigin, int id) {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	MasterPosition(hasMaster, masterOrigin, masterAxis);
	if (IsValidId(id)) {
		// While bound, the origin passed in is relative to the master.
		current[id].SetOrigin(newOrigin, hasMaster, masterOrigin, masterAxis);
		LinkClipModel(id);
	} else if (id == -1 && current.Num()) {
		// the whole set moves as one, the first piece to the place given
		const kaVec3 target = hasMaster ? masterOrigin + newOrigin * masterAxis : newOrigin;
		// Pieces at x 10 and 30 with a target of 50 both shift by 40, to 50 and 70, so their
		// spacing is kept.
		Translate(target - current[0].origin, -1);
	}
}

void kaPhysics_StaticMulti::SetAxis(const kaMat3 &newAxis, int id) {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	MasterPosition(hasMaster, masterOrigin, masterAxis);
	if (IsValidId(id)) {
		current[id].SetAxis(newAxis, hasMaster && isOrientated, masterAxis);
		LinkClipModel(id);
	} else if (id == -1 && current.Num()) {
		// the whole set turns as one about the first piece's origin
		const kaMat3 target = hasMaster ? newAxis * masterAxis : newAxis;
		// The turn that takes the first piece from its present axis to the target: from 30 to 90
		// degrees about one axis it is 60. Every piece then gets this same turn about one pivot,
		// which keeps the arrangement rigid.
		kaRotation rotation = (current[0].axis.Transpose() * target).ToRotation();
		rotation.SetOrigin(current[0].origin);
		Rotate(rotation, -1);
	}
}

void kaPhysics_StaticMulti::Translate(const kaVec3 &translation, int id) {
	// An id outside the list matches no entry, so nothing moves.
	for (int i = 0; i < current.Num(); i++) {
		if (id == -1 || id == i) {
			current[i].Translate(translation);
			LinkClipModel(i);
		}
	}
}

void kaPhysics_StaticMulti::Rotate(const kaRotation &rotation, int id) {
	kaVec3 masterOrigin;
	kaMat3 masterAxis;
	MasterPosition(hasMaster, masterOrigin, masterAxis);
	for (int i = 0; i < current.Num(); i++) {
		if (id == -1 || id == i) {
			current[i].Rotate(rotation, hasMaster, masterOrigin, masterAxis);
			LinkClipModel(i);
		}
	}
}

const kaVec3 &kaPhysics_StaticMulti::GetOrigin(int id) const {
	if (IsValidId(id)) {
		return current[id].origin;
	}
	// The fallback to the shared constant is for lists emptied by RemoveIndex. A reference into
	// the list holds only until the list is next resized.
	return current.Num() ? current[0].origin : vec3_origin;
}

const kaMat3 &kaPhysics_StaticMulti::GetAxis(int id) const {
	if (IsValidId(id)) {
		return current[id].axis;
	}
	return current.Num() ? current[0].axis : mat3_identity;
}

void kaPhysics_StaticMulti::ClipTranslation(trace_t &results, const kaVec3 &, const kaClipModel *) const {
	ZeroTrace(results);
	gameCore->Warning("kaPhysics_StaticMulti::ClipTranslation called");
}

void kaPhysics_StaticMulti::ClipRotation(trace_t &results, const kaRotation &, const kaClipModel *) const {
	ZeroTrace(results);
	gameCore->Warning("kaPhysics_StaticMulti::ClipRotation called");
}

int kaPhysics_StaticMulti::ClipContents(const kaClipModel *model) const {
	kaClip &clip = gameCore->GetClip();
	int contents = 0;
	for (int i = 0; i < clipModels.Num(); i++) {
		const kaClipModel *piece = clipModels[i];
		if (!piece) {
			continue;
		}
		// Each piece is tested where its clip model was last linked, not where its state says.
		contents |= clip.ContentsWith(piece->GetOrigin(), piece, piece->GetAxis(), model);
	}
	return contents;
}

void kaPhysics_StaticMulti::DisableClip() {
	for (int i = 0; i < clipModels.Num(); i++) {
		if (clipModels[i]) {
			clipModels[i]->Disable();
		}
	}
}

void kaPhysics_StaticMulti::EnableClip() {
	for (int i = 0; i < clipModels.Num(); i++) {
		if (clipModels[i]) {
			clipModels[i]->Enable();
		}
	}
}

void kaPhysics_StaticMulti::UnlinkClip() {
	for (int i = 0; i < clipModels.Num(); i++) {
		if (clipModels[i]) {
			clipModels[i]->Unlink();
		}
	}
}

void kaPhysics_StaticMulti::LinkClip() {
	for (int i = 0; i < clipModels.Num(); i++) {
		LinkClipModel(i);
	}
}

void kaPhysics_StaticMulti::BindStates(const kaVec3 &masterOrigin, const kaMat3 &masterAxis, bool orientated) {
	for (int i = 0; i < current.Num(); i++) {
		current[i].Bind(masterOrigin, masterAxis, orientated);
	}
}

void kaPhysics_StaticMulti::WriteToSnapshot(kaBitMsgDelta &msg) const {
	// an 8-bit count describes the first 255 states only
	const int num = current.Num() < MAX_SNAPSHOT_STATES ? current.Num() : MAX_SNAPSHOT_STATES;
	msg.WriteBits(num, 8);
	for (int i = 0; i < num; i++) {
		current[i].WriteToSnapshot(msg);
	}
}

void kaPhysics_StaticMulti::ReadFromSnapshot(const kaBitMsgDelta &msg) {
	// The same cap as in the writer: a body of 300 states expects 255, and its first 255 are still
	// applied. The cap also keeps the index below within the list.
	const int expected = current.Num() < MAX_SNAPSHOT_STATES ? current.Num() : MAX_SNAPSHOT_STATES;
	const int num = msg.ReadBits(8);
	// every state sent is read, so that what follows in the message stays
	// in place; they are applied only when they match the states held
	staticPState_s state;
	for (int i = 0; i < num; i++) {
		// With two states sent and three held, both are read into the temporary and none is
		// applied.
		state.ReadFromSnapshot(msg);
		if (num == expected) {
			current[i] = state;
		}
	}
}
