// kaBTree: a B-tree whose leaves hold the objects in ascending key order. An
// inner node's key is the largest key below it, so a search descends into the
// first child whose key is at least the one sought. Inner nodes other than the
// root have between 2 and maxChildrenPerNode children between operations: Add
// splits full nodes on its way down, Remove merges thinned nodes on its way up.
// Nodes come from a pool of 128-node blocks. Keys are compared with < and >=.
#pragma once

#include <cassert>

#include "kalib/containers/BlockAlloc.h"

template <class objType, class keyType>
class kaBTreeNode {
public:
	keyType key;         // a leaf's own key; an inner node's largest key below it
	objType *object;     // the object of a leaf; null in inner nodes
	kaBTreeNode *parent;  // null for the root
	kaBTreeNode *next;    // next sibling, in key order
	kaBTreeNode *prev;
	int numChildren;
	kaBTreeNode *firstChild;  // the smallest keys
	kaBTreeNode *lastChild;   // the largest keys
};

template <class objType, class keyType, int maxChildrenPerNode>
class kaBTree {
public:
	typedef kaBTreeNode<objType, keyType> node_t;

	kaBTree() : root(nullptr) {}
	~kaBTree() { Shutdown(); }
	kaBTree(const kaBTree &) = delete;
	kaBTree &operator=(const kaBTree &) = delete;

	// Required before the first Add.
	void Init() { root = AllocNode(); }
	void Shutdown() {
		nodePool.Shutdown();
		root = nullptr;
	}

	// Inserts a leaf and returns it; an equal key goes in front of the first
	// leaf of that key in its parent.
	node_t *Add(objType *object, keyType key);
	// Removes a leaf returned by Add; the object is not touched.
	void Remove(node_t *node);
	// The object with the smallest key >= key, or null.
	objType *FindSmallestAtLeast(keyType key) const;
	// Gives a leaf returned by Add a new object and key; the leaves end in the
	// order Remove(node) then Add(object, key) gives them. Where the new key
	// still lies between the leaf's neighbours the leaf stays and only the keys
	// above it change, which spares the walk down and the merges and splits.
	// Returns the leaf that holds the object now.
	node_t *Rekey(node_t *node, objType *object, keyType key);

	const node_t *GetRoot() const { return root; }
	int GetNodeCount() const { return nodePool.GetAllocCount(); }

private:
	node_t *root;
	kaBlockAlloc<node_t, 128> nodePool;

	node_t *AllocNode();
	void FreeNode(node_t *node) { nodePool.Free(node); }
	// Moves the first half of node's children into a new node just before it.
	void SplitNode(node_t *node);
	// Moves node1's children in front of its next sibling node2's, drops node1.
	node_t *MergeNodes(node_t *node1, node_t *node2);
	// Whether the leaf before node, if any, has a key below key, and the leaf
	// after it, if any, one of at least key.
	static bool PrecededBelow(const node_t *node, keyType key);
	static bool FollowedAtLeast(const node_t *node, keyType key);
	// Link child into sibling's parent just before or just after sibling.
	static void LinkBefore(node_t *child, node_t *sibling);
	static void LinkAfter(node_t *child, node_t *sibling);
};

template <class objType, class keyType, int maxChildrenPerNode>
kaBTreeNode<objType, keyType> *kaBTree<objType, keyType, maxChildrenPerNode>::AllocNode() {
	node_t *node = nodePool.Alloc();
	node->key = keyType();
	node->object = nullptr;
	node->parent = nullptr;
	node->next = nullptr;
	node->prev = nullptr;
	node->numChildren = 0;
	node->firstChild = nullptr;
	node->lastChild = nullptr;
	return node;
}

template <class objType, class keyType, int maxChildrenPerNode>
void kaBTree<objType, keyType, maxChildrenPerNode>::LinkBefore(node_t *child, node_t *sibling) {
	node_t *parent = sibling->parent;
	child->parent = parent;
	child->next = sibling;
	child->prev = sibling->prev;
	if (sibling->prev) {
		sibling->prev->next = child;
	} else {
		parent->firstChild = child;
	}
	sibling->prev = child;
	parent->numChildren++;
}

template <class objType, class keyType, int maxChildrenPerNode>
void kaBTree<objType, keyType, maxChildrenPerNode>::LinkAfter(node_t *child, node_t *sibling) {
	node_t *parent = sibling->parent;
	child->parent = parent;
	child->prev = sibling;
	child->next = sibling->next;
	if (sibling->next) {
		sibling->next->prev = child;
	} else {
		parent->lastChild = child;
	}
	sibling->next = child;
	parent->numChildren++;
}

template <class objType, class keyType, int maxChildrenPerNode>
kaBTreeNode<objType, keyType> *kaBTree<objType, keyType, maxChildrenPerNode>::Add(objType *object, keyType key) {
	assert( root != NULL );
	if (root->numChildren >= maxChildrenPerNode) {
		// the tree grows at the top: a new root over the split old one
		node_t *newRoot = AllocNode();
		newRoot->key = root->key;
		newRoot->firstChild = root;
		newRoot->lastChild = root;
		newRoot->numChildren = 1;
		root->parent = newRoot;
		SplitNode(root);
		root = newRoot;
	}

	node_t *leaf = AllocNode();
	leaf->key = key;
	leaf->object = object;

	for (node_t *node = root->firstChild; node; node = node->firstChild) {
		if (node->parent->key < key) {
			node->parent->key = key;
		}
		while (node->next && node->key < key) {
			node = node->next;
		}
		if (node->object) {
			if (node->key < key) {
				LinkAfter(leaf, node);
			} else {
				LinkBefore(leaf, node);
			}
			return leaf;
		}
		if (node->numChildren >= maxChildrenPerNode) {
			SplitNode(node);
			if (node->prev->key >= key) {
				node = node->prev;
			}
		}
	}

	// the tree is empty
	assert( root->numChildren == 0 );
	leaf->parent = root;
	root->firstChild = leaf;
	root->lastChild = leaf;
	root->numChildren = 1;
	root->key = key;
	return leaf;
}

template <class objType, class keyType, int maxChildrenPerNode>
void kaBTree<objType, keyType, maxChildrenPerNode>::Remove(node_t *node) {
	assert( node->object != NULL );
	node_t *parent = node->parent;
	if (node->prev) {
		node->prev->next = node->next;
	} else {
		parent->firstChild = node->next;
	}
	if (node->next) {
		node->next->prev = node->prev;
	} else {
		parent->lastChild = node->prev;
	}
	parent->numChildren--;

	// thinned nodes merge with a sibling on the way up
	for (; parent != root && parent->numChildren <= 1; parent = parent->parent) {
		if (parent->next) {
			parent = MergeNodes(parent, parent->next);
		} else if (parent->prev) {
			parent = MergeNodes(parent->prev, parent);
		}
		if (parent->lastChild->key < parent->key) {
			parent->key = parent->lastChild->key;
		}
		if (parent->numChildren > maxChildrenPerNode) {
			SplitNode(parent);
			break;
		}
	}
	// the keys above may have been the removed one
	for (; parent && parent->lastChild; parent = parent->parent) {
		if (parent->lastChild->key < parent->key) {
			parent->key = parent->lastChild->key;
		}
	}

	FreeNode(node);

	if (root->numChildren == 1 && root->firstChild->object == nullptr) {
		node_t *oldRoot = root;
		root = root->firstChild;
		root->parent = nullptr;
		FreeNode(oldRoot);
	}
}

template <class objType, class keyType, int maxChildrenPerNode>
objType *kaBTree<objType, keyType, maxChildrenPerNode>::FindSmallestAtLeast(keyType key) const {
	assert( root != NULL );
	for (node_t *node = root->firstChild; node; node = node->firstChild) {
		while (node->next && node->key < key) {
			node = node->next;
		}
		if (node->object) {
			return node->key >= key ? node->object : nullptr;
		}
	}
	return nullptr;
}

template <class objType, class keyType, int maxChildrenPerNode>
bool kaBTree<objType, keyType, maxChildrenPerNode>::PrecededBelow(const node_t *node, keyType key) {
	// the nearest ancestor with an earlier sibling: that sibling's key is the
	// largest below it, the key of the leaf just before
	while (node && !node->prev) {
		node = node->parent;
	}
	return !node || node->prev->key < key;
}

template <class objType, class keyType, int maxChildrenPerNode>
bool kaBTree<objType, keyType, maxChildrenPerNode>::FollowedAtLeast(const node_t *node, keyType key) {
	while (node && !node->next) {
		node = node->parent;
	}
	if (!node) {
		return true;
	}
	// the first leaf below the later sibling
	for (node = node->next; node->firstChild; node = node->firstChild) {
	}
	return node->key >= key;
}

template <class objType, class keyType, int maxChildrenPerNode>
kaBTreeNode<objType, keyType> *kaBTree<objType, keyType, maxChildrenPerNode>::Rekey(node_t *node, objType *object,
	keyType key) {
	assert( node->object != NULL );
	// Add puts a key in front of every equal one: the leaf before must be
	// below the key, the leaf after at least it (a larger key is already
	// above the one before, a smaller or equal one below the one after)
	const bool stays = node->key < key ? FollowedAtLeast(node, key) : PrecededBelow(node, key);
	if (!stays) {
		Remove(node);
		return Add(object, key);
	}
	node->key = key;
	node->object = object;
	for (node_t *parent = node->parent; parent; parent = parent->parent) {
		if (parent->key == parent->lastChild->key) {
			break;
		}
		parent->key = parent->lastChild->key;
	}
	return node;
}

template <class objType, class keyType, int maxChildrenPerNode>
void kaBTree<objType, keyType, maxChildrenPerNode>::SplitNode(node_t *node) {
	assert( node->parent->numChildren < maxChildrenPerNode );
	node_t *newNode = AllocNode();

	const int take = node->numChildren / 2;
	node_t *child = node->firstChild;
	child->parent = newNode;
	for (int i = 1; i < take; i++) {
		child = child->next;
		child->parent = newNode;
	}
	newNode->key = child->key;
	newNode->numChildren = take;
	newNode->firstChild = node->firstChild;
	newNode->lastChild = child;

	node->numChildren -= take;
	node->firstChild = child->next;
	node->firstChild->prev = nullptr;
	child->next = nullptr;

	LinkBefore(newNode, node);
}

template <class objType, class keyType, int maxChildrenPerNode>
kaBTreeNode<objType, keyType> *kaBTree<objType, keyType, maxChildrenPerNode>::MergeNodes(node_t *node1, node_t *node2) {
	assert( node1->parent == node2->parent );
	assert( node1->next == node2 && node2->prev == node1 );
	assert( node1->object == NULL && node2->object == NULL );
	assert( node1->numChildren >= 1 && node2->numChildren >= 1 );

	node_t *child = node1->firstChild;
	for (; child->next; child = child->next) {
		child->parent = node2;
	}
	child->parent = node2;
	child->next = node2->firstChild;
	node2->firstChild->prev = child;
	node2->firstChild = node1->firstChild;
	node2->numChildren += node1->numChildren;

	if (node1->prev) {
		node1->prev->next = node2;
	} else {
		node1->parent->firstChild = node2;
	}
	node2->prev = node1->prev;
	node2->parent->numChildren--;

	FreeNode(node1);
	return node2;
}
