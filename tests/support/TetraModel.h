// A tetrahedron of the sample's solid wall material as an ASE model: a
// small body for a moveable or a dropped item in tests that have no brush
// model to give it.
#pragma once

namespace tavro_test {

inline const char *const TETRA_ASE = R"(*3DSMAX_ASCIIEXPORT	200
*MATERIAL_LIST {
	*MATERIAL_COUNT 1
	*MATERIAL 0 {
		*MAP_DIFFUSE {
			*BITMAP "textures/test/wall.tga"
		}
	}
}
*GEOMOBJECT {
	*NODE_NAME "tetra"
	*MESH {
		*TIMEVALUE 0
		*MESH_NUMVERTEX 4
		*MESH_NUMFACES 4
		*MESH_VERTEX_LIST {
			*MESH_VERTEX 0 -4.0 -4.0 0.0
			*MESH_VERTEX 1 4.0 -4.0 0.0
			*MESH_VERTEX 2 0.0 4.0 0.0
			*MESH_VERTEX 3 0.0 0.0 6.0
		}
		*MESH_FACE_LIST {
			*MESH_FACE 0: A: 0 B: 2 C: 1 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
			*MESH_FACE 1: A: 0 B: 1 C: 3 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
			*MESH_FACE 2: A: 1 B: 2 C: 3 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
			*MESH_FACE 3: A: 2 B: 0 C: 3 AB: 1 BC: 1 CA: 1 *MESH_SMOOTHING 1 *MESH_MTLID 0
		}
	}
	*MATERIAL_REF 0
}
)";

}  // namespace tavro_test
