// The save-game writer and reader.
#include "vesk/gamesys/SaveGame.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

#include "framework/decl/DeclFX.h"
#include "framework/decl/DeclManager.h"
#include "framework/decl/DeclParticle.h"
#include "framework/decl/DeclSkin.h"
#include "kalib/services/File.h"
#include "framework/UsercmdGen.h"
#include "kalib/Dict.h"
#include "kalib/bv/Bounds.h"
#include "kalib/geometry/TraceModel.h"
#include "kalib/geometry/Winding.h"
#include "kalib/math/Angles.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Vector.h"
#include "renderer/material/Material.h"
#include "renderer/models/Model.h"
#include "framework/services/RenderWorld.h"
#include "framework/services/UserInterface.h"  // the GUI interface the writer calls
#include "vesk/gamesys/Class.h"
#include "vesk/gamesys/GameCore.h"
#include "cm/CollisionModel.h"

// Raw records: bounds, angles and winding points are written as their bytes.
static_assert(sizeof(kaBounds) == 24, "kaBounds is 6 floats");
static_assert(sizeof(kaAngles) == 12, "kaAngles is 3 floats");
static_assert(sizeof(kaVec5) == 20, "a winding point is 5 floats");

namespace {

const int TRACE_MODEL_FILL = 3;  // zero bytes after a trace model's convex flag

// Sound shaders and model definitions are declarations whose classes belong
// to the sound system and the game; the declaration manager hands them out
// as its own records, so they are named as such.
const kaDecl *AsDecl(const kaSoundShader *shader) {
	return reinterpret_cast<const kaDecl *>(shader);
}
const kaDecl *AsDecl(const kaDeclModelDef *modelDef) {
	return reinterpret_cast<const kaDecl *>(modelDef);
}

// The file as a memory file when it is one and not a kind made from one,
// whose reads and writes may be its own.
kaFile_Memory *AsMemoryFile(kaFile *file) {
	// The null test comes first because typeid of a dereferenced null pointer throws. Comparing
	// the exact type, unlike a dynamic_cast, turns derived kinds away.
	return file && typeid(*file) == typeid(kaFile_Memory) ? static_cast<kaFile_Memory *>(file) : nullptr;
}

}  // namespace

// ------------------------------------------------------------ the writer

kaSaveGame::kaSaveGame(kaFile *savefile)
	: file(savefile), memory(AsMemoryFile(savefile)), objectIndex(4096, 4096),
	uncaughtAtStart(std::uncaught_exceptions()) {
	// a game saves hundreds to thousands of objects: few copies of the table
	objects.SetGranularity(1024);
	// Slot 0 stands for the null object, so a written index of 0 means null and real objects start
	// at 1.
	objects.Append(nullptr);
	// Null is hashed as well: WriteObject(nullptr) then finds index 0 like any other entry instead
	// of reporting a failed look-up.
	objectIndex.Add(ObjectKey(nullptr), 0);
}

// Destructors are noexcept by default, and an error raised by Close would end the program;
// noexcept(false) lets it out. The count of exceptions in flight is compared with the one at
// construction, so a writer made while another exception unwinds still closes normally.
kaSaveGame::~kaSaveGame() noexcept(false) {
	// An error that ends the save unwinds through here: the file is left as
	// it is rather than written on, and nothing may be raised meanwhile.
	if (objects.Num() && std::uncaught_exceptions() <= uncaughtAtStart) {
		Close();
	}
	objects.Clear();
}

// Writes the data in the order RestoreObjects reads it: sound world, trace models, then each
// object from index 1. The object list is not written here; WriteObjectList has to run earlier,
// once every object has been added, because the reader creates all objects before it restores the
// first.
void kaSaveGame::Close() {
	if (!objects.Num()) {
		return;
	}
	WriteSoundCommands();
	gameCore->SaveTraceModels(this);
	for (int i = 1; i < objects.Num(); i++) {
		CallSave_r(objects[i]->GetType(), objects[i]);
	}
	// An empty table marks the writer as closed: a second Close, or the destructor after an
	// explicit one, returns at once.
	objects.Clear();
	objectIndex.Free();
}

// Saves an object base class first by recursing up the type chain. For A, its child B without a
// Save of its own, and B's child C with one, A's Save runs, B is skipped because its function
// equals A's, and C's runs last. CallRestore_r walks the same way, so a class that writes data in
// its own Save needs its own Restore, or everything after it is read out of step.
void kaSaveGame::CallSave_r(const kaTypeInfo *cls, const kaClass *obj) {
	if (cls->superType) {
		CallSave_r(cls->superType, obj);
		// a class without its own Save inherits the one that has just run
		if (cls->superType->saveFunc == cls->saveFunc) {
			return;
		}
	}
	(obj->*cls->saveFunc)(this);
}

// A game holds thousands of objects, each referring to others: the table
// is found through a hash of the addresses rather than searched.
int kaSaveGame::ObjectKey(const kaClass *obj) const {
	// The low four bits are dropped since alignment leaves them mostly equal: 0x12345670 gives
	// 0x1234567. The upper half of the address joins in as the second value, and widening to 64
	// bits first keeps the shift by 32 defined where pointers have 32 bits.
	const uintptr_t bits = reinterpret_cast<uintptr_t>(obj);
	return objectIndex.MakeKey(int(uint32_t(bits >> 4)), int(uint32_t(uint64_t(bits) >> 32)));
}

int kaSaveGame::FindObject(const kaClass *obj) const {
	// Different addresses may share a key, so every entry of the chain is compared with the
	// pointer itself.
	for (int i = objectIndex.First(ObjectKey(obj)); i != -1; i = objectIndex.Next(i)) {
		if (objects[i] == obj) {
			return i;
		}
	}
	return -1;
}

void kaSaveGame::AddObject(const kaClass *obj) {
	// Adding an object twice keeps its first index. Append answers the slot it filled, and storing
	// that slot in the hash keeps both tables numbered alike.
	if (FindObject(obj) < 0) {
		objectIndex.Add(ObjectKey(obj), objects.Append(obj));
	}
}

void kaSaveGame::WriteObjectList() {
	// The null slot is left out of the count: three objects make a table of four entries and write
	// 3, followed by three class names.
	WriteInt(objects.Num() - 1);
	for (int i = 1; i < objects.Num(); i++) {
		WriteString(objects[i]->GetClassname());
	}
}

// Writes a reference as a table index, not the object's data. An object that was never added is
// reported in developer mode and stored as 0, so it comes back as null.
void kaSaveGame::WriteObject(const kaClass *obj) {
	int index = FindObject(obj);
	if (index < 0) {
		gameCore->DPrintf("kaSaveGame::WriteObject - WriteObject FindIndex failed\n");
		index = 0;
	}
	WriteInt(index);
}

// Writes the object's data in place, with no index or class name, so the reader must already hold
// an object of the same type and call ReadStaticObject at the same point.
void kaSaveGame::WriteStaticObject(const kaClass &obj) {
	CallSave_r(obj.GetType(), &obj);
}

// The length, then the characters without a terminator.
void kaSaveGame::PutString(const char *string) {
	// The pointer must not be null here; WriteString replaces null before calling. "abc" takes 7
	// bytes: 4 for the length and 3 for the characters.
	const int length = int(strlen(string));
	Put(&length, 4);
	if (memory) {
		memory->WriteInline(string, length);
	} else {
		file->Write(string, length);  // a file may be told of an empty write
	}
}

void kaSaveGame::Write(const void *buffer, int len) {
	Put(buffer, len);
}

void kaSaveGame::WriteJoint(const jointHandle_t value) {
	Put(&value, 4);
}

void kaSaveGame::WriteShort(const short value) {
	Put(&value, 2);
}

void kaSaveGame::WriteByte(const byte value) {
	Put(&value, 1);
}

void kaSaveGame::WriteSignedChar(const signed char value) {
	Put(&value, 1);
}

// Null and the empty string are written alike, as a length of 0, and cannot be told apart when
// read.
void kaSaveGame::WriteString(const char *string) {
	PutString(string ? string : "");
}

// The vector writers give their size as a number of bytes, 4 per float, while the readers use
// sizeof of the type; the two must stay equal.
void kaSaveGame::WriteVec2(const kaVec2 &vec) {
	Put(vec.ToFloatPtr(), 8);
}

void kaSaveGame::WriteVec3(const kaVec3 &vec) {
	Put(vec.ToFloatPtr(), 12);
}

void kaSaveGame::WriteVec4(const kaVec4 &vec) {
	Put(vec.ToFloatPtr(), 16);
}

void kaSaveGame::WriteVec6(const kaVec6 &vec) {
	Put(vec.ToFloatPtr(), 24);
}

// The point count comes first, then 20 bytes per point, so a winding of 4 points takes 84 bytes.
void kaSaveGame::WriteWinding(const kaWinding &winding) {
	const int num = winding.GetNumPoints();
	Put(&num, 4);
	for (int i = 0; i < num; i++) {
		Put(&winding[i], sizeof(kaVec5));
	}
}

void kaSaveGame::WriteBounds(const kaBounds &bounds) {
	Put(&bounds, sizeof(bounds));
}

void kaSaveGame::WriteMat3(const kaMat3 &mat) {
	Put(mat.ToFloatPtr(), 36);
}

void kaSaveGame::WriteAngles(const kaAngles &angles) {
	Put(&angles, sizeof(angles));
}

// A count of -1 marks a null dictionary and 0 an empty one. The difference matters to ReadDict,
// which leaves its target untouched for -1 but clears it for 0.
void kaSaveGame::WriteDict(const kaDict *dict) {
	if (!dict) {
		WriteInt(-1);
		return;
	}
	const int num = dict->GetNumKeyVals();
	WriteInt(num);
	for (int i = 0; i < num; i++) {
		const kaKeyValue *kv = dict->GetKeyVal(i);
		WriteString(kv->GetKey().c_str());
		WriteString(kv->GetValue().c_str());
	}
}

// Declarations are saved by name alone and looked up again on restore; the empty name stands for
// null.
void kaSaveGame::WriteDeclName(const kaDecl *decl) {
	WriteString(decl ? decl->GetName() : "");
}

void kaSaveGame::WriteMaterial(const kaMaterial *material) {
	WriteDeclName(material);
}

void kaSaveGame::WriteSkin(const kaDeclSkin *skin) {
	WriteDeclName(skin);
}

void kaSaveGame::WriteParticle(const kaDeclParticle *particle) {
	WriteDeclName(particle);
}

void kaSaveGame::WriteFX(const kaDeclFX *fx) {
	WriteDeclName(fx);
}

void kaSaveGame::WriteSoundShader(const kaSoundShader *shader) {
	WriteDeclName(AsDecl(shader));
}

void kaSaveGame::WriteModelDef(const kaDeclModelDef *modelDef) {
	WriteDeclName(AsDecl(modelDef));
}

void kaSaveGame::WriteModel(const kaRenderModel *model) {
	WriteString(model ? model->Name() : "");
}

// A null interface is just an empty name, with neither the flag nor any state after it, so
// whatever reads this must stop at an empty name. Otherwise the interface writes its own state
// straight into the file after the flag.
void kaSaveGame::WriteUserInterface(const kaUserInterface *ui, bool unique) {
	if (!ui) {
		WriteString("");
		return;
	}
	WriteString(ui->Name());
	WriteBool(unique);
	if (!ui->WriteToSaveGame(file)) {
		gameCore->Error("kaSaveGame::WriteUserInterface: ui failed to write properly\n");
	}
}

// Only the index in the sound world is kept, which is why the sound world has to be restored
// before any object that refers to an emitter.
void kaSaveGame::WriteEmitter(const kaSoundEmitter *emitter) {
	WriteInt(emitter ? gameCore->GetSoundEmitterIndex(emitter) : 0);
}

// The order and width of these writes are the file format. Pointers become names or indexes, and a
// field added, dropped or moved here shifts everything that follows it in the file.
void kaSaveGame::WriteRenderEntity(const renderEntity_s &renderEntity) {
	WriteModel(renderEntity.hModel);
	WriteInt(renderEntity.entityNum);
	WriteInt(renderEntity.bodyNum);
	WriteBounds(renderEntity.bounds);
	WriteInt(renderEntity.hideInViewId);
	WriteInt(renderEntity.hideShadowInViewId);
	WriteInt(renderEntity.hideShadowInLightId);
	WriteInt(renderEntity.onlyInViewId);
	WriteVec3(renderEntity.origin);
	WriteMat3(renderEntity.axis);
	WriteMaterial(renderEntity.customMaterial);
	WriteMaterial(renderEntity.referenceMaterial);
	WriteSkin(renderEntity.skin);
	WriteEmitter(renderEntity.soundEmitter);
	for (float parm : renderEntity.shaderParms) {
		WriteFloat(parm);
	}
	for (const kaUserInterface *gui : renderEntity.guis) {
		// The flag passed for a null interface is never written; the test only avoids calling
		// through null.
		WriteUserInterface(gui, gui ? gui->IsUniqued() : false);
	}
	WriteFloat(renderEntity.modelDepthHack);
	WriteBool(renderEntity.noSelfShadow);
	WriteBool(renderEntity.noShadow);
	WriteBool(renderEntity.noDynamicInteractions);
	WriteBool(renderEntity.weaponDepthHack);
	WriteInt(renderEntity.forceUpdate);
	WriteInt(renderEntity.timeGroup);
	WriteInt(renderEntity.xrayMode);
}

// ReadRenderLight must match this order field by field. The prelight model is not written; the
// reader sets it to null.
void kaSaveGame::WriteRenderLight(const renderLight_s &renderLight) {
	WriteMat3(renderLight.axis);
	WriteVec3(renderLight.origin);
	WriteInt(renderLight.hideInViewId);
	WriteInt(renderLight.onlyInViewId);
	WriteBool(renderLight.noShadows);
	WriteBool(renderLight.noSpecular);
	WriteBool(renderLight.pointLight);
	WriteBool(renderLight.parallel);
	WriteVec3(renderLight.lightRadius);
	WriteVec3(renderLight.lightCenter);
	WriteVec3(renderLight.target);
	WriteVec3(renderLight.right);
	WriteVec3(renderLight.up);
	WriteVec3(renderLight.start);
	WriteVec3(renderLight.end);
	WriteInt(renderLight.lightId);
	WriteMaterial(renderLight.material);
	for (float parm : renderLight.shaderParms) {
		WriteFloat(parm);
	}
	WriteEmitter(renderLight.soundEmitter);
}

void kaSaveGame::WriteRenderView(const renderView_s &view) {
	WriteInt(view.viewId);
	WriteInt(view.x);
	WriteInt(view.y);
	WriteInt(view.width);
	WriteInt(view.height);
	WriteFloat(view.fov_x);
	WriteFloat(view.fov_y);
	WriteVec3(view.viewOrigin);
	WriteMat3(view.viewAxis);
	WriteBool(view.squeezeNearPlane);
	WriteInt(view.time);
	for (float parm : view.shaderParms) {
		WriteFloat(parm);
	}
}

// Written field by field in fixed widths, not as the raw structure, so padding never reaches the
// file. One command takes 32 bytes.
void kaSaveGame::WriteUsercmd(const usercmd_t &usercmd) {
	WriteInt(usercmd.gameFrame);
	WriteInt(usercmd.gameTime);
	WriteInt(usercmd.duplicateCount);
	WriteByte(usercmd.buttons);
	WriteSignedChar(usercmd.forwardmove);
	WriteSignedChar(usercmd.rightmove);
	WriteSignedChar(usercmd.upmove);
	WriteShort(usercmd.angles[0]);
	WriteShort(usercmd.angles[1]);
	WriteShort(usercmd.angles[2]);
	WriteShort(usercmd.mx);
	WriteShort(usercmd.my);
	WriteByte(usercmd.impulse);
	WriteByte(usercmd.flags);
	WriteInt(usercmd.sequence);
}

void kaSaveGame::WriteContactInfo(const contactInfo_t &contactInfo) {
	WriteInt(int(contactInfo.type));
	WriteVec3(contactInfo.point);
	WriteVec3(contactInfo.normal);
	WriteFloat(contactInfo.dist);
	WriteInt(contactInfo.contents);
	WriteMaterial(contactInfo.material);
	WriteInt(contactInfo.modelFeature);
	WriteInt(contactInfo.trmFeature);
	WriteInt(contactInfo.entityNum);
	WriteInt(contactInfo.id);
}

void kaSaveGame::WriteTrace(const trace_s &trace) {
	WriteFloat(trace.fraction);
	WriteVec3(trace.endPos);
	WriteMat3(trace.endAxis);
	WriteContactInfo(trace.contact);
}

// Every slot of the vertex, edge and polygon arrays is written, used or not, so each record has
// the same length whatever its counts. The array sizes are therefore part of the format.
void kaSaveGame::WriteTraceModel(const kaTraceModel &trace) {
	WriteInt(int(trace.type));
	WriteInt(trace.numVerts);
	for (const kaVec3 &vert : trace.verts) {
		WriteVec3(vert);
	}
	WriteInt(trace.numEdges);
	for (const trmEdge_s &edge : trace.edges) {
		WriteInt(edge.v[0]);
		WriteInt(edge.v[1]);
		WriteVec3(edge.normal);
	}
	WriteInt(trace.numPolys);
	for (const trmPoly_s &poly : trace.polys) {
		WriteVec3(poly.normal);
		WriteFloat(poly.dist);
		WriteBounds(poly.bounds);
		WriteInt(poly.numEdges);
		for (int edge : poly.edges) {
			WriteInt(edge);
		}
	}
	WriteVec3(trace.offset);
	WriteBounds(trace.bounds);
	WriteBool(trace.isConvex);
	const byte fill[TRACE_MODEL_FILL] = {};
	Write(fill, sizeof(fill));
}

void kaSaveGame::WriteBuildNumber() {
	WriteInt(BUILD_NUMBER);
}

void kaSaveGame::WriteSoundCommands() {
	gameCore->WriteSoundWorld(file);
}

// ------------------------------------------------------------ the reader

kaRestoreGame::kaRestoreGame(kaFile *savefile)
	: savegameVersion(0), buildNumber(0), file(savefile), memory(AsMemoryFile(savefile)) {
	restoredEntities.SetGranularity(16);
	objects.SetGranularity(16);
}

kaRestoreGame::~kaRestoreGame() {
	restoredEntities.Clear();
	objects.Clear();
}

// Ends the restore: it frees every object made so far and raises a game error, so it does not
// return. The checks in this reader rely on that and go on without an else branch.
void kaRestoreGame::Error(const char *fmt, ...) {
	char text[1024];
	va_list args;
	va_start(args, fmt);
	// The text is formatted before the objects are freed because arguments such as an entity's
	// name may live in one of them. Longer messages are cut at 1023 characters.
	vsnprintf(text, sizeof(text), fmt, args);
	va_end(args);
	FreeObjects();
	gameCore->Error(CAUSE_BAD_FORMAT, "%s", text);
}

void kaRestoreGame::FreeObjects() {
	// a team's links may run to an entity whose own links were never read:
	// no destructor walks them
	for (int i = 1; i < objects.Num(); i++) {
		// Slots can still be null here when creation stopped partway through the table.
		if (kaEntity *ent = objects[i] ? gameCore->AsEntity(objects[i]) : nullptr) {
			gameCore->ForgetRestoredLinks(ent);
		}
	}
	// Taken out of the table first: a destructor that raises leaves no
	// entry behind to be deleted twice. What is not an entity goes first
	// (threads and physics objects, whose destructors let go of the entity
	// that holds them), then the entities; each the last first, so team
	// members go before their masters.
	for (const bool entities : {false, true}) {
		// With an entity in slot 1, a thread in slot 2 and an entity in slot 3, the order of
		// deletion is 2, 3, 1.
		for (int i = objects.Num() - 1; i >= 1; i--) {
			kaClass *obj = objects[i];
			if (!obj || (gameCore->AsEntity(obj) != nullptr) != entities) {
				continue;
			}
			objects[i] = nullptr;
			delete obj;
		}
	}
	// With the table empty, a further call finds nothing to delete, so error paths may overlap.
	objects.Clear();
	restoredEntities.Clear();
}

void kaRestoreGame::DeleteObjects() {
	FreeObjects();
}

int kaRestoreGame::BytesLeft() const {
	// Memory files take the inline path, others compute length less position; a negative result
	// counts as nothing left.
	const int left = memory ? memory->LeftInline() : file->Length() - file->Tell();
	return left > 0 ? left : 0;
}

// Turns away a count that the rest of the file could not hold, before anything is allocated for
// it. The product is formed in 64 bits: 1073741824 items of 4 bytes would wrap to 0 in 32 bits and
// pass.
void kaRestoreGame::CheckCount(int count, int itemSize, const char *what) {
	if (count < 0 || int64_t(count) * itemSize > BytesLeft()) {
		Error("%s: invalid count %d", what, count);
	}
}

void kaRestoreGame::ReadFailed(void *buffer, int len) {
	// Clearing must come before Error: the buffer may lie inside an object that Error deletes, and
	// that object's destructor then meets zeros, not values that were never read.
	memset(buffer, 0, size_t(len));
	Error("kaRestoreGame: file '%s' ends early", file->GetName());
}

// Creates every listed object without reading its data. ReadObject can then hand out a pointer to
// any object, including one whose own data comes later in the file.
void kaRestoreGame::CreateObjects() {
	int num;
	ReadInt(num);
	objects.Clear();
	// WriteObjectList writes -1 when its table is empty, without even the null slot. No object
	// index is valid afterwards, not even 0.
	if (num == -1) {
		return;
	}
	// every class name takes at least its length
	CheckCount(num, 4, "kaRestoreGame::CreateObjects");
	// One slot more than the count, for the null object at 0. All slots are set to null before the
	// first object is made, so that freeing after a failure meets only null or finished pointers.
	objects.SetNum(num + 1);
	for (int i = 0; i <= num; i++) {
		objects[i] = nullptr;
	}

	// objects of one class tend to follow each other in the table: the last
	// class found is tried before the class list is searched
	kaStr classname, lastname;
	const kaTypeInfo *type = nullptr;
	for (int i = 1; i <= num; i++) {
		ReadString(classname);
		if (!type || classname.Length() != lastname.Length() || classname.Cmp(lastname.c_str()) != 0) {
			type = kaClass::GetClass(classname.c_str());
			lastname = classname;
		}
		if (!type) {
			Error("kaRestoreGame::CreateObjects: Unknown class '%s'", classname.c_str());
		}
		kaClass *obj;
		try {
			obj = type->createFunc();  // an abstract class raises its game error
		} catch (...) {
			// An error raised inside createFunc does not pass through this reader's Error, so the
			// objects made so far are freed here before it goes on.
			FreeObjects();
			throw;
		}
		if (!obj) {
			Error("kaRestoreGame::CreateObjects: could not create an object of class '%s'", classname.c_str());
		}
		objects[i] = obj;
	}
}

// Reads base class data first, as CallSave_r wrote it, and skips a class that merely inherits its
// Restore.
void kaRestoreGame::CallRestore_r(const kaTypeInfo *cls, kaClass *obj) {
	if (cls->superType) {
		CallRestore_r(cls->superType, obj);
		if (cls->superType->restoreFunc == cls->restoreFunc) {
			return;
		}
	}
	(obj->*cls->restoreFunc)(this);
}

// CreateObjects has to run first. The sound world comes before the objects because ReadEmitter
// looks emitters up in it, and the order must stay that of kaSaveGame::Close.
void kaRestoreGame::RestoreObjects() {
	ReadSoundCommands();
	gameCore->RestoreTraceModels(this);
	for (int i = 1; i < objects.Num(); i++) {
		// Remembered so that ReadIntWithin can name the entity whose data is bad.
		restoring = objects[i];
		try {
			CallRestore_r(objects[i]->GetType(), objects[i]);
		} catch (...) {
			// After an error of this reader the object is already deleted, so the pointer must not
			// outlive the throw.
			restoring = nullptr;
			throw;
		}
	}
	restoring = nullptr;
	restoredEntities.Clear();
	// The entities are gathered in table order, and only after every object has been read.
	for (int i = 1; i < objects.Num(); i++) {
		if (kaEntity *ent = gameCore->AsEntity(objects[i])) {
			restoredEntities.Append(ent);
		}
	}
}

void kaRestoreGame::ReadObject(kaClass *&obj) {
	int index;
	ReadInt(index);
	// Index 0 is valid and gives null. The object handed out may not be restored yet, so a Restore
	// should keep the pointer and not depend on the object's contents.
	if (index < 0 || index >= objects.Num()) {
		Error("kaRestoreGame::ReadObject: invalid object index");
	}
	obj = objects[index];
}

void kaRestoreGame::ReadStaticObject(kaClass &obj) {
	CallRestore_r(obj.GetType(), &obj);
}

void kaRestoreGame::Read(void *buffer, int len) {
	ReadExact(buffer, len);
}

// Both limits are allowed values. Outside RestoreObjects, or when the object being restored is no
// entity, the message names no holder.
int kaRestoreGame::ReadIntWithin(int lowest, int highest, const char *what) {
	int value;
	ReadInt(value);
	if (value < lowest || value > highest) {
		kaEntity *holder = restoring ? gameCore->AsEntity(restoring) : nullptr;
		if (holder) {
			Error("the %s '%s' has %s %d in the save game", restoring->GetClassname(), gameCore->GetEntityName(holder),
				what, value);
		}
		Error("the save game has %s %d", what, value);
	}
	return value;
}

void kaRestoreGame::ReadJoint(jointHandle_t &value) {
	ReadInt(value);
}

void kaRestoreGame::ReadShort(short &value) {
	int16_t word;
	ReadExact(&word, 2);
	value = word;
}

void kaRestoreGame::ReadByte(byte &value) {
	ReadExact(&value, 1);
}

void kaRestoreGame::ReadSignedChar(signed char &value) {
	ReadExact(&value, 1);
}

void kaRestoreGame::ReadString(kaStr &string) {
	int len;
	ReadInt(len);
	// Checked before the string is sized, so a damaged length cannot ask for more memory than the
	// file has bytes left.
	if (len < 0 || len > BytesLeft()) {
		Error("kaRestoreGame::ReadString: invalid length");
	}
	// Filling with spaces sizes the string to len; the characters are then read over them. An
	// empty string skips the read.
	string.Fill(' ', len);
	if (len > 0) {
		ReadExact(&string[0], len);
	}
}

void kaRestoreGame::ReadVec2(kaVec2 &vec) {
	ReadExact(&vec, sizeof(vec));
}

void kaRestoreGame::ReadVec3(kaVec3 &vec) {
	ReadExact(&vec, sizeof(vec));
}

void kaRestoreGame::ReadVec4(kaVec4 &vec) {
	ReadExact(&vec, sizeof(vec));
}

void kaRestoreGame::ReadVec6(kaVec6 &vec) {
	ReadExact(&vec, sizeof(vec));
}

void kaRestoreGame::ReadWinding(kaWinding &winding) {
	int num;
	ReadInt(num);
	// Any negative count gives an empty winding, not an error.
	if (num < 0) {
		winding.SetNumPoints(0);
		return;
	}
	CheckCount(num, int(sizeof(kaVec5)), "kaRestoreGame::ReadWinding");
	winding.SetNumPoints(num);
	// Compared again because sizing may fall short, and the loop below would then write past the
	// points.
	if (winding.GetNumPoints() != num) {
		Error("kaRestoreGame::ReadWinding: no memory for %d points", num);
	}
	for (int i = 0; i < num; i++) {
		ReadExact(&winding[i], sizeof(kaVec5));
	}
}

void kaRestoreGame::ReadBounds(kaBounds &bounds) {
	ReadExact(&bounds, sizeof(bounds));
}

void kaRestoreGame::ReadMat3(kaMat3 &mat) {
	ReadExact(&mat, sizeof(mat));
}

void kaRestoreGame::ReadAngles(kaAngles &angles) {
	ReadExact(&angles, sizeof(angles));
}

void kaRestoreGame::ReadDict(kaDict *dict) {
	int num;
	ReadInt(num);
	// A dictionary saved as null leaves the target as it was, old pairs included.
	if (num < 0) {
		return;
	}
	// every pair takes at least its two lengths
	CheckCount(num, 8, "kaRestoreGame::ReadDict");
	// When the caller passes null the pairs are still read, into a throwaway dictionary, so the
	// file position ends up behind them.
	kaDict scratch;
	kaDict *target = dict ? dict : &scratch;
	target->Clear();
	kaStr key, value;
	for (int i = 0; i < num; i++) {
		ReadString(key);
		ReadString(value);
		target->Set(key.c_str(), value.c_str());
	}
}

// An empty name gives null without asking the declaration manager. The caller's makeDefault is
// passed on: true for particles and effects, false for model definitions.
const kaDecl *kaRestoreGame::ReadDeclName(int type, bool makeDefault) {
	kaStr name;
	ReadString(name);
	if (!name.Length()) {
		return nullptr;
	}
	return declManager->FindType(declType_t(type), name.c_str(), makeDefault);
}

void kaRestoreGame::ReadMaterial(const kaMaterial *&material) {
	kaStr name;
	ReadString(name);
	material = name.Length() ? declManager->FindMaterial(name.c_str(), true) : nullptr;
}

void kaRestoreGame::ReadSkin(const kaDeclSkin *&skin) {
	kaStr name;
	ReadString(name);
	skin = name.Length() ? declManager->FindSkin(name.c_str(), true) : nullptr;
}

void kaRestoreGame::ReadSoundShader(const kaSoundShader *&shader) {
	kaStr name;
	ReadString(name);
	shader = name.Length() ? declManager->FindSound(name.c_str(), true) : nullptr;
}

void kaRestoreGame::ReadParticle(const kaDeclParticle *&particle) {
	particle = static_cast<const kaDeclParticle *>(ReadDeclName(DECL_PARTICLE, true));
}

void kaRestoreGame::ReadFX(const kaDeclFX *&fx) {
	fx = static_cast<const kaDeclFX *>(ReadDeclName(DECL_FX, true));
}

void kaRestoreGame::ReadModelDef(const kaDeclModelDef *&modelDef) {
	modelDef = reinterpret_cast<const kaDeclModelDef *>(ReadDeclName(DECL_MODELDEF, false));
}

kaSoundEmitter *kaRestoreGame::ReadEmitter() {
	int index = 0;
	ReadInt(index);
	kaSoundEmitter *emitter = gameCore->GetSoundEmitter(index);
	// Null is an acceptable answer only for index 0. Any other index without an emitter means the
	// file and the restored sound world disagree.
	if (!emitter && index != 0) {
		Error("kaRestoreGame::ReadEmitter: sound emitter %d is not in the restored sound world", index);
	}
	return emitter;
}

void kaRestoreGame::ReadRenderLight(renderLight_s &renderLight) {
	ReadMat3(renderLight.axis);
	ReadVec3(renderLight.origin);
	ReadInt(renderLight.hideInViewId);
	ReadInt(renderLight.onlyInViewId);
	ReadBool(renderLight.noShadows);
	ReadBool(renderLight.noSpecular);
	ReadBool(renderLight.pointLight);
	ReadBool(renderLight.parallel);
	ReadVec3(renderLight.lightRadius);
	ReadVec3(renderLight.lightCenter);
	ReadVec3(renderLight.target);
	ReadVec3(renderLight.right);
	ReadVec3(renderLight.up);
	ReadVec3(renderLight.start);
	ReadVec3(renderLight.end);
	// Not in the file, so it is cleared here and does not keep a stale pointer.
	renderLight.prelightModel = nullptr;
	ReadInt(renderLight.lightId);
	ReadMaterial(renderLight.material);
	for (float &parm : renderLight.shaderParms) {
		ReadFloat(parm);
	}
	renderLight.soundEmitter = ReadEmitter();
}

void kaRestoreGame::ReadRenderView(renderView_s &view) {
	ReadInt(view.viewId);
	ReadInt(view.x);
	ReadInt(view.y);
	ReadInt(view.width);
	ReadInt(view.height);
	ReadFloat(view.fov_x);
	ReadFloat(view.fov_y);
	ReadVec3(view.viewOrigin);
	ReadMat3(view.viewAxis);
	ReadBool(view.squeezeNearPlane);
	ReadInt(view.time);
	for (float &parm : view.shaderParms) {
		ReadFloat(parm);
	}
}

void kaRestoreGame::ReadUsercmd(usercmd_t &usercmd) {
	// The readers take references to int and short, so values pass through these two and are
	// converted on assignment to the fields.
	int word;
	short half;
	ReadInt(word);
	usercmd.gameFrame = word;
	ReadInt(word);
	usercmd.gameTime = word;
	ReadInt(word);
	usercmd.duplicateCount = word;
	ReadByte(usercmd.buttons);
	ReadExact(&usercmd.forwardmove, 1);
	ReadExact(&usercmd.rightmove, 1);
	ReadExact(&usercmd.upmove, 1);
	for (int16_t &angle : usercmd.angles) {
		ReadShort(half);
		angle = half;
	}
	ReadShort(half);
	usercmd.mx = half;
	ReadShort(half);
	usercmd.my = half;
	ReadByte(usercmd.impulse);
	ReadByte(usercmd.flags);
	ReadInt(word);
	usercmd.sequence = word;
}

void kaRestoreGame::ReadContactInfo(contactInfo_t &contactInfo) {
	int type;
	ReadInt(type);
	// The range is checked on the plain int, before the cast, so the enum never holds a value
	// outside its list.
	if (type < CONTACT_NONE || type > CONTACT_TRM_VERTEX) {
		Error("kaRestoreGame::ReadContactInfo: invalid contact type %d", type);
	}
	contactInfo.type = contactType_t(type);
	ReadVec3(contactInfo.point);
	ReadVec3(contactInfo.normal);
	ReadFloat(contactInfo.dist);
	ReadInt(contactInfo.contents);
	ReadMaterial(contactInfo.material);
	ReadInt(contactInfo.modelFeature);
	ReadInt(contactInfo.trmFeature);
	ReadInt(contactInfo.entityNum);
	ReadInt(contactInfo.id);
}

void kaRestoreGame::ReadTrace(trace_s &trace) {
	ReadFloat(trace.fraction);
	ReadVec3(trace.endPos);
	ReadMat3(trace.endAxis);
	ReadContactInfo(trace.contact);
}

namespace {

// Whether the counts and the used slots' indexes stay inside the record, as
// the collision code that walks a trace model relies on.
bool TraceModelIsSound(const kaTraceModel &trace) {
	// The counts are checked first because the loops below use them as array limits.
	if (trace.numVerts < 0 || trace.numVerts > TRM_MAX_VERTS || trace.numEdges < 0 ||
		trace.numEdges > TRM_MAX_EDGES || trace.numPolys < 0 || trace.numPolys > TRM_MAX_POLYS) {
		return false;
	}
	// Edges are numbered from 1, so 12 edges occupy slots 1 to 12. Slot 0 and the unused slots are
	// not checked.
	for (int i = 1; i <= trace.numEdges; i++) {
		for (int v : trace.edges[i].v) {
			if (v < 0 || v >= trace.numVerts) {
				return false;
			}
		}
	}
	for (int i = 0; i < trace.numPolys; i++) {
		const trmPoly_s &poly = trace.polys[i];
		// a polygon has three edges at least: its first edge gives its plane
		if (poly.numEdges < 3 || poly.numEdges > TRM_MAX_POLYEDGES) {
			return false;
		}
		for (int j = 0; j < poly.numEdges; j++) {
			const int edge = poly.edges[j];
			// A polygon may name an edge with either sign, which rules out 0. With 12 edges, -12
			// to -1 and 1 to 12 pass.
			if (edge == 0 || edge < -trace.numEdges || edge > trace.numEdges) {
				return false;
			}
		}
	}
	return true;
}

}  // namespace

// The loops run over the whole arrays, as the writer's do, and not up to the counts just read. A
// bad count thus cannot lead a read out of bounds, and the checks can wait until the record is
// complete.
void kaRestoreGame::ReadTraceModel(kaTraceModel &trace) {
	int type;
	ReadInt(type);
	if (type < TRMS_INVALID || type > TRMS_CUSTOM) {
		Error("kaRestoreGame::ReadTraceModel: invalid trace model");
	}
	trace.type = trmShape_t(type);
	ReadInt(trace.numVerts);
	for (kaVec3 &vert : trace.verts) {
		ReadVec3(vert);
	}
	ReadInt(trace.numEdges);
	for (trmEdge_s &edge : trace.edges) {
		ReadInt(edge.v[0]);
		ReadInt(edge.v[1]);
		ReadVec3(edge.normal);
	}
	ReadInt(trace.numPolys);
	for (trmPoly_s &poly : trace.polys) {
		ReadVec3(poly.normal);
		ReadFloat(poly.dist);
		ReadBounds(poly.bounds);
		ReadInt(poly.numEdges);
		for (int &edge : poly.edges) {
			ReadInt(edge);
		}
	}
	ReadVec3(trace.offset);
	ReadBounds(trace.bounds);
	ReadBool(trace.isConvex);
	byte fill[TRACE_MODEL_FILL];
	// The fill bytes are read and dropped, to leave the file at the start of the next record.
	ReadExact(fill, sizeof(fill));
	if (!TraceModelIsSound(trace)) {
		Error("kaRestoreGame::ReadTraceModel: invalid trace model");
	}
}

void kaRestoreGame::ReadBuildNumber() {
	ReadInt(buildNumber);
}

void kaRestoreGame::ReadSoundCommands() {
	// the sound world raises its own errors on a bad record: the objects
	// made so far go with the restore, as with the reader's own errors
	try {
		gameCore->ReadSoundWorld(file);
	} catch (...) {
		FreeObjects();
		throw;
	}
}
