// The time step of the articulated figures: the constraint rows of the step,
// the primary forces from the trees, the auxiliary forces from one symmetric
// LCP over every other row, and the integration of velocities and poses.
#include "vesk/physics/Physics_AF.h"

#include <cmath>

#include "kalib/Color.h"
#include "kalib/services/Common.h"
#include "vesk/gamesys/GameCore.h"
#include "vesk/physics/PhysicsCVars.h"
#include "vesk/physics/Physics_AFMath.h"

namespace {

// Shared by every figure of the process, for the timing printout.
kaTimer timer_total, timer_pc, timer_ac, timer_collision, timer_lcp;
// The end time, in milliseconds, at which the shared timers were last cleared. Figures evaluated
// for the same end time add to the same totals.
int lastTimerReset = 0;
int numArticulatedFigures = 0;

// Runs a timer for the life of the scope, so that an error raised inside
// leaves it stopped. The timers are read only for the timing printout: while
// it is off they are left alone, since reading the clock twelve times a step
// costs a short figure's step a few percent.
class TimerScope {
public:
	// The setting is read once here and kept in running, so a change of af_showTimings inside the
	// scope can't leave a Start without its Stop.
	explicit TimerScope(kaTimer &timer) : timer(timer), running(af_showTimings.GetInteger() != 0) {
		if (running) {
			timer.Start();
		}
	}
	~TimerScope() {
		if (running) {
			timer.Stop();
		}
	}
	// A copy would stop the same timer a second time when it is destroyed.
	TimerScope(const TimerScope &) = delete;
	TimerScope &operator=(const TimerScope &) = delete;

private:
	kaTimer &timer;
	const bool running;
};

float MS2SEC(float ms) {
	return ms * 0.001f;
}

bool IsFinite(const float *v, int n) {
	for (int i = 0; i < n; i++) {
		if (!std::isfinite(v[i])) {
			return false;
		}
	}
	return true;
}

// Scales the vector down to the length limit when it is longer and the limit
// is positive; the length is taken in doubles, so that a huge finite speed
// is limited rather than lost to an overflowing square.
void LimitSpeed(kaVec3 &v, float limit) {
	// A limit of zero or less means no limit, so a velocity setting of 0 turns the clamp in Evolve
	// off.
	if (limit <= 0.0f) {
		return;
	}
	const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
	if (length > limit) {
		const double scale = limit / length;
		v.Set(float(v.x * scale), float(v.y * scale), float(v.z * scale));
	}
}

}  // namespace

// Runs one step from current to next and swaps the two. Returns false when the figure is at rest,
// the scaled step is not positive, or the step was abandoned; in those cases the states are not
// swapped.
bool kaPhysics_AF::Evaluate(int timeStepMSec, int endTimeMSec) {
	const float endTime = MS2SEC(float(endTimeMSec));
	float timeStep;
	// Inside the ramp the step grows linearly from nothing to full length: with a ramp from 10 s
	// to 14 s, a 16 ms step ending at 11 s becomes 16 * 1/4 = 4 ms. Outside it, an af_timeScale
	// other than 1 replaces the figure's own timeScale rather than multiplying it.
	if (timeScaleRampStart < endTime && endTime < timeScaleRampEnd) {
		timeStep = MS2SEC(float(timeStepMSec)) * (endTime - timeScaleRampStart) / (timeScaleRampEnd - timeScaleRampStart);
	} else if (af_timeScale.GetFloat() != 1.0f) {
		timeStep = MS2SEC(float(timeStepMSec)) * af_timeScale.GetFloat();
	} else {
		timeStep = MS2SEC(float(timeStepMSec)) * timeScale;
	}
	current.lastTimeStep = timeStep;

	if (changedAF || restoredTrees || linearTime != af_useLinearTime.GetBool()) {
		BuildTrees();
		changedAF = restoredTrees = false;
		linearTime = af_useLinearTime.GetBool();
	}

	if (masterBody && self) {
		kaVec3 masterOrigin;
		kaMat3 masterAxis;
		gameCore->GetMasterPosition(self, masterOrigin, masterAxis);
		// The comparison has to come before the stored pose is overwritten below, or a moved
		// master would never be noticed and a resting figure would not wake.
		if (current.atRest >= 0 && (masterBody->current->worldOrigin != masterOrigin ||
			masterBody->current->worldAxis != masterAxis)) {
			Activate();
		}
		masterBody->current->worldOrigin = masterOrigin;
		masterBody->current->worldAxis = masterAxis;
	}

	// Past this point the step length is positive, which the divisions by timeStep in the
	// constraint, friction and force code rely on.
	if (current.atRest >= 0 || timeStep <= 0.0f) {
		DebugDraw();
		return false;
	}

	// The push velocity is taken out while the constraints are solved and the poses move, then
	// added back after the swap and zeroed, so one push is counted for a single step.
	AddPushVelocity(-current.pushVelocity);

	int numPrimaryRows = 0, numAuxiliaryRows = 0;
	{
		TimerScope total(timer_total);
		{
			TimerScope collision(timer_collision);
			EvaluateContacts();
			SetupContactConstraints();
		}
		EvaluateConstraints(timeStep);
		ApplyFriction(timeStep, float(endTimeMSec));
		AddFrameConstraints();

		for (int i = 0; i < primaryConstraints.Num(); i++) {
			numPrimaryRows += primaryConstraints[i]->J1.GetNumRows();
		}
		for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
			numAuxiliaryRows += auxiliaryConstraints[i]->J1.GetNumRows();
		}
		bool factored;
		{
			TimerScope pc(timer_pc);
			factored = PrimaryFactor();
			if (factored) {
				PrimaryForces(timeStep);
			}
		}
		if (!factored) {
			// AddFrameConstraints has already run, so this exit must also take the frame
			// constraints off the auxiliary list; otherwise they would still be there in the next
			// step.
			RemoveFrameConstraints();
			Abandon("its primary constraints cannot be solved");
			return false;
		}
		{
			TimerScope ac(timer_ac);
			AuxiliaryForces(timeStep);
		}
		Evolve(timeStep);
		DebugDraw();
		ClearExternalForce();
		RemoveFrameConstraints();

		// Tested before the collision check and the swap, so a NaN or infinity stays in next and
		// current still holds the pose from the start of the step.
		if (!NextStateIsFinite()) {
			Abandon("its motion is not finite");
			return false;
		}

		{
			TimerScope collision(timer_collision);
			CheckForCollisions(timeStep);
		}
		SwapStates();

		if (selfCollision && !af_skipSelfCollision.GetBool()) {
			DisableClip();
		}

		if (ApplyCollisions(timeStep)) {
			current.atRest = gameCore->GetTime();
			comeToRest = true;
		}
		if (comeToRest && TestIfAtRest(timeStep)) {
			Rest();
		} else {
			ActivateContactEntities();
		}

		// ClearExternalForce has emptied both states, so this loads the new current state with the
		// gravity that the next step will integrate.
		AddGravity();
		AddPushVelocity(current.pushVelocity);
		current.pushVelocity.Zero();

		if (IsOutsideWorld()) {
			gameCore->Warning("articulated figure moved outside world bounds for entity '%s' type '%s' at (%s)",
				OwnerName(), OwnerClass(), bodies.Num() ? bodies[0]->current->worldOrigin.ToString(0) : "");
			Rest();
		}
	}

	if (af_showTimings.GetInteger() == 1) {
		// The LCP timer runs inside the auxiliary one, so its time is subtracted to give the
		// auxiliary work alone.
		common->Printf("%12s: t %u pc %2d, %u ac %2d %u lcp %u cd %u\n", OwnerName(), timer_total.Milliseconds(),
			numPrimaryRows, timer_pc.Milliseconds(), numAuxiliaryRows,
			timer_ac.Milliseconds() - timer_lcp.Milliseconds(), timer_lcp.Milliseconds(),
			timer_collision.Milliseconds());
	} else if (af_showTimings.GetInteger() == 2) {
		numArticulatedFigures++;
		// The first figure to reach a later end time prints the sums and then clears them below.
		// Its own step is already in the count and the times printed.
		if (endTimeMSec > lastTimerReset) {
			common->Printf("af %d: t %u pc %2d, %u ac %2d %u lcp %u cd %u\n", numArticulatedFigures,
				timer_total.Milliseconds(), numPrimaryRows, timer_pc.Milliseconds(), numAuxiliaryRows,
				timer_ac.Milliseconds() - timer_lcp.Milliseconds(), timer_lcp.Milliseconds(),
				timer_collision.Milliseconds());
		}
	}
	if (endTimeMSec > lastTimerReset) {
		lastTimerReset = endTimeMSec;
		numArticulatedFigures = 0;
		timer_total.Clear();
		timer_pc.Clear();
		timer_ac.Clear();
		timer_collision.Clear();
		timer_lcp.Clear();
	}
	return true;
}

// For a game clock that starts again from a low value: with the old mark kept, nothing would be
// cleared until the clock had passed it again.
void kaPhysics_AF::ResetTimingReset() {
	lastTimerReset = 0;
}

// Gives up a step before the swap. The start state is copied over next, so no half-computed or
// non-finite value remains in either state, and Rest then stops the bodies where they were.
void kaPhysics_AF::Abandon(const char *why) {
	gameCore->Warning("articulated figure for entity '%s' type '%s' is put to rest: %s", OwnerName(), OwnerClass(),
		why);
	for (int i = 0; i < bodies.Num(); i++) {
		*bodies[i]->next = *bodies[i]->current;
	}
	Rest();
}

bool kaPhysics_AF::NextStateIsFinite() const {
	for (int i = 0; i < bodies.Num(); i++) {
		const AFBodyState_t *s = bodies[i]->next;
		if (!IsFinite(s->worldOrigin.ToFloatPtr(), 3) || !IsFinite(s->worldAxis.ToFloatPtr(), 9) ||
			!IsFinite(s->spatialVelocity.ToFloatPtr(), 6)) {
			return false;
		}
	}
	return true;
}

void kaPhysics_AF::EvaluateBodies(float) {
	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		const kaMat3 &axis = body->current->worldAxis;
		const kaMat3 axisT = axis.Transpose();
		// The axis vectors are the rows of worldAxis, so the body-space tensor goes between the
		// transpose and the axis to reach world space.
		const kaMat3 worldInertia = axisT * body->inertiaTensor * axis;
		const kaMat3 massMoment = mat3_identity * body->mass;

		const float comEpsilon = 1e-4f;
		const kaVec3 &com = body->centerOfMass;
		// With the centre of mass at the body's origin, linear and angular motion don't couple:
		// the off-diagonal blocks are zero and the inverse is just the two inverted 3x3 blocks.
		// Otherwise the full 6x6 matrix has to be inverted.
		if (kaMath::Fabs(com.x) <= comEpsilon && kaMath::Fabs(com.y) <= comEpsilon && kaMath::Fabs(com.z) <= comEpsilon) {
			body->I.Set(massMoment, mat3_zero, mat3_zero, worldInertia);
			body->inverseWorldSpatialInertia.Set(mat3_identity * body->inverseMass, mat3_zero, mat3_zero,
				axisT * body->inverseInertiaTensor * axis);
			body->fl.spatialInertiaSparse = true;
		} else {
			const kaMat3 m = AF_SkewSymmetric(com) * body->mass;
			body->I.Set(massMoment, m, m.Transpose(), worldInertia);
			body->inverseWorldSpatialInertia = body->I;
			body->inverseWorldSpatialInertia.InverseFastSelf();
			body->fl.spatialInertiaSparse = false;
		}
		if (body->auxForce.GetSize() != 6) {
			body->auxForce.SetSize(6);
		}
		// AuxiliaryForces adds its multipliers onto this vector, and CalculateForces counts it
		// into the total force.
		kaAFMath::ClearVec(body->auxForce);
	}
}

void kaPhysics_AF::EvaluateConstraints(float timeStep) {
	const float invTimeStep = 1.0f / timeStep;
	for (int i = 0; i < primaryConstraints.Num(); i++) {
		kaAFConstraint *c = primaryConstraints[i];
		c->Evaluate(invTimeStep);
		// The tree's Factor multiplies J by the inverted block in place, so it gets a copy and J2
		// stays intact for the right-hand sides and the final forces.
		kaAFMath::CopyMat(c->J, c->J2);
	}
	for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
		auxiliaryConstraints[i]->Evaluate(invTimeStep);
	}
	for (int i = 0; i < contactConstraints.Num(); i++) {
		// Contacts join the frame list here, before ApplyFriction walks that list and before
		// AddFrameConstraints moves it into the auxiliary rows.
		AddFrameConstraint(contactConstraints[i]);
	}
	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		const kaAFConstraint *c = body->primaryConstraint;
		if (!c) {
			continue;
		}
		const int n = c->J1.GetNumRows();
		if (body->J.GetNumRows() != 6 || body->J.GetNumColumns() != n) {
			body->J.SetSize(6, n);
		}
		// the transpose through the storage: indexing rows recomputes each
		// row's address
		float *dst = body->J.ToFloatPtr();
		const float *src = c->J1.ToFloatPtr();
		for (int r = 0; r < n; r++) {
			for (int k = 0; k < 6; k++) {
				// J1 is n x 6 and body->J is 6 x n, both packed without padding. With n = 3, row
				// 1, column 4 goes from src[1 * 6 + 4] = src[10] to dst[4 * 3 + 1] = dst[13].
				dst[k * n + r] = src[r * 6 + k];
			}
		}
	}
}

float kaPhysics_AF::FrictionDentScale(float t, float dent, float start, float end) {
	// The result is 0, not 1, outside the window and on its two ends. An empty window with start
	// equal to end also leaves here, before halfway could become a zero divisor.
	if (!(start < t && t < end)) {
		return 0.0f;
	}
	const float halfway = (end - start) * 0.5f;
	// Falls from 1 to dent in the first half and climbs back in the second. With dent 0.2 from 10
	// s to 14 s: 1 - 1 * 0.8 / 2 = 0.6 at 11 s, 0.2 at 12 s, and 0.6 again at 13 s.
	if (t < start + halfway) {
		return 1.0f - (t - start) * (1.0f - dent) / halfway;
	}
	return dent + (t - start - halfway) * (1.0f - dent) / halfway;
}

void kaPhysics_AF::ApplyFriction(float timeStep, float endTimeMSec) {
	if (af_skipFriction.GetBool()) {
		return;
	}
	const float t = MS2SEC(endTimeMSec);
	jointFrictionDentScale = FrictionDentScale(t, jointFrictionDent, jointFrictionDentStart, jointFrictionDentEnd);
	contactFrictionDentScale =
		FrictionDentScale(t, contactFrictionDent, contactFrictionDentStart, contactFrictionDentEnd);

	const float invTimeStep = 1.0f / timeStep;
	for (int i = 0; i < primaryConstraints.Num(); i++) {
		primaryConstraints[i]->ApplyFriction(invTimeStep);
	}
	for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
		auxiliaryConstraints[i]->ApplyFriction(invTimeStep);
	}
	// The count is read again on each pass, so a frame constraint appended while this loop runs
	// gets its turn too.
	for (int i = 0; i < frameConstraints.Num(); i++) {
		frameConstraints[i]->ApplyFriction(invTimeStep);
	}
}

void kaPhysics_AF::AddFrameConstraints() {
	jointFrameRows = 0;
	for (int i = 0; i < frameConstraints.Num(); i++) {
		kaAFConstraint *c = frameConstraints[i];
		auxiliaryConstraints.Append(c);
		// jointFrameRows counts the rows of frame constraints that are neither contacts nor
		// contact friction.
		if (c->type != CONSTRAINT_CONTACT && !dynamic_cast<kaAFConstraint_ContactFriction *>(c)) {
			jointFrameRows += c->J1.GetNumRows();
		}
	}
}

void kaPhysics_AF::RemoveFrameConstraints() {
	// Relies on the frame constraints being the tail of the auxiliary list: neither list may grow
	// or shrink between AddFrameConstraints and this call, or the wrong entries are cut off.
	auxiliaryConstraints.SetNum(auxiliaryConstraints.Num() - frameConstraints.Num(), false);
	frameConstraints.SetNum(0, false);
}

bool kaPhysics_AF::PrimaryFactor() {
	bool ok = true;
	for (int i = 0; i < trees.Num(); i++) {
		// Factor stands on the left of && so that the remaining trees are still factored, and
		// print their warnings, after one has failed.
		ok = trees[i]->Factor() && ok;
	}
	return ok;
}

void kaPhysics_AF::PrimaryForces(float timeStep) {
	for (int i = 0; i < trees.Num(); i++) {
		trees[i]->CalculateForces(timeStep);
	}
}

// Finds the multipliers of all auxiliary rows together. Each row's unit force is sent through the
// trees, the responses are assembled into a matrix of row accelerations, and the LCP is solved
// within the rows' bounds. The multipliers become auxForce, and the trees are solved again so that
// the primary constraints hold against it. On an early return or a failed solve, the forces left
// by PrimaryForces stand.
void kaPhysics_AF::AuxiliaryForces(float timeStep) {
	using namespace kaAFMath;

	int numRows = 0;
	for (int i = 0; i < auxiliaryConstraints.Num(); i++) {
		numRows += auxiliaryConstraints[i]->J1.GetNumRows();
	}
	if (!numRows) {
		return;
	}
	if (numRows > MAX_AUXILIARY_ROWS || bodies.Num() * numRows >= MAX_AUXILIARY_RESPONSES) {
		gameCore->Warning("articulated figure for entity '%s' type '%s' has %d auxiliary constraint rows for %d bodies: "
						  "more than the solver takes (%d rows, %d rows times bodies); they are left out this step",
			OwnerName(), OwnerClass(), numRows, bodies.Num(), MAX_AUXILIARY_ROWS, MAX_AUXILIARY_RESPONSES - 1);
		return;
	}
	const float invStep = 1.0f / timeStep;
	const bool useSymmetry = af_useSymmetry.GetBool();

	// the response slots of every body, one per auxiliary row
	responseStore.SetSize(bodies.Num() * numRows * 8);
	if (responseIndexStore.Num() < bodies.Num() * numRows) {
		responseIndexStore.SetNum(bodies.Num() * numRows);
	}
	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		// A slot is eight floats: six of force and two of zero padding. For 30 rows, the slots of
		// body 3 start at float 3 * 30 * 8 = 720.
		body->response = responseStore.ToFloatPtr() + i * numRows * 8;
		body->responseIndex = responseIndexStore.Ptr() + i * numRows;
		body->numResponses = 0;
		body->maxAuxiliaryIndex = 0;
	}

	// With symmetry, just the entries with m <= k are computed, so a body needs the response to
	// row m only if some row k >= m acts on it. A body last touched by row 4 can skip the
	// responses to rows 5 and up; the subtree maximum lets Solve skip whole branches in the same
	// way.
	if (useSymmetry) {
		for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
			kaAFConstraint *c = auxiliaryConstraints[i];
			for (int j = 0; j < c->J1.GetNumRows(); j++, k++) {
				if (k > c->body1->maxAuxiliaryIndex) {
					c->body1->maxAuxiliaryIndex = k;
				}
				if (c->body2 && k > c->body2->maxAuxiliaryIndex) {
					c->body2->maxAuxiliaryIndex = k;
				}
			}
		}
		for (int i = 0; i < trees.Num(); i++) {
			trees[i]->SetMaxSubTreeAuxiliaryIndex();
		}
	}

	for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
		kaAFConstraint *c = auxiliaryConstraints[i];
		for (int j = 0; j < c->J1.GetNumRows(); j++, k++) {
			c->body1->tree->Response(c, j, k);
			// One Response call handles both sides when the bodies share a tree. A second call
			// would store the same row twice and double its matrix entries.
			if (c->body2 && c->body2->tree != c->body1->tree) {
				c->body2->tree->Response(c, j, k);
			}
		}
	}

	// the matrix: entry (k, m) is row k's acceleration for a unit force of row m
	const int stride = MATX_QUAD(numRows);
	jmkStore.SetSize(numRows * stride);
	kaMatX jmk;
	jmk.SetData(numRows, stride, jmkStore.ToFloatPtr());
	jmk.Zero(numRows, stride);
	float t[6];
	for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
		const kaAFConstraint *c = auxiliaryConstraints[i];
		for (int j = 0; j < c->J1.GetNumRows(); j++, k++) {
			const int end = useSymmetry ? k + 1 : numRows;
			float *dst = jmk[k];
			const kaAFBody *sides[2] = { c->body1, c->body2 };
			for (int side = 0; side < 2; side++) {
				const kaAFBody *body = sides[side];
				if (!body) {
					continue;
				}
				if (!body->InverseWorldSpatialInertiaMultiply(t, side == 0 ? c->J1[j] : c->J2[j])) {
					gameCore->Warning("spatial inertia is not sparse for body %s", body->name.c_str());
					continue;
				}
				// Responses were appended in rising row order, so the loop can stop at the first
				// index at or past end. Skipped rows simply have no slot and leave zeros.
				for (int r = 0; r < body->numResponses && body->responseIndex[r] < end; r++) {
					dst[body->responseIndex[r]] += Dot6(t, body->response + r * 8);
				}
			}
		}
	}
	if (useSymmetry) {
		for (int i = 0; i < numRows; i++) {
			for (int j = i + 1; j < numRows; j++) {
				jmk[i][j] = jmk[j][i];
			}
		}
	}

	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		if (!body->InverseWorldSpatialInertiaMultiply(body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr())) {
			gameCore->Warning("spatial inertia is not sparse for body %s", body->name.c_str());
		}
		// Adding velocity over step gives the acceleration that would produce the body's
		// unconstrained new velocity from a standstill.
		body->acceleration.SubVec6(0) += body->current->spatialVelocity * invStep;
	}

	// The box indices below refer to firstIndex of other constraints, which may stand later in the
	// list, so all of them are set in a pass of their own.
	for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
		auxiliaryConstraints[i]->firstIndex = k;
		k += auxiliaryConstraints[i]->J1.GetNumRows();
	}

	rhsStore.SetSize(numRows);
	loStore.SetSize(numRows);
	hiStore.SetSize(numRows);
	if (boxIndexStore.Num() < numRows) {
		boxIndexStore.SetNum(numRows);
	}
	for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
		const kaAFConstraint *c = auxiliaryConstraints[i];
		for (int j = 0; j < c->J1.GetNumRows(); j++, k++) {
			float rhs = Dot6(c->J1[j], c->body1->acceleration.ToFloatPtr()) + c->c1[j] * invStep;
			if (c->body2) {
				rhs += Dot6(c->J2[j], c->body2->acceleration.ToFloatPtr()) + c->c2[j] * invStep;
			}
			// The multipliers must cancel what the row would do without them. With J1 * velocity =
			// 2, no force, c1 = 0 and a 0.016 s step, rhs is -2 * 62.5 = -125; over the step that
			// is a change of -2, which stops the row's motion.
			rhsStore[k] = -rhs;
			loStore[k] = c->lo[j];
			hiStore[k] = c->hi[j];
			if (c->boxIndex[j] >= 0) {
				if (c->boxConstraint->fl.isPrimary) {
					gameCore->Error("cannot reference primary constraints for the box index");
				}
				// Turns a row number within the box constraint into a row of the whole system:
				// firstIndex 12 and boxIndex 0 give row 12. Primary constraints have no row in
				// this system, hence the error above.
				boxIndexStore[k] = c->boxConstraint->firstIndex + c->boxIndex[j];
			} else {
				boxIndexStore[k] = -1;
			}
			// A positive e makes the row yield under load, since it enlarges the row's own
			// diagonal entry: e = 0.001 with a 0.016 s step adds 0.0625.
			jmk[k][k] += c->e[j] * invStep;
		}
	}

	lmStore.SetSize(numRows);
	lmStore.Zero();
	bool solved;
	{
		TimerScope lcpTime(timer_lcp);
		solved = lcp->Solve(jmk, lmStore, rhsStore, loStore, hiStore, boxIndexStore.Ptr());
		numLCPSolves++;
	}

	if (solved) {
		for (int i = 0, k = 0; i < auxiliaryConstraints.Num(); i++) {
			kaAFConstraint *c = auxiliaryConstraints[i];
			for (int j = 0; j < c->J1.GetNumRows(); j++, k++) {
				c->lm[j] = lmStore[k];
				float *force1 = c->body1->auxForce.ToFloatPtr();
				for (int r = 0; r < 6; r++) {
					force1[r] += lmStore[k] * c->J1[j][r];
				}
				if (c->body2) {
					float *force2 = c->body2->auxForce.ToFloatPtr();
					for (int r = 0; r < 6; r++) {
						force2[r] += lmStore[k] * c->J2[j][r];
					}
				}
			}
		}
		// CalculateForces starts again from external plus auxiliary force, so this replaces the
		// earlier primary solution instead of adding to it.
		for (int i = 0; i < trees.Num(); i++) {
			trees[i]->CalculateForces(timeStep);
		}
	}

	for (int i = 0; i < bodies.Num(); i++) {
		// The slots belong to stores shared by all the bodies and laid out afresh by the next
		// call, so no body keeps a pointer into them.
		bodies[i]->response = nullptr;
		bodies[i]->responseIndex = nullptr;
	}
}

void kaPhysics_AF::Evolve(float timeStep) {
	// The settings are limits per step, not per second: 16 units with a 0.016 s step allows 1000
	// units per second.
	const float maxLinearVelocity = af_maxLinearVelocity.GetFloat() / timeStep;
	const float maxAngularVelocity = af_maxAngularVelocity.GetFloat() / timeStep;

	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		if (!body->InverseWorldSpatialInertiaMultiply(body->acceleration.ToFloatPtr(), body->totalForce.ToFloatPtr())) {
			gameCore->Warning("spatial inertia is not sparse for body %s", body->name.c_str());
		}
		body->next->spatialVelocity = body->current->spatialVelocity + body->acceleration.SubVec6(0) * timeStep;

		LimitSpeed(body->next->spatialVelocity.SubVec3(0), maxLinearVelocity);
		LimitSpeed(body->next->spatialVelocity.SubVec3(1), maxAngularVelocity);
	}

	// Placed between the two loops: all new velocities are set and limited, and no pose has moved
	// yet.
	VerifyContactConstraints();

	for (int i = 0; i < bodies.Num(); i++) {
		kaAFBody *body = bodies[i];
		// The position moves with the new velocity, not the old one, so the constraint forces of
		// this step already shape its motion.
		body->next->worldOrigin = body->current->worldOrigin + body->next->spatialVelocity.SubVec3(0) * timeStep;

		kaVec3 w = body->next->spatialVelocity.SubVec3(1);
		const float speed = w.Normalize();
		// A body that doesn't turn has no rotation axis to normalise, so its orientation is
		// copied. Otherwise the angle is speed times step in degrees: 2 rad/s over 0.016 s is
		// about 1.83 degrees.
		if (speed > 0.0f) {
			kaRotation rotation(vec3_origin, w, -timeStep * speed * kaMath::M_RAD2DEG);
			rotation.Normalize180();
			body->next->worldAxis = body->current->worldAxis * rotation.ToMat3();
			// Repeated matrix products drift away from a pure rotation through rounding; this
			// pulls the axes back to unit length and right angles.
			body->next->worldAxis.OrthoNormalizeSelf();
		} else {
			body->next->worldAxis = body->current->worldAxis;
		}

		if (body->linearFriction != 0.0f || body->angularFriction != 0.0f) {
			// Friction is given per 1/60 s, and the power makes the damping independent of step
			// length: 0.01 leaves 0.99 after 1/60 s and 0.99 squared, 0.9801, after 1/30 s. Values
			// above 1 would raise a negative base to a fractional power and give NaN. The pose has
			// already moved, so the damping shows from the next step on.
			const float power = timeStep * 60.0f;
			body->next->spatialVelocity.SubVec3(0) *= std::pow(1.0f - body->linearFriction, power);
			body->next->spatialVelocity.SubVec3(1) *= std::pow(1.0f - body->angularFriction, power);
		}
	}
}

void kaPhysics_AF::ClearExternalForce() {
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->current->externalForce.Zero();
		bodies[i]->next->externalForce.Zero();
	}
}

// Exchanges the pointers, not the contents, so next then holds the state from before the step. A
// pointer to a body's current state taken before this call refers to the old one afterwards.
void kaPhysics_AF::SwapStates() {
	for (int i = 0; i < bodies.Num(); i++) {
		AFBodyState_t *swap = bodies[i]->current;
		bodies[i]->current = bodies[i]->next;
		bodies[i]->next = swap;
	}
}

void kaPhysics_AF::AddGravity() {
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->current->externalForce.SubVec3(0) += bodies[i]->mass * gravityVector;
	}
}

void kaPhysics_AF::AddPushVelocity(const kaVec6 &pushVelocity) {
	if (pushVelocity != vec6_origin) {
		for (int i = 0; i < bodies.Num(); i++) {
			bodies[i]->current->spatialVelocity += pushVelocity;
		}
	}
}

// Stops the bodies where they are. An atRest time of zero or more is what marks the figure as
// resting, and Evaluate then returns before doing any work.
void kaPhysics_AF::Rest() {
	current.atRest = gameCore->GetTime();
	for (int i = 0; i < bodies.Num(); i++) {
		bodies[i]->current->spatialVelocity.Zero();
		bodies[i]->current->externalForce.Zero();
	}
	if (self) {
		gameCore->DeactivatePhysics(self);
	}
}

void kaPhysics_AF::PutToRest() {
	Rest();
}

void kaPhysics_AF::Activate() {
	// Gravity is added only on the change from rest to awake, so calling this on a figure that is
	// already moving doesn't add its weight again.
	if (current.atRest >= 0) {
		// a forced total mass rescales the bodies when the trees are built:
		// build them first, so that the waking gravity has the masses the
		// step will use
		if (changedAF || restoredTrees) {
			BuildTrees();
			changedAF = restoredTrees = false;
			linearTime = af_useLinearTime.GetBool();
		}
		AddGravity();
		current.activateTime = 0.0f;
	}
	current.atRest = -1;
	current.noMoveTime = 0.0f;
	if (self) {
		gameCore->ActivatePhysics(self);
	}
}

bool kaPhysics_AF::IsAtRest() const {
	return current.atRest >= 0;
}

// The game time at which the figure came to rest, or -1 once Activate has woken it.
int kaPhysics_AF::GetRestStartTime() const {
	return current.atRest;
}
