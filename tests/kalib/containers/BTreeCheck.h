// Structural checks of a kaBTree shared by the tree and allocator tests: the
// links of every node, the key of every inner node as the largest below it,
// the fill of inner nodes, leaves at one depth in ascending key order, and a
// node pool that holds exactly the reachable nodes.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/containers/BTree.h"

template <class objType, class keyType, int maxChildren>
class BTreeCheck {
public:
	typedef kaBTreeNode<objType, keyType> node_t;

	// The leaves in tree order when the tree is sound; the failure otherwise.
	static ::testing::AssertionResult Check(const kaBTree<objType, keyType, maxChildren> &tree,
		std::vector<const node_t *> *leavesOut = nullptr) {
		BTreeCheck c;
		const node_t *root = tree.GetRoot();
		if (!root) {
			return ::testing::AssertionFailure() << "no root";
		}
		if (root->parent || root->object || root->next || root->prev) {
			return ::testing::AssertionFailure() << "root links";
		}
		c.Visit(root, 0);
		if (c.error.empty()) {
			for (size_t i = 1; i < c.leaves.size(); i++) {
				if (c.leaves[i]->key < c.leaves[i - 1]->key) {
					c.error = "leaves out of order at " + std::to_string(i);
					break;
				}
			}
		}
		if (c.error.empty() && c.nodes != tree.GetNodeCount()) {
			c.error = "pool holds " + std::to_string(tree.GetNodeCount()) + " nodes, " +
				std::to_string(c.nodes) + " reachable";
		}
		if (!c.error.empty()) {
			return ::testing::AssertionFailure() << c.error;
		}
		if (leavesOut) {
			*leavesOut = c.leaves;
		}
		return ::testing::AssertionSuccess();
	}

private:
	std::vector<const node_t *> leaves;
	std::string error;
	int nodes = 0;
	int leafDepth = -1;

	void Fail(const std::string &what, int depth) {
		if (error.empty()) {
			error = what + " at depth " + std::to_string(depth);
		}
	}

	void Visit(const node_t *node, int depth) {
		nodes++;
		if (node->object) {
			if (node->firstChild || node->lastChild || node->numChildren) {
				Fail("leaf with children", depth);
			}
			if (leafDepth >= 0 && leafDepth != depth) {
				Fail("leaves at different depths", depth);
			}
			leafDepth = depth;
			leaves.push_back(node);
			return;
		}
		const bool isRoot = node->parent == nullptr;
		if (!isRoot && (node->numChildren < 2 || node->numChildren > maxChildren)) {
			Fail("inner node with " + std::to_string(node->numChildren) + " children", depth);
		}
		if (isRoot && node->numChildren > maxChildren) {
			Fail("root with " + std::to_string(node->numChildren) + " children", depth);
		}
		int count = 0;
		const node_t *prev = nullptr;
		for (const node_t *child = node->firstChild; child && error.empty(); child = child->next) {
			if (child->parent != node || child->prev != prev) {
				Fail("child links", depth);
			}
			prev = child;
			if (++count > maxChildren + 1) {
				Fail("child chain too long", depth);
				break;
			}
			Visit(child, depth + 1);
		}
		if (count != node->numChildren || node->lastChild != prev) {
			Fail("child count or last child", depth);
		}
		if (prev && (prev->key < node->key || node->key < prev->key)) {
			Fail("inner key is not the largest below it", depth);
		}
	}
};
