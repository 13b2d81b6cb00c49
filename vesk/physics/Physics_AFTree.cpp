// The trees of primary constraints: a block factorisation along the tree
// that solves the primary constraints in time linear in the bodies, and the
// tree's response to a unit force of one auxiliary row.
//
// The system of a tree has a 6-dimensional block per body and an n-row
// block per primary constraint. Eliminating from the leaves up leaves each
// body's inertia reduced by its children's blocks; the solve then runs up
// the tree (gathering the right-hand sides) and down it (the multipliers).
#include "vesk/physics/Physics_AF.h"

#include <cstring>

#include "framework/services/RenderWorld.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/physics/Physics_AFMath.h"

using namespace kaAFMath;

namespace {

// Stack storage for one block of at most 6 x 6.
struct Block {
	alignas(16) float data[36];
};

void NotSparse(const kaAFBody *body) {
	gameCore->Warning("spatial inertia is not sparse for body %s", body->GetName().c_str());
}

// m = a * m for a square a, through the scratch block, in m's own storage.
void PreMulInPlace(kaMatX &m, const kaMatX &a, float *scratch) {
	const int rows = m.GetNumRows(), cols = m.GetNumColumns();
	assert( a.GetNumRows() == rows && a.GetNumColumns() == rows );
	MulAny(scratch, a.ToFloatPtr(), rows, 1, m.ToFloatPtr(), rows, rows, cols);
	// one block move: a loop of run-time length over m's storage went a
	// float at a time
	memcpy(m.ToFloatPtr(), scratch, size_t(rows * cols) * sizeof(float));
}

}  // namespace

void kaAFTree::SortBodies() {
	kaAFBody *root = nullptr;
	for (int i = 0; i < sortedBodies.Num(); i++) {
		if (!sortedBodies[i]->parent) {
			root = sortedBodies[i];
			break;
		}
	}
	if (!root) {
		gameCore->Error("Articulated figure tree has no root.");
	}
	sortedBodies.Clear();
	sortedBodies.Append(root);
	SortBodies_r(sortedBodies, root);
}

void kaAFTree::SortBodies_r(kaList<kaAFBody *> &sortedList, kaAFBody *body) {
	for (int i = 0; i < body->children.Num(); i++) {
		sortedList.Append(body->children[i]);
	}
	for (int i = 0; i < body->children.Num(); i++) {
		SortBodies_r(sortedList, body->children[i]);
	}
}

void kaAFTree::SetMaxSubTreeAuxiliaryIndex() {
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kaAFBody *body = sortedBodies[i];
		body->maxSubTreeAuxiliaryIndex = body->maxAuxiliaryIndex;
		for (int j = 0; j < body->children.Num(); j++) {
			if (body->children[j]->maxSubTreeAuxiliaryIndex > body->maxSubTreeAuxiliaryIndex) {
				body->maxSubTreeAuxiliaryIndex = body->children[j]->maxSubTreeAuxiliaryIndex;
			}
		}
	}
}

// The blocks are worked on in place and on the stack: no block is resized,
// copied whole or cleared beyond what the products write.
bool kaAFTree::Factor() const {
	bool ok = true;
	Block dBuf, tBuf, uBuf;
	float *const t = tBuf.data, *const d = dBuf.data, *const u = uBuf.data;
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kaAFBody *body = sortedBodies[i];
		if (body->children.Num() == 0) {
			if (body->primaryConstraint) {
				PreMulInPlace(body->J, body->inverseWorldSpatialInertia, t);
			}
			continue;
		}
		float *const bodyI = body->I.ToFloatPtr();
		for (int j = 0; j < body->children.Num(); j++) {
			const kaAFBody *child = body->children[j];
			kaAFConstraint *c = child->primaryConstraint;
			const int n = c->J1.GetNumRows();
			const float *childJ = child->J.ToFloatPtr();  // 6 x n

			// D = -(J^T I J) of the child
			MulAny(t, childJ, 1, n, child->I.ToFloatPtr(), n, 6, 6);
			MulAny(d, t, 6, 1, childJ, n, 6, n);
			for (int k = 0; k < n * n; k++) {
				d[k] = -d[k];
			}

			if (c->invI.GetNumRows() != n || c->invI.GetNumColumns() != n) {
				c->invI.SetSize(n, n);
			}
			memcpy(c->invI.ToFloatPtr(), d, size_t(n * n) * sizeof(float));
			if (!c->invI.InverseFastSelf()) {
				gameCore->Warning("kaAFTree::Factor: couldn't invert %dx%d matrix for constraint '%s'",
					c->invI.GetNumRows(), c->invI.GetNumColumns(), c->GetName().c_str());
				ok = false;
			}
			PreMulInPlace(c->J, c->invI, t);

			// I -= (J^T D) J
			const float *cJ = c->J.ToFloatPtr();  // n x 6
			MulAny(u, cJ, 1, 6, d, 6, n, n);
			MulAny(t, u, n, 1, cJ, 6, n, 6);
			for (int k = 0; k < 36; k++) {
				bodyI[k] -= t[k];
			}
		}
		CopyMat(body->invI, body->I);
		if (!body->invI.InverseFastSelf()) {
			gameCore->Warning("kaAFTree::Factor: couldn't invert %dx%d matrix for body %s",
				body->invI.GetNumRows(), body->invI.GetNumColumns(), body->GetName().c_str());
			ok = false;
		}
		if (body->primaryConstraint) {
			PreMulInPlace(body->J, body->invI, t);
		}
	}
	return ok;
}

void kaAFTree::Solve(int auxiliaryIndex) const {
	// up the tree: the right-hand sides of the children gathered into their parents
	for (int i = sortedBodies.Num() - 1; i >= 0; i--) {
		kaAFBody *body = sortedBodies[i];
		for (int j = 0; j < body->children.Num(); j++) {
			kaAFBody *child = body->children[j];
			kaAFConstraint *c = child->primaryConstraint;
			if (!child->fl.zeroSolution) {
				TransposeMulVec(c->s.ToFloatPtr(), child->J, child->s.ToFloatPtr(), SUB);
				c->fl.zeroSolution = false;
			} else if (c->fl.zeroSolution) {
				continue;
			}
			TransposeMulVec(body->s.ToFloatPtr(), c->J, c->s.ToFloatPtr(), SUB);
			body->fl.zeroSolution = false;
		}
	}

	const bool useSymmetry = af_useSymmetry.GetBool();

	// down the tree: the multipliers from the root's solution outwards
	for (int i = 0; i < sortedBodies.Num(); i++) {
		kaAFBody *body = sortedBodies[i];
		kaAFConstraint *c = body->primaryConstraint;
		if (!c) {
			if (body->children.Num()) {
				MulVecSelf(body->s.ToFloatPtr(), body->invI);
			}
			continue;
		}
		if (useSymmetry && body->parent->maxSubTreeAuxiliaryIndex < auxiliaryIndex) {
			continue;
		}
		if (!c->fl.zeroSolution) {
			MulVecSelf(c->s.ToFloatPtr(), c->invI);
		}
		MulVec(c->s.ToFloatPtr(), c->J, c->body2->s.ToFloatPtr(), SUB);
		CopyVec(c->lm, c->s);

		if (body->children.Num() && (!useSymmetry || body->maxSubTreeAuxiliaryIndex >= auxiliaryIndex)) {
			if (!body->fl.zeroSolution) {
				MulVecSelf(body->s.ToFloatPtr(), body->invI);
			}
			MulVec(body->s.ToFloatPtr(), body->J, c->s.ToFloatPtr(), SUB);
		}
	}
}

void kaAFTree::CalculateForces(float timeStep) const {
	// the six-vectors through their floats: SubVec6 is a call each
	for (int i = 0; i < sortedBodies.Num(); i++) {
		kaAFBody *body = sortedBodies[i];
		float *total = body->totalForce.ToFloatPtr();
		const float *external = body->current->externalForce.ToFloatPtr();
		const float *aux = body->auxForce.ToFloatPtr();
		for (int k = 0; k < 6; k++) {
			total[k] = external[k] + aux[k];
		}
	}
	if (sortedBodies.Num() <= 1) {
		return;
	}

	const float invStep = 1.0f / timeStep;
	for (int i = 0; i < sortedBodies.Num(); i++) {
		kaAFBody *body = sortedBodies[i];
		if (!body->InverseWorldSpatialInertiaMultiply(body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr())) {
			NotSparse(body);
		}
		float *acceleration = body->acceleration.ToFloatPtr();
		const float *velocity = body->current->spatialVelocity.ToFloatPtr();
		for (int k = 0; k < 6; k++) {
			acceleration[k] += velocity[k] * invStep;
		}

		kaAFConstraint *c = body->primaryConstraint;
		if (c) {
			float *s = c->s.ToFloatPtr();
			MulVec(s, c->J1, c->body1->acceleration.ToFloatPtr(), SET);
			MulVec(s, c->J2, c->body2->acceleration.ToFloatPtr(), ADD);
			for (int r = 0; r < c->s.GetSize(); r++) {
				s[r] += invStep * (c->c1[r] + c->c2[r]);
			}
			c->fl.zeroSolution = false;
		}
		if (body->s.GetSize() != 6) {
			body->s.SetSize(6);
		}
		ClearVec(body->s);
		body->fl.zeroSolution = true;
	}

	Solve(0);

	for (int i = 0; i < sortedBodies.Num(); i++) {
		kaAFBody *body = sortedBodies[i];
		float *force = body->totalForce.ToFloatPtr();
		if (body->primaryConstraint) {
			TransposeMulVec(force, body->primaryConstraint->J1, body->primaryConstraint->lm.ToFloatPtr(), ADD);
		}
		for (int j = 0; j < body->children.Num(); j++) {
			const kaAFConstraint *c = body->children[j]->primaryConstraint;
			TransposeMulVec(force, c->J2, c->lm.ToFloatPtr(), ADD);
		}
	}
}

void kaAFTree::Response(const kaAFConstraint *constraint, int row, int auxiliaryIndex) const {
	kaAFBody *body1 = constraint->body1;
	kaAFBody *body2 = constraint->body2;

	if (sortedBodies.Num() == 1) {
		const bool first = body1->tree == this;
		kaAFBody *body = first ? body1 : body2;
		float *slot = body->response + body->numResponses * 8;
		const float *src = first ? constraint->J1[row] : constraint->J2[row];
		for (int k = 0; k < 6; k++) {
			slot[k] = src[k];
		}
		slot[6] = slot[7] = 0.0f;
		body->responseIndex[body->numResponses++] = auxiliaryIndex;
		return;
	}

	for (int i = 0; i < sortedBodies.Num(); i++) {
		kaAFBody *body = sortedBodies[i];
		if (body->primaryConstraint) {
			ClearVec(body->primaryConstraint->s);
			body->primaryConstraint->fl.zeroSolution = true;
		}
		ClearVec(body->s);
		body->fl.zeroSolution = true;
		float *slot = body->response + body->numResponses * 8;
		for (int k = 0; k < 8; k++) {
			slot[k] = 0.0f;
		}
	}

	float v[6];
	const kaAFBody *bodies[2] = { body1, body2 };
	for (int side = 0; side < 2; side++) {
		kaAFBody *body = const_cast<kaAFBody *>(bodies[side]);
		if (!body || body->tree != this) {
			continue;
		}
		const float *rowForce = side == 0 ? constraint->J1[row] : constraint->J2[row];
		if (!body->InverseWorldSpatialInertiaMultiply(v, rowForce)) {
			NotSparse(body);
			continue;
		}
		const kaAFMath::combine_t op = side == 0 ? SET : ADD;
		if (body->primaryConstraint) {
			MulVec(body->primaryConstraint->s.ToFloatPtr(), body->primaryConstraint->J1, v, op);
			body->primaryConstraint->fl.zeroSolution = false;
		}
		for (int j = 0; j < body->children.Num(); j++) {
			kaAFConstraint *c = body->children[j]->primaryConstraint;
			MulVec(c->s.ToFloatPtr(), c->J2, v, op);
			c->fl.zeroSolution = false;
		}
		float *slot = body->response + body->numResponses * 8;
		for (int k = 0; k < 6; k++) {
			slot[k] = rowForce[k];
		}
	}

	Solve(auxiliaryIndex);

	const bool useSymmetry = af_useSymmetry.GetBool();
	for (int i = 0; i < sortedBodies.Num(); i++) {
		kaAFBody *body = sortedBodies[i];
		if (useSymmetry && body->maxAuxiliaryIndex < auxiliaryIndex) {
			continue;
		}
		float *slot = body->response + body->numResponses * 8;
		slot[6] = slot[7] = 0.0f;
		if (body->primaryConstraint) {
			TransposeMulVec(slot, body->primaryConstraint->J1, body->primaryConstraint->lm.ToFloatPtr(), ADD);
		}
		for (int j = 0; j < body->children.Num(); j++) {
			const kaAFConstraint *c = body->children[j]->primaryConstraint;
			TransposeMulVec(slot, c->J2, c->lm.ToFloatPtr(), ADD);
		}
		body->responseIndex[body->numResponses++] = auxiliaryIndex;
	}
}

void kaAFTree::DebugDraw(const kaVec4 &color) const {
	kaRenderWorld *renderWorld = gameCore->GetRenderWorld();
	if (!renderWorld) {
		return;
	}
	for (int i = 1; i < sortedBodies.Num(); i++) {
		const kaAFBody *body = sortedBodies[i];
		renderWorld->DebugArrow(color, body->parent->GetWorldOrigin(), body->GetWorldOrigin(), 1, 0);
	}
}
