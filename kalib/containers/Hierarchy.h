// kaHierarchy: an intrusive tree node. An object embeds one and names itself
// the owner; a parent's children form a chain through sibling, starting at its
// child, the most recently attached first. Following GetNext from a root visits
// its tree in pre-order, so a node and its descendants form one run.
//
// A node whose parent does not list it (a copy of a linked node, say) is
// reported through kaLib::Error when it is detached, also when the parent's
// chain runs in a circle, instead of walking on for ever.
#pragma once

#include <cassert>
#include <cstddef>

#include "kalib/Lib.h"

template <class type>
class kaHierarchy {
public:
	kaHierarchy() : parent(nullptr), sibling(nullptr), child(nullptr), owner(nullptr) {}
	~kaHierarchy() { RemoveFromHierarchy(); }

	void SetOwner(type *object) { owner = object; }
	type *Owner() const { return owner; }
	kaHierarchy *GetParent() const { return parent; }
	kaHierarchy *GetChild() const { return child; }
	kaHierarchy *GetSibling() const { return sibling; }

	// Detaches the node (with its subtree) and makes it node's first child. The
	// node must not be node itself or one of node's ancestors.
	void AttachToParent(kaHierarchy &node);
	// Unlinks the node from its parent's chain; its own children stay with it.
	void DetachFromParent();
	// Detaches the node; its children move up to its former parent, each
	// becoming the first child in turn, or become roots when it had none.
	void RemoveFromHierarchy();

	// The sibling that precedes this node; null for a first child or a root.
	kaHierarchy *GetPriorSibling() const;
	// The owner of the next node in pre-order, null at the end.
	type *GetNext() const;

private:
	kaHierarchy *parent;
	kaHierarchy *sibling;
	kaHierarchy *child;
	type *owner;

	// Takes the first child off this node's chain, leaving it without parent.
	kaHierarchy *TakeFirstChild();
};

template <class type>
void kaHierarchy<type>::AttachToParent(kaHierarchy &node) {
	for (const kaHierarchy *up = &node; up; up = up->parent) {
		assert( up != this );
	}
	DetachFromParent();
	parent = &node;
	sibling = node.child;
	node.child = this;
}

template <class type>
void kaHierarchy<type>::DetachFromParent() {
	if (parent) {
		kaHierarchy *prior = GetPriorSibling();
		if (prior) {
			prior->sibling = sibling;
		} else {
			parent->child = sibling;
		}
	}
	parent = nullptr;
	sibling = nullptr;
}

template <class type>
kaHierarchy<type> *kaHierarchy<type>::TakeFirstChild() {
	kaHierarchy *first = child;
	child = first->sibling;
	first->parent = nullptr;
	first->sibling = nullptr;
	return first;
}

template <class type>
void kaHierarchy<type>::RemoveFromHierarchy() {
	kaHierarchy *formerParent = parent;
	DetachFromParent();
	while (child) {
		kaHierarchy *node = TakeFirstChild();
		if (formerParent) {
			node->AttachToParent(*formerParent);
		}
	}
}

template <class type>
kaHierarchy<type> *kaHierarchy<type>::GetPriorSibling() const {
	if (!parent || parent->child == this) {
		return nullptr;
	}
	// a marker left at steps 1, 2, 4, 8, ... is met again only when the
	// chain runs in a circle
	const kaHierarchy *marker = nullptr;
	int steps = 0, nextMark = 1;
	for (kaHierarchy *node = parent->child; node && node != marker; node = node->sibling) {
		if (node->sibling == this) {
			return node;
		}
		if (++steps == nextMark) {
			marker = node;
			nextMark *= 2;
		}
	}
	kaLib::Error("kaHierarchy::GetPriorSibling: could not find node in parent's list of children");
}

template <class type>
type *kaHierarchy<type>::GetNext() const {
	if (child) {
		return child->owner;
	}
	for (const kaHierarchy *node = this; node; node = node->parent) {
		if (node->sibling) {
			return node->sibling->owner;
		}
	}
	return nullptr;
}
