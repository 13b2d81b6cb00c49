// The immediates' open table: linear probing, and removal that moves the
// followers of a run back so that no slot is marked as deleted.
#include "vesk/script/ProgramImmediates.h"

#include <utility>

namespace {

const size_t FIRST_SIZE = 1024;

}  // namespace

uint32_t kaImmediateIndex::Hash(const Key &key) {
	uint32_t h = uint32_t(reinterpret_cast<uintptr_t>(key.type)) * 0x9e3779b1u;
	h ^= key.words[0] * 0x85ebca77u;
	h ^= key.words[1] * 0xc2b2ae3du;
	h ^= key.words[2] * 0x27d4eb2fu;
	for (unsigned char c : key.text) {
		h = (h ^ c) * 0x01000193u;
	}
	// float bits end in zeros: mixed, so that the low bits the table uses
	// depend on every bit
	h ^= h >> 16;
	h *= 0x85ebca6bu;
	h ^= h >> 13;
	h *= 0xc2b2ae35u;
	return h ^ (h >> 16);
}

size_t kaImmediateIndex::Probe(const Key &key, uint32_t hash) const {
	const size_t mask = slots.size() - 1;
	size_t i = hash & mask;
	while (slots[i].def && !(slots[i].hash == hash && slots[i].key == key)) {
		i = (i + 1) & mask;
	}
	return i;
}

kaVarDef *kaImmediateIndex::Find(const Key &key) const {
	if (slots.empty()) {
		return nullptr;
	}
	return slots[Probe(key, Hash(key))].def;
}

void kaImmediateIndex::Set(const Key &key, kaVarDef *def) {
	if (size_t(count + 1) * 2 > slots.size()) {
		Grow();
	}
	const uint32_t hash = Hash(key);
	Slot &slot = slots[Probe(key, hash)];
	if (!slot.def) {
		slot.key = key;
		slot.hash = hash;
		count++;
	}
	slot.def = def;
}

void kaImmediateIndex::Remove(const Key &key, const kaVarDef *def) {
	if (slots.empty()) {
		return;
	}
	const size_t mask = slots.size() - 1;
	size_t hole = Probe(key, Hash(key));
	if (slots[hole].def != def || !def) {
		return;
	}
	slots[hole].def = nullptr;
	count--;
	// move back each follower whose home is not between the hole and it
	for (size_t j = (hole + 1) & mask; slots[j].def; j = (j + 1) & mask) {
		const size_t home = slots[j].hash & mask;
		const bool stays = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
		if (!stays) {
			slots[hole] = std::move(slots[j]);
			slots[j].def = nullptr;
			hole = j;
		}
	}
}

void kaImmediateIndex::Clear() {
	for (Slot &slot : slots) {
		slot.def = nullptr;
	}
	count = 0;
}

void kaImmediateIndex::Grow() {
	std::vector<Slot> old(slots.empty() ? FIRST_SIZE : slots.size() * 2);
	old.swap(slots);
	count = 0;
	for (Slot &slot : old) {
		if (slot.def) {
			Slot &to = slots[Probe(slot.key, slot.hash)];
			to = std::move(slot);
			count++;
		}
	}
}
