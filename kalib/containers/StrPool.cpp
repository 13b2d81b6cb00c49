/*
 * Finds texts through stringHash, whose entries are positions in strings, so the list and the hash
 * have to change together. AllocString and CopyString raise a string's user count; FreeString
 * lowers it and destroys the string at zero.
 */
#include "kalib/containers/StrPool.h"

const kaPoolStr *kaStrPool::AllocString(const char *string) {
	int check;
	const int hash = HashOf(string, check);
	for (int i = stringHash.First(hash, check); i != -1; i = stringHash.Next(i, check)) {
		// Different texts can share both hash and check, so the text itself decides, under the
		// pool's case rule.
		if (Compare(*strings[i], string) == 0) {
			strings[i]->numUsers++;
			return strings[i];
		}
	}
	kaPoolStr *poolStr = new kaPoolStr;
	*static_cast<kaStr *>(poolStr) = string;
	poolStr->pool = this;
	poolStr->numUsers = 1;
	stringHash.Add(hash, strings.Append(poolStr), check);
	return poolStr;
}

const kaPoolStr *kaStrPool::CopyString(const kaPoolStr *poolStr) {
	assert(poolStr->numUsers >= 1);
	if (poolStr->pool == this) {
		// the pool owns its strings; callers only see them as const
		const_cast<kaPoolStr *>(poolStr)->numUsers++;
		return poolStr;
	}
	return AllocString(poolStr->c_str());
}

void kaStrPool::FreeString(const kaPoolStr *poolStr) {
	assert(poolStr->numUsers >= 1);
	assert(poolStr->pool == this);
	kaPoolStr *owned = const_cast<kaPoolStr *>(poolStr);
	if (--owned->numUsers > 0) {
		return;
	}
	int check;
	// Hashed before the delete below: owned and poolStr are the same object, and its text goes
	// with it.
	const int hash = HashOf(poolStr->c_str(), check);
	int i;
	for (i = stringHash.First(hash, check); i != -1; i = stringHash.Next(i, check)) {
		if (Compare(*strings[i], poolStr->c_str()) == 0 && strings[i] == poolStr) {
			break;
		}
	}
	assert(i != -1);
	delete owned;
	strings.RemoveIndex(i);
	stringHash.RemoveIndex(hash, i);
}

void kaStrPool::Clear() {
	for (int i = 0; i < strings.Num(); i++) {
		// The destructor of kaPoolStr asserts a count of zero.
		strings[i]->numUsers = 0;
	}
	strings.DeleteContents(true);
	stringHash.Free();
}

int kaStrPool::Size() const {
	int size = int(sizeof(*this)) + strings.Allocated() + stringHash.Allocated();
	for (int i = 0; i < strings.Num(); i++) {
		size += strings[i]->Size();
	}
	return size;
}
