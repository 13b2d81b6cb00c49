// The contents of an area-awareness area: what the area file records of an
// area, and what the game object switches when a door or an obstacle closes
// the areas in its bounds for the monsters' routing (SetAASAreaState).
#pragma once

const int AREACONTENTS_SOLID = 0x1;
const int AREACONTENTS_WATER = 0x2;
const int AREACONTENTS_CLUSTERPORTAL = 0x4;
const int AREACONTENTS_OBSTACLE = 0x8;  // can be switched on and off
