// The program's immediates by kind and value: an open table probed in line,
// so that looking up a number builds no string and allocates nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class kaTypeDef;
class kaVarDef;

class kaImmediateIndex {
public:
	// An immediate's key: its type and value bits (floats with -0 as 0), or a
	// string's characters as stored (cut to 127).
	struct Key {
		const kaTypeDef *type = nullptr;
		uint32_t words[3] = {0, 0, 0};
		std::string text;
		bool operator==(const Key &other) const {
			return type == other.type && words[0] == other.words[0] && words[1] == other.words[1] &&
			       words[2] == other.words[2] && text == other.text;
		}
	};

	// The definition filed under the key; null for none.
	kaVarDef *Find(const Key &key) const;
	// Files the definition under the key, in place of one filed before.
	void Set(const Key &key, kaVarDef *def);
	// Takes the key out when it is filed with this definition.
	void Remove(const Key &key, const kaVarDef *def);
	void Clear();
	int Num() const { return count; }

private:
	struct Slot {
		Key key;
		kaVarDef *def = nullptr;  // null: the slot is empty
		uint32_t hash = 0;
	};
	std::vector<Slot> slots;  // a power of two in size, at most half full
	int count = 0;

	static uint32_t Hash(const Key &key);
	// The slot holding the key, else the empty slot where it would go.
	size_t Probe(const Key &key, uint32_t hash) const;
	void Grow();
};
