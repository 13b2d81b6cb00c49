#include "kalib/containers/Hierarchy.h"

#include <string>

#include <gtest/gtest.h>

#include "support/TestServices.h"

namespace {

struct Node {
	explicit Node(char name) : name(name) { h.SetOwner(this); }
	char name;
	kaHierarchy<Node> h;
};

// The names met by GetNext from start, start first.
std::string PreOrder(Node &start) {
	std::string out(1, start.name);
	for (Node *n = start.h.GetNext(); n && out.size() < 50; n = n->h.GetNext()) {
		out += n->name;
	}
	return out;
}

// The names of node's children in chain order.
std::string Children(const Node &node) {
	std::string out;
	for (kaHierarchy<Node> *c = node.h.GetChild(); c && out.size() < 50; c = c->GetSibling()) {
		out += c->Owner()->name;
	}
	return out;
}

TEST(Hierarchy, AttachingOrderAndPreOrder) {
	Node a('A'), b('B'), c('C'), d('D'), e('E'), f('F');
	b.h.AttachToParent(a.h);
	c.h.AttachToParent(a.h);
	d.h.AttachToParent(a.h);
	e.h.AttachToParent(c.h);
	f.h.AttachToParent(e.h);
	EXPECT_EQ(Children(a), "DCB");
	// a subtree comes before the next sibling
	EXPECT_EQ(PreOrder(a), "ADCEFB");
	EXPECT_EQ(PreOrder(e), "EFB");
	EXPECT_EQ(b.h.GetNext(), nullptr);
	EXPECT_EQ(c.h.GetPriorSibling(), &d.h);
	EXPECT_EQ(b.h.GetPriorSibling(), &c.h);
	EXPECT_EQ(d.h.GetPriorSibling(), nullptr);
	EXPECT_EQ(a.h.GetPriorSibling(), nullptr);

	// re-parenting takes the subtree along and detaches from the old parent first
	c.h.AttachToParent(b.h);
	EXPECT_EQ(Children(a), "DB");
	EXPECT_EQ(PreOrder(a), "ADBCEF");
	d.h.AttachToParent(a.h);
	EXPECT_EQ(Children(a), "DB");
	b.h.DetachFromParent();
	EXPECT_EQ(b.h.GetParent(), nullptr);
	EXPECT_EQ(b.h.GetSibling(), nullptr);
	EXPECT_EQ(Children(a), "D");
	EXPECT_EQ(PreOrder(b), "BCEF");
}

TEST(Hierarchy, RemovingMovesChildrenUp) {
	Node p('P'), a('A'), b('B'), c('C'), d('D'), x('X');
	x.h.AttachToParent(p.h);
	a.h.AttachToParent(p.h);
	b.h.AttachToParent(a.h);
	c.h.AttachToParent(a.h);
	d.h.AttachToParent(a.h);
	EXPECT_EQ(Children(a), "DCB");
	a.h.RemoveFromHierarchy();
	EXPECT_EQ(Children(p), "BCDX");
	EXPECT_EQ(a.h.GetParent(), nullptr);
	EXPECT_EQ(a.h.GetChild(), nullptr);
	EXPECT_EQ(d.h.GetParent(), &p.h);

	// without a parent the children become roots
	b.h.AttachToParent(a.h);
	c.h.AttachToParent(a.h);
	a.h.RemoveFromHierarchy();
	EXPECT_EQ(b.h.GetParent(), nullptr);
	EXPECT_EQ(c.h.GetSibling(), nullptr);
	EXPECT_EQ(Children(p), "DX");

	// a destroyed node hands its children on the same way
	{
		Node gone('G');
		gone.h.AttachToParent(p.h);
		b.h.AttachToParent(gone.h);
	}
	EXPECT_EQ(Children(p), "BDX");
}

// A copy of a linked node claims a parent that does not list it; copying over
// a node in the chain can also close the chain into a circle. Detaching then
// reports the error instead of walking on.
TEST(Hierarchy, BrokenHierarchyIsAnError) {
	ScopedServices services;
	Node p('P'), a('A'), b('B'), c('C');
	c.h.AttachToParent(p.h);
	b.h.AttachToParent(p.h);
	a.h.AttachToParent(p.h);  // chain A B C

	kaHierarchy<Node> stray = c.h;
	EXPECT_THROW(stray.DetachFromParent(), kaException);
	EXPECT_EQ(services.common.lastError,
		"kaHierarchy::GetPriorSibling: could not find node in parent's list of children");

	b.h = a.h;  // b's sibling is now b itself: A B B B ...
	services.common.lastError.clear();
	EXPECT_THROW(stray.DetachFromParent(), kaException);
	EXPECT_EQ(services.common.lastError,
		"kaHierarchy::GetPriorSibling: could not find node in parent's list of children");

	// put everything back to plain nodes so that destruction finds nothing to do
	for (kaHierarchy<Node> *h : { &stray, &p.h, &a.h, &b.h, &c.h }) {
		*h = kaHierarchy<Node>();
	}
}

TEST(HierarchyDeathTest, AttachingBelowItselfIsRefused) {
	Node a('A'), b('B');
	b.h.AttachToParent(a.h);
	EXPECT_DEATH(a.h.AttachToParent(b.h), "up != this");
	EXPECT_DEATH(a.h.AttachToParent(a.h), "up != this");
}

}  // namespace
