#include "kalib/containers/LinkList.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Item {
	explicit Item(int id) : id(id) { node.SetOwner(this); }
	int id;
	kaLinkList<Item> node;
};

// The ids along the list from its head, checking the back links on the way.
std::vector<int> Ids(const kaLinkList<Item> &head) {
	std::vector<int> ids;
	for (Item *item = head.Next(); item; item = item->node.Next()) {
		EXPECT_EQ(item->node.ListHead(), &head);
		ids.push_back(item->id);
		if (ids.size() > 100) {
			break;  // a cycle
		}
	}
	return ids;
}

TEST(LinkList, DetachedNodesAndEmptyHeads) {
	kaLinkList<Item> head;
	Item a(1);
	EXPECT_FALSE(head.IsLinked());
	EXPECT_TRUE(head.IsListEmpty());
	EXPECT_EQ(head.Next(), nullptr);
	EXPECT_EQ(head.Num(), 0);
	EXPECT_EQ(head.Owner(), nullptr);
	// the next node of a detached node is its own head
	EXPECT_FALSE(a.node.IsLinked());
	EXPECT_EQ(a.node.Next(), nullptr);
	EXPECT_EQ(a.node.NextNode(), nullptr);
	EXPECT_EQ(a.node.PrevNode(), nullptr);
	EXPECT_EQ(head.PrevNode(), nullptr);
	a.node.Remove();
	EXPECT_FALSE(a.node.IsLinked());
	EXPECT_EQ(a.node.Owner(), &a);
}

TEST(LinkList, OrderOfInsertion) {
	kaLinkList<Item> head;
	Item a(1), b(2), c(3), d(4), e(5);
	a.node.AddToEnd(head);
	b.node.AddToEnd(head);
	c.node.AddToFront(head);
	d.node.InsertBefore(b.node);
	e.node.InsertAfter(c.node);
	EXPECT_EQ(Ids(head), (std::vector<int>{ 3, 5, 1, 4, 2 }));
	EXPECT_EQ(head.Num(), 5);
	EXPECT_EQ(d.node.Num(), 5);
	EXPECT_TRUE(d.node.IsLinked());
	EXPECT_EQ(b.node.Next(), nullptr);
	EXPECT_EQ(head.NextNode(), &c.node);
	EXPECT_EQ(head.PrevNode(), &b.node);
	EXPECT_EQ(b.node.PrevNode(), &d.node);
	EXPECT_EQ(c.node.PrevNode(), nullptr);

	// moving an element within its list
	c.node.AddToEnd(head);
	EXPECT_EQ(Ids(head), (std::vector<int>{ 5, 1, 4, 2, 3 }));
	// a walk that removes the current element takes its successor first
	for (Item *item = head.Next(), *next; item; item = next) {
		next = item->node.Next();
		if (item->id % 2) {
			item->node.Remove();
		}
	}
	EXPECT_EQ(Ids(head), (std::vector<int>{ 4, 2 }));
}

TEST(LinkList, AddingToAnotherListLeavesTheFirstIntact) {
	kaLinkList<Item> first, second;
	Item a(1), b(2), c(3);
	a.node.AddToEnd(first);
	b.node.AddToEnd(first);
	c.node.AddToEnd(first);
	b.node.AddToEnd(second);
	EXPECT_EQ(Ids(first), (std::vector<int>{ 1, 3 }));
	EXPECT_EQ(Ids(second), (std::vector<int>{ 2 }));
	EXPECT_EQ(b.node.ListHead(), &second);
}

TEST(LinkList, DestroyingHeadOrElement) {
	Item a(1), b(2), c(3);
	{
		kaLinkList<Item> head;
		a.node.AddToEnd(head);
		b.node.AddToEnd(head);
		c.node.AddToEnd(head);
		{
			Item gone(9);
			gone.node.InsertAfter(a.node);
			EXPECT_EQ(Ids(head), (std::vector<int>{ 1, 9, 2, 3 }));
		}
		EXPECT_EQ(Ids(head), (std::vector<int>{ 1, 2, 3 }));
	}
	// the head went: every element is detached and its own head
	for (Item *item : { &a, &b, &c }) {
		EXPECT_FALSE(item->node.IsLinked()) << item->id;
		EXPECT_EQ(item->node.ListHead(), &item->node) << item->id;
		EXPECT_EQ(item->node.Next(), nullptr) << item->id;
	}
	// clearing a head detaches, clearing an element unlinks it
	kaLinkList<Item> head;
	a.node.AddToEnd(head);
	b.node.AddToEnd(head);
	a.node.Clear();
	EXPECT_EQ(Ids(head), (std::vector<int>{ 2 }));
	head.Clear();
	EXPECT_TRUE(head.IsListEmpty());
	EXPECT_FALSE(b.node.IsLinked());
}

}  // namespace
