// The compiler's last pass over a file before it is written: the run time
// walks only on floor faces, so every other face keeps its plane, flags and
// areas but loses its edge loop, and whatever no kept loop uses goes.
#include <cstdlib>
#include <vector>

#include "vesk/ai/AASFile.h"

namespace {

// A face whose loop the run time reads (the second bit is kept with the floor).
const int FACE_KEEP_EDGES = FACE_FLOOR | 0x2;

// Replaces the list by the kept entries, allocated to fit.
template <typename T> void ReplaceList(kaList<T> &list, kaList<T> &kept) {
	kept.Resize(kept.Num(), 16);
	list.Swap(kept);
}

}  // namespace

void kaAASFileLocal::Optimize() {
	// new numbers by old ones: -1 for a vertex not kept yet, 0 for an edge or face
	std::vector<int> vertexRemap(size_t(vertices.Num()), -1);
	std::vector<int> edgeRemap(size_t(edges.Num()), 0);
	std::vector<int> faceRemap(size_t(faces.Num()), 0);

	kaList<kaVec3> newVertices;
	kaList<aasEdge_s> newEdges;
	kaList<int> newEdgeIndex;
	kaList<aasFace_s> newFaces;
	kaList<int> newFaceIndex;
	newVertices.Resize(vertices.Num(), 16);
	newEdges.Resize(edges.Num(), 16);
	newEdgeIndex.Resize(edgeIndex.Num(), 16);
	newFaces.Resize(faces.Num(), 16);
	newFaceIndex.Resize(faceIndex.Num(), 16);
	newEdges.Append(aasEdge_s{ { 0, 0 } });
	newFaces.Append(aasFace_s{});

	for (int i = 0; i < areas.Num(); i++) {
		aasArea_s &area = areas[i];
		const int firstFace = newFaceIndex.Num();
		for (int j = 0; j < area.numFaces; j++) {
			const int f = faceIndex[area.firstFace + j];
			const int faceNum = abs(f);
			if (faceRemap[size_t(faceNum)] == 0) {
				faceRemap[size_t(faceNum)] = newFaces.Num();
				aasFace_s face = faces[faceNum];
				if (face.flags & FACE_KEEP_EDGES) {
					const int loopStart = newEdgeIndex.Num();
					for (int k = 0; k < face.numEdges; k++) {
						const int e = edgeIndex[face.firstEdge + k];
						const int edgeNum = abs(e);
						if (edgeRemap[size_t(edgeNum)] == 0) {
							edgeRemap[size_t(edgeNum)] = newEdges.Num();
							aasEdge_s edge = edges[edgeNum];
							for (int v = 0; v < 2; v++) {
								int &remapped = vertexRemap[size_t(edge.vertexNum[v])];
								if (remapped == -1) {
									remapped = newVertices.Append(vertices[edge.vertexNum[v]]);
								}
								edge.vertexNum[v] = remapped;
							}
							newEdges.Append(edge);
						}
						newEdgeIndex.Append(e < 0 ? -edgeRemap[size_t(edgeNum)] : edgeRemap[size_t(edgeNum)]);
					}
					face.firstEdge = loopStart;
					face.numEdges = newEdgeIndex.Num() - loopStart;
				} else {
					face.firstEdge = 0;
					face.numEdges = 0;
				}
				newFaces.Append(face);
			}
			newFaceIndex.Append(f < 0 ? -faceRemap[size_t(faceNum)] : faceRemap[size_t(faceNum)]);
		}
		area.firstFace = firstFace;
		area.numFaces = newFaceIndex.Num() - firstFace;

		// an area's links cross edges of its own floor, renumbered just now
		for (kaReachability *reach = area.reach; reach; reach = reach->next) {
			reach->edgeNum = abs(edgeRemap[size_t(reach->edgeNum)]);
		}
	}

	ReplaceList(vertices, newVertices);
	ReplaceList(edges, newEdges);
	ReplaceList(edgeIndex, newEdgeIndex);
	ReplaceList(faces, newFaces);
	ReplaceList(faceIndex, newFaceIndex);
}
