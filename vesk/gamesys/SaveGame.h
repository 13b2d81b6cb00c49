// The save-game streams: kaSaveGame writes the game state into a file and
// kaRestoreGame reads it back in the same order.
//
// A save body is untagged little-endian binary: the order of the calls is
// the format, and every Read reads exactly what the Write of the same name
// wrote. Game objects are written as indexes into an object table written
// near the front (0 is none); declarations, render models and GUIs by name,
// looked up again on load; sound emitters by their index in the game sound
// world. Records of the engine (render entities, lights and views, user
// commands, traces, trace models) are written field by field, so a save
// does not depend on the pointer size of the machine that wrote it.
//
// The order of use when saving: construct; WriteBuildNumber and the
// caller's header; AddObject for every object that will be referenced or
// saved; WriteObjectList; the caller's own fields and the event queues;
// Close, which writes the sound world, the trace-model cache and then each
// object's Save chain. Loading mirrors it: ReadBuildNumber and the header;
// CreateObjects; the caller's fields and the event queues; RestoreObjects.
//
// Everything read is outside input: lengths and counts are refused when the
// bytes left in the file cannot hold them, and a file that ends early is an
// error. Every failure of the reader is its restore error, which deletes
// the objects it made before it raises the game error.
#pragma once

#include <cstdint>

#include "kalib/Lib.h"
#include "kalib/containers/HashIndex.h"
#include "kalib/containers/List.h"
#include "kalib/services/File.h"

class kaAngles;
class kaBounds;
class kaClass;
class kaDecl;
class kaDeclFX;
class kaDeclModelDef;
class kaDeclParticle;
class kaDeclSkin;
class kaDict;
class kaEntity;
class kaMat3;
class kaMaterial;
class kaRenderModel;
class kaSoundEmitter;
class kaSoundShader;
class kaStr;
class kaTraceModel;
class kaTypeInfo;
class kaUserInterface;
class kaVec2;
class kaVec3;
class kaVec4;
class kaVec6;
class kaWinding;
struct contactInfo_t;
struct renderEntity_s;
struct renderLight_s;
struct renderView_s;
struct trace_s;
struct usercmd_t;

typedef int jointHandle_t;

// The build number every save starts with.
const int BUILD_NUMBER = 1305;

class kaSaveGame {
public:
	// Keeps the file (neither owned nor closed) and starts the object table
	// with its NULL entry.
	explicit kaSaveGame(kaFile *savefile);
	// Closes a stream that was not closed, unless an error is unwinding
	// through the save: then nothing more is written.
	~kaSaveGame() noexcept(false);
	kaSaveGame(const kaSaveGame &) = delete;
	kaSaveGame &operator=(const kaSaveGame &) = delete;

	// Writes the sound world, the trace-model cache and every object's Save
	// chain, then empties the table: a second Close writes nothing.
	void Close();

	// Adds an object to the table unless it is there already.
	void AddObject(const kaClass *obj);
	// The count of objects after NULL, then each one's class name.
	void WriteObjectList();

	void Write(const void *buffer, int len);
	void WriteInt(const int value) { Put(&value, 4); }
	void WriteJoint(const jointHandle_t value);
	void WriteShort(const short value);
	void WriteByte(const byte value);
	void WriteSignedChar(const signed char value);
	void WriteFloat(const float value) { Put(&value, 4); }
	void WriteBool(const bool value) {
		const unsigned char c = value ? 1 : 0;
		Put(&c, 1);
	}
	// Length and characters; null is the empty string.
	void WriteString(const char *string);
	void WriteVec2(const kaVec2 &vec);
	void WriteVec3(const kaVec3 &vec);
	void WriteVec4(const kaVec4 &vec);
	void WriteVec6(const kaVec6 &vec);
	void WriteWinding(const kaWinding &winding);
	void WriteBounds(const kaBounds &bounds);
	void WriteMat3(const kaMat3 &mat);
	void WriteAngles(const kaAngles &angles);
	// The object's index in the table; 0 for NULL and for an object that
	// is not in it.
	void WriteObject(const kaClass *obj);
	// The Save chain of an object that lives inside another one.
	void WriteStaticObject(const kaClass &obj);
	// -1 for NULL, else the pair count and each key and value.
	void WriteDict(const kaDict *dict);

	// References by name, "" for NULL.
	void WriteMaterial(const kaMaterial *material);
	void WriteSkin(const kaDeclSkin *skin);
	void WriteParticle(const kaDeclParticle *particle);
	void WriteFX(const kaDeclFX *fx);
	void WriteSoundShader(const kaSoundShader *shader);
	void WriteModelDef(const kaDeclModelDef *modelDef);
	void WriteModel(const kaRenderModel *model);
	// The GUI's name, the unique flag and the GUI's own state; "" for NULL.
	void WriteUserInterface(const kaUserInterface *ui, bool unique);

	void WriteRenderEntity(const renderEntity_s &renderEntity);
	void WriteRenderLight(const renderLight_s &renderLight);
	void WriteRenderView(const renderView_s &view);
	void WriteUsercmd(const usercmd_t &usercmd);
	void WriteContactInfo(const contactInfo_t &contactInfo);
	void WriteTrace(const trace_s &trace);
	// Always 2828 bytes: every slot, whatever the counts say.
	void WriteTraceModel(const kaTraceModel &trace);
	// Whether a clip model follows, then the clip model's own Save. The clip
	// model belongs to the physics, which gives it its Save and Restore.
	template <class ClipModel>
	void WriteClipModel(const ClipModel *clipModel) {
		WriteBool(clipModel != nullptr);
		if (clipModel) {
			clipModel->Save(this);
		}
	}

	void WriteBuildNumber();
	// The game sound world's state.
	void WriteSoundCommands();

private:
	kaFile *file;
	kaFile_Memory *memory;    // the file when it is a memory file (its fields go inline)
	kaList<const kaClass *> objects;
	kaHashIndex objectIndex;  // table indexes by object address
	int uncaughtAtStart;      // errors unwinding when the stream was made

	// The object's table index; -1 when it is not in the table.
	int FindObject(const kaClass *obj) const;
	int ObjectKey(const kaClass *obj) const;
	// Every field's bytes go through here.
	void Put(const void *bytes, int len) {
		if (memory) {
			memory->WriteInline(bytes, len);
		} else {
			file->Write(bytes, len);
		}
	}
	void PutString(const char *string);
	void CallSave_r(const kaTypeInfo *cls, const kaClass *obj);
	void WriteDeclName(const kaDecl *decl);
	void WriteEmitter(const kaSoundEmitter *emitter);
};

class kaRestoreGame {
public:
	// Keeps the file (neither owned nor closed).
	explicit kaRestoreGame(kaFile *savefile);
	// Frees the tables; the objects belong to the game.
	~kaRestoreGame();
	kaRestoreGame(const kaRestoreGame &) = delete;
	kaRestoreGame &operator=(const kaRestoreGame &) = delete;

	// Reads the object table and makes every object by its class name
	// (constructed, not spawned).
	void CreateObjects();
	// Reads the sound world and the trace-model cache, runs every object's
	// Restore chain in table order and collects the entities among them.
	void RestoreObjects();
	// Deletes the objects CreateObjects made, for a load abandoned before
	// RestoreObjects.
	void DeleteObjects();
	// The restore error: deletes the objects made, then raises the game error
	// (a save that does not restore is damaged or foreign: CAUSE_BAD_FORMAT).
	[[noreturn]] void Error(const char *fmt, ...) KA_PRINTF_LIKE(2, 3);

	void Read(void *buffer, int len);
	void ReadInt(int &value) {
		int32_t word;
		ReadExact(&word, 4);
		value = word;
	}
	// An int that must lie within lowest..highest, such as one of an
	// enumeration's values; any other is the restore error, naming what was
	// read and the entity whose restore reads it.
	int ReadIntWithin(int lowest, int highest, const char *what);
	void ReadJoint(jointHandle_t &value);
	void ReadShort(short &value);
	void ReadByte(byte &value);
	void ReadSignedChar(signed char &value);
	void ReadFloat(float &value) { ReadExact(&value, 4); }
	// Any non-zero byte is true.
	void ReadBool(bool &value) {
		unsigned char c;
		ReadExact(&c, 1);
		value = c != 0;
	}
	void ReadString(kaStr &string);
	void ReadVec2(kaVec2 &vec);
	void ReadVec3(kaVec3 &vec);
	void ReadVec4(kaVec4 &vec);
	void ReadVec6(kaVec6 &vec);
	// A negative count gives an empty winding.
	void ReadWinding(kaWinding &winding);
	void ReadBounds(kaBounds &bounds);
	void ReadMat3(kaMat3 &mat);
	void ReadAngles(kaAngles &angles);
	void ReadObject(kaClass *&obj);
	void ReadStaticObject(kaClass &obj);
	// A stored -1 leaves the dictionary as it is; otherwise it is cleared
	// and filled with the stored pairs.
	void ReadDict(kaDict *dict);

	// References by name; an empty name is NULL. Missing declarations come
	// back as their type's default, except model definitions (NULL).
	void ReadMaterial(const kaMaterial *&material);
	void ReadSkin(const kaDeclSkin *&skin);
	void ReadParticle(const kaDeclParticle *&particle);
	void ReadFX(const kaDeclFX *&fx);
	void ReadSoundShader(const kaSoundShader *&shader);
	// A sound emitter by its index in the restored sound world; null for 0,
	// the restore error for an index the world does not have.
	kaSoundEmitter *ReadEmitter();
	void ReadModelDef(const kaDeclModelDef *&modelDef);
	void ReadModel(kaRenderModel *&model);
	// The GUI by name from the GUI manager, then its saved state over it.
	void ReadUserInterface(kaUserInterface *&ui);

	void ReadRenderEntity(renderEntity_s &renderEntity);
	void ReadRenderLight(renderLight_s &renderLight);
	// Fields that are not saved keep their values.
	void ReadRenderView(renderView_s &view);
	void ReadUsercmd(usercmd_t &usercmd);
	void ReadContactInfo(contactInfo_t &contactInfo);
	void ReadTrace(trace_s &trace);
	void ReadTraceModel(kaTraceModel &trace);
	// A new default clip model restored from the stream, or NULL.
	template <class ClipModel>
	void ReadClipModel(ClipModel *&clipModel) {
		bool present;
		ReadBool(present);
		clipModel = nullptr;
		if (!present) {
			return;
		}
		ClipModel *restored = new ClipModel;
		try {
			restored->Restore(this);
		} catch (...) {
			delete restored;
			throw;
		}
		clipModel = restored;
	}

	void ReadBuildNumber();
	int GetBuildNumber() const { return buildNumber; }
	// Stops every sound of the game sound world and reads its state.
	void ReadSoundCommands();

	// The bytes between the read position and the end of the file.
	int BytesLeft() const;
	// The entities among the restored objects, in table order, filled by
	// RestoreObjects.
	const kaList<kaEntity *> &GetRestoredEntities() const { return restoredEntities; }
	// The objects CreateObjects made, in table order (index 0 is NULL).
	const kaList<kaClass *> &GetCreatedObjects() const { return objects; }
	// The object of the table whose restore chain runs, while RestoreObjects
	// runs one; null otherwise.
	kaClass *RestoringObject() const { return restoring; }

	int savegameVersion;  // the game reads its version into this after the build number

private:
	int buildNumber;
	kaList<kaEntity *> restoredEntities;
	kaFile *file;
	kaFile_Memory *memory;  // the file when it is a memory file (its fields come inline)
	kaList<kaClass *> objects;
	kaClass *restoring = nullptr;

	void CallRestore_r(const kaTypeInfo *cls, kaClass *obj);
	// Exactly len bytes, or the restore error; a short read leaves zeros.
	void ReadExact(void *buffer, int len) {
		if ((memory ? memory->ReadInline(buffer, len) : file->Read(buffer, len)) != len) {
			ReadFailed(buffer, len);
		}
	}
	[[noreturn]] void ReadFailed(void *buffer, int len);
	// A count read from the file, refused when count items of itemSize
	// bytes cannot be in what is left of it.
	void CheckCount(int count, int itemSize, const char *what);
	const kaDecl *ReadDeclName(int type, bool makeDefault);
	void FreeObjects();
};
