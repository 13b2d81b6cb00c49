// The physics' console variables: the articulated figures' solver switches,
// limits and debug drawing (af_), the rigid bodies' debug drawing (rb_) and
// the player's collision box (pm_), whose standing height and cylinder switch
// the player reads too. The figures' debug drawing does not draw the bodies,
// their names, masses and inertia, the constraint names and the highlighted
// body yet, and the rigid bodies print no timings: af_highlightBody,
// af_showConstraintNames, af_showConstrainedBodies, af_showBodies,
// af_showBodyNames, af_showMass, af_showTotalMass, af_showInertia and
// rb_showTimings wait for that.
#pragma once

#include "kalib/services/CVarSystem.h"

// Articulated figures (af_) and rigid bodies (rb_)
extern kaCVar af_useLinearTime;
extern kaCVar af_useImpulseFriction;
extern kaCVar af_useJointImpulseFriction;
extern kaCVar af_useSymmetry;
extern kaCVar af_skipSelfCollision;
extern kaCVar af_skipLimits;
extern kaCVar af_skipFriction;
extern kaCVar af_forceFriction;
extern kaCVar af_maxLinearVelocity;
extern kaCVar af_maxAngularVelocity;
extern kaCVar af_timeScale;
extern kaCVar af_jointFrictionScale;
extern kaCVar af_contactFrictionScale;
extern kaCVar af_highlightBody;
extern kaCVar af_highlightConstraint;
extern kaCVar af_showTimings;
extern kaCVar af_showConstraints;
extern kaCVar af_showConstraintNames;
extern kaCVar af_showConstrainedBodies;
extern kaCVar af_showPrimaryOnly;
extern kaCVar af_showTrees;
extern kaCVar af_showLimits;
extern kaCVar af_showBodies;
extern kaCVar af_showBodyNames;
extern kaCVar af_showMass;
extern kaCVar af_showTotalMass;
extern kaCVar af_showInertia;
extern kaCVar af_showVelocity;
extern kaCVar af_showActive;
extern kaCVar rb_showTimings;
extern kaCVar rb_showBodies;
extern kaCVar rb_showMass;
extern kaCVar rb_showInertia;
extern kaCVar rb_showVelocity;
extern kaCVar rb_showActive;

// The player's collision box (pm_)
extern kaCVar pm_usecylinder;
extern kaCVar pm_crouchheight;
extern kaCVar pm_normalheight;
extern kaCVar pm_deadheight;
