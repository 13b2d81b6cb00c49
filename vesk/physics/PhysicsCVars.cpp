// The physics' console variables, declared in PhysicsCVars.h.
#include "vesk/physics/PhysicsCVars.h"

// Articulated figures (af_) and rigid bodies (rb_)
kaCVar af_useLinearTime("af_useLinearTime", "1", CVAR_GAME | CVAR_BOOL,
	"use linear time algorithm for tree-like structures");
// Contacts and joints have separate switches, so either kind of friction can change its method
// alone.
kaCVar af_useImpulseFriction("af_useImpulseFriction", "0", CVAR_GAME | CVAR_BOOL,
	"use impulse based contact friction");
kaCVar af_useJointImpulseFriction("af_useJointImpulseFriction", "0", CVAR_GAME | CVAR_BOOL,
	"use impulse based joint friction");
// Whatever this says, the kaPhysics_AF constructor allocates a symmetric solver.
kaCVar af_useSymmetry("af_useSymmetry", "1", CVAR_GAME | CVAR_BOOL, "use constraint matrix symmetry");
// Works for all figures at once, while each kaPhysics_AF also has its own selfCollision setting,
// which starts as true.
kaCVar af_skipSelfCollision("af_skipSelfCollision", "0", CVAR_GAME | CVAR_BOOL, "skip self collision detection");
kaCVar af_skipLimits("af_skipLimits", "0", CVAR_GAME | CVAR_BOOL, "skip joint limits");
kaCVar af_skipFriction("af_skipFriction", "0", CVAR_GAME | CVAR_BOOL, "skip friction");
// The default lies outside the 0 to 1 range that kaPhysics_AF::SetDefaultFriction accepts, so it
// cannot be mistaken for a real friction value.
kaCVar af_forceFriction("af_forceFriction", "-1", CVAR_GAME | CVAR_FLOAT, "force the given friction value");
kaCVar af_maxLinearVelocity("af_maxLinearVelocity", "128", CVAR_GAME | CVAR_FLOAT, "maximum linear velocity");
kaCVar af_maxAngularVelocity("af_maxAngularVelocity", "1.57", CVAR_GAME | CVAR_FLOAT, "maximum angular velocity");
// Each figure also has a timeScale of its own, which starts at 1 as well.
kaCVar af_timeScale("af_timeScale", "1", CVAR_GAME | CVAR_FLOAT, "scales the time");
// Zero means not set here, not frictionless: GetJointFrictionScale takes this value only when it
// is above 0 and the figure has no positive scale of its own, and otherwise ends at 1.
kaCVar af_jointFrictionScale("af_jointFrictionScale", "0", CVAR_GAME | CVAR_FLOAT, "scales the joint friction");
// Follows the same rule through GetContactFrictionScale: 0 leaves the friction at its normal scale
// of 1.
kaCVar af_contactFrictionScale("af_contactFrictionScale", "0", CVAR_GAME | CVAR_FLOAT,
	"scales the contact friction");
kaCVar af_highlightBody("af_highlightBody", "", CVAR_GAME, "name of the body to highlight");
// AddConstraint refuses a second constraint of the same name, so a name fits at most one
// constraint in a figure, though several figures may each have one.
kaCVar af_highlightConstraint("af_highlightConstraint", "", CVAR_GAME, "name of the constraint to highlight");
kaCVar af_showTimings("af_showTimings", "0", CVAR_GAME | CVAR_BOOL, "show articulated figure cpu usage");
kaCVar af_showConstraints("af_showConstraints", "0", CVAR_GAME | CVAR_BOOL, "show constraints");
kaCVar af_showConstraintNames("af_showConstraintNames", "0", CVAR_GAME | CVAR_BOOL, "show constraint names");
kaCVar af_showConstrainedBodies("af_showConstrainedBodies", "0", CVAR_GAME | CVAR_BOOL,
	"show the two bodies contrained by the highlighted constraint");
// Which constraints are primary is settled by BuildTrees; with af_useLinearTime off it makes all
// of them auxiliary.
kaCVar af_showPrimaryOnly("af_showPrimaryOnly", "0", CVAR_GAME | CVAR_BOOL, "show primary constraints only");
// With af_useLinearTime off, each body is a tree of its own.
kaCVar af_showTrees("af_showTrees", "0", CVAR_GAME | CVAR_BOOL, "show tree-like structures");
kaCVar af_showLimits("af_showLimits", "0", CVAR_GAME | CVAR_BOOL, "show joint limits");
kaCVar af_showBodies("af_showBodies", "0", CVAR_GAME | CVAR_BOOL, "show bodies");
kaCVar af_showBodyNames("af_showBodyNames", "0", CVAR_GAME | CVAR_BOOL, "show body names");
kaCVar af_showMass("af_showMass", "0", CVAR_GAME | CVAR_BOOL, "show the mass of each body");
kaCVar af_showTotalMass("af_showTotalMass", "0", CVAR_GAME | CVAR_BOOL,
	"show the total mass of each articulated figure");
kaCVar af_showInertia("af_showInertia", "0", CVAR_GAME | CVAR_BOOL, "show the inertia tensor of each body");
kaCVar af_showVelocity("af_showVelocity", "0", CVAR_GAME | CVAR_BOOL, "show the velocity of each body");
kaCVar af_showActive("af_showActive", "0", CVAR_GAME | CVAR_BOOL,
	"show tree-like structures of articulated figures not at rest");
kaCVar rb_showTimings("rb_showTimings", "0", CVAR_GAME | CVAR_BOOL, "show rigid body cpu usage");
kaCVar rb_showBodies("rb_showBodies", "0", CVAR_GAME | CVAR_BOOL, "show rigid bodies");
kaCVar rb_showMass("rb_showMass", "0", CVAR_GAME | CVAR_BOOL, "show the mass of each rigid body");
kaCVar rb_showInertia("rb_showInertia", "0", CVAR_GAME | CVAR_BOOL, "show the inertia tensor of each rigid body");
kaCVar rb_showVelocity("rb_showVelocity", "0", CVAR_GAME | CVAR_BOOL, "show the velocity of each rigid body");
kaCVar rb_showActive("rb_showActive", "0", CVAR_GAME | CVAR_BOOL, "show rigid bodies that are not at rest");

// The player's collision box (pm_)
kaCVar pm_usecylinder("pm_usecylinder", "0", CVAR_GAME | CVAR_BOOL | CVAR_NETWORKSYNC,
	"use a cylinder approximation instead of a bounding box for player collision detection");
// The pm_ variables carry CVAR_NETWORKSYNC, unlike the af_ and rb_ ones, because server and
// clients must collide the player with the same box. Standing up from this height needs 74 - 38 =
// 36 units of free space above.
kaCVar pm_crouchheight("pm_crouchheight", "38", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's bounding box while crouched");
kaCVar pm_normalheight("pm_normalheight", "74", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's bounding box while standing");
// Lower than the crouched box by 18 units.
kaCVar pm_deadheight("pm_deadheight", "20", CVAR_GAME | CVAR_FLOAT | CVAR_NETWORKSYNC,
	"height of player's bounding box while dead");
