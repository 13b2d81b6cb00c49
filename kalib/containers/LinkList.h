// kaLinkList: an intrusive, circular, doubly linked list node. An object embeds
// one node per list it can be on and names itself the node's owner; a list is a
// node that serves as head (it has no owner). A detached node and an empty head
// point at themselves, so linking and unlinking never test for null and never
// allocate. Walk a list with Next from the head; a walk that removes the
// current element fetches its successor first.
#pragma once

#include <cstddef>

template <class type>
class kaLinkList {
public:
	kaLinkList() : head(this), next(this), prev(this), owner(nullptr) {}
	~kaLinkList() { Clear(); }
	kaLinkList(const kaLinkList &) = delete;
	kaLinkList &operator=(const kaLinkList &) = delete;

	bool IsLinked() const { return head != this; }
	// For a head: no element is linked to it.
	bool IsListEmpty() const { return head->next == head; }
	kaLinkList *ListHead() const { return head; }
	// The elements of the list this node is on (or heads).
	int Num() const;

	// A head detaches every element (they stay valid, detached); an element
	// leaves its list.
	void Clear();
	// Unlinks the node from its list and detaches it; a detached node is left as it is.
	void Remove();
	void InsertBefore(kaLinkList &node);
	void InsertAfter(kaLinkList &node);
	// Becomes the last or the first element of the list headed by node.
	void AddToEnd(kaLinkList &node) { InsertBefore(*node.head); }
	void AddToFront(kaLinkList &node) { InsertAfter(*node.head); }

	// The owner of the next node; null at the end of the list (and for a detached node).
	type *Next() const { return next == head ? nullptr : next->owner; }
	// The next node itself, null at the end of the list.
	kaLinkList *NextNode() const { return next == head ? nullptr : next; }
	// The previous node itself, null at the start of the list; a head's is its last node.
	kaLinkList *PrevNode() const { return prev == head ? nullptr : prev; }
	type *Owner() const { return owner; }
	void SetOwner(type *object) { owner = object; }

private:
	kaLinkList *head;
	kaLinkList *next;
	kaLinkList *prev;
	type *owner;
};

template <class type>
int kaLinkList<type>::Num() const {
	int num = 0;
	for (const kaLinkList *node = head->next; node != head; node = node->next) {
		num++;
	}
	return num;
}

template <class type>
void kaLinkList<type>::Clear() {
	if (head == this) {
		while (next != this) {
			next->Remove();
		}
	} else {
		Remove();
	}
}

template <class type>
void kaLinkList<type>::Remove() {
	prev->next = next;
	next->prev = prev;
	next = this;
	prev = this;
	head = this;
}

template <class type>
void kaLinkList<type>::InsertBefore(kaLinkList &node) {
	Remove();
	next = &node;
	prev = node.prev;
	node.prev = this;
	prev->next = this;
	head = node.head;
}

template <class type>
void kaLinkList<type>::InsertAfter(kaLinkList &node) {
	Remove();
	prev = &node;
	next = node.next;
	node.next = this;
	next->prev = this;
	head = node.head;
}
