// The entity slots as every part of the game reaches them: their numbers,
// the table of what each slot holds, and the checked reference to an entity
// that resolves through that table. The game object is the table
// (kaGameLocal derives from kaEntitySlots); `gameEntitySlots` names it for
// those that need no more of the game object.
#pragma once

class kaEntity;

// Entity slots: the clients take 0 to 31, other entities 32 to 4093; 4094 is
// the world and 4095 means none. A spawn id keeps the slot number in its low
// 12 bits and the slot's spawn count above them.
const int GENTITYNUM_BITS = 12;
const int MAX_GENTITIES = 1 << GENTITYNUM_BITS;
const int ENTITYNUM_NONE = MAX_GENTITIES - 1;
const int ENTITYNUM_WORLD = MAX_GENTITIES - 2;

const int MAX_CLIENTS = 32;
const int ENTITYNUM_MAX_NORMAL = MAX_GENTITIES - 2;
// spawn ids keep the slot's spawn count above the entity number
const int SPAWNCOUNT_LIMIT = 1 << (32 - GENTITYNUM_BITS);

// The spawn count part of a spawn id.
inline int SpawnCountOf(int spawnId) {
	return int(unsigned(spawnId) >> GENTITYNUM_BITS);
}

// What each slot holds: the entity (null when free) and the slot's spawn
// count (-1 when free).
class kaEntitySlots {
public:
	kaEntity *entities[MAX_GENTITIES];
	int spawnIds[MAX_GENTITIES];

	// The entity's spawn id: its slot and the slot's spawn count.
	int GetSpawnId(const kaEntity *ent) const;
};

extern kaEntitySlots &gameEntitySlots;

// A checked reference to an entity: the entity's spawn id, which names the
// slot and the spawn count it had, so that a reference to an entity whose
// slot was taken by another resolves to null.
template <class type>
class kaEntityPtr {
public:
	kaEntityPtr() = default;
	kaEntityPtr &operator=(type *ent);
	bool SetSpawnId(int id);
	int GetSpawnId() const { return spawnId; }
	int GetEntityNum() const { return spawnId & (MAX_GENTITIES - 1); }
	bool IsValid() const;
	type *GetEntity() const;
	type *operator->() const { return GetEntity(); }
	operator type *() const { return GetEntity(); }

private:
	int spawnId = 0;
};

template <class type>
kaEntityPtr<type> &kaEntityPtr<type>::operator=(type *ent) {
	spawnId = ent ? gameEntitySlots.GetSpawnId(ent) : 0;
	return *this;
}

template <class type>
bool kaEntityPtr<type>::SetSpawnId(int id) {
	// the slot must still hold the entity of that spawn count
	if (id == spawnId) {
		return false;
	}
	if (SpawnCountOf(id) == gameEntitySlots.spawnIds[id & (MAX_GENTITIES - 1)]) {
		spawnId = id;
		return true;
	}
	return false;
}

template <class type>
bool kaEntityPtr<type>::IsValid() const {
	return spawnId != 0 && gameEntitySlots.spawnIds[spawnId & (MAX_GENTITIES - 1)] == SpawnCountOf(spawnId);
}

template <class type>
type *kaEntityPtr<type>::GetEntity() const {
	const int entityNum = spawnId & (MAX_GENTITIES - 1);
	if (spawnId != 0 && gameEntitySlots.spawnIds[entityNum] == SpawnCountOf(spawnId)) {
		return static_cast<type *>(gameEntitySlots.entities[entityNum]);
	}
	return nullptr;
}
