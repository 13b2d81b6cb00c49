// Custom trace models from corner lists, for the collision tests.
#pragma once

#include <map>
#include <utility>
#include <vector>

#include "kalib/geometry/TraceModel.h"

namespace cm_test {

// A closed convex trace model of the faces (vertex indexes counter-clockwise
// seen from outside): edges are numbered in the order the faces first walk
// them, shared by the two faces that walk them in opposite directions.
inline kaTraceModel BuildTrm(const std::vector<kaVec3> &verts, const std::vector<std::vector<int>> &faces) {
	kaTraceModel trm;
	trm.type = TRMS_CUSTOM;
	trm.numVerts = int(verts.size());
	for (size_t i = 0; i < verts.size(); i++) {
		trm.verts[i] = verts[i];
	}
	std::map<std::pair<int, int>, int> edgeOf;
	trm.numEdges = 0;
	trm.numPolys = int(faces.size());
	for (size_t f = 0; f < faces.size(); f++) {
		trmPoly_s &poly = trm.polys[f];
		const std::vector<int> &face = faces[f];
		poly.numEdges = int(face.size());
		poly.bounds.Clear();
		for (size_t i = 0; i < face.size(); i++) {
			const int a = face[i];
			const int b = face[(i + 1) % face.size()];
			auto back = edgeOf.find({b, a});
			if (back != edgeOf.end()) {
				poly.edges[i] = -back->second;
			} else {
				trm.numEdges++;
				trm.edges[trm.numEdges].v[0] = a;
				trm.edges[trm.numEdges].v[1] = b;
				edgeOf[{a, b}] = trm.numEdges;
				poly.edges[i] = trm.numEdges;
			}
			poly.bounds.AddPoint(verts[a]);
		}
		kaVec3 n = (verts[face[1]] - verts[face[0]]).Cross(verts[face[2]] - verts[face[1]]);
		n.Normalize();
		poly.normal = n;
		poly.dist = n * verts[face[0]];
	}
	trm.bounds.FromPoints(trm.verts, trm.numVerts);
	trm.offset = trm.bounds.GetCenter();
	trm.isConvex = true;
	trm.GenerateEdgeNormals();
	return trm;
}

// Swaps the numbers of two edges, in the edge table and in every loop.
inline void SwapEdgeNumbers(kaTraceModel &trm, int a, int b) {
	std::swap(trm.edges[a], trm.edges[b]);
	for (int i = 0; i < trm.numPolys; i++) {
		for (int j = 0; j < trm.polys[i].numEdges; j++) {
			int &e = trm.polys[i].edges[j];
			const int sign = e < 0 ? -1 : 1;
			if (e * sign == a) {
				e = b * sign;
			} else if (e * sign == b) {
				e = a * sign;
			}
		}
	}
}

// A prism over a regular n-gon of radius r from z0 to z1, vertex 0 on +x;
// the side quads listed in split become two triangles each.
inline kaTraceModel PrismTrm(int n, float r, float z0, float z1, const std::vector<int> &split = {}) {
	std::vector<kaVec3> verts;
	for (int k = 0; k < 2; k++) {
		for (int i = 0; i < n; i++) {
			const float a = 2.0f * kaMath::PI * float(i) / float(n);
			verts.push_back(kaVec3(i == 0 ? r : r * cosf(a), i == 0 ? 0.0f : r * sinf(a), k ? z1 : z0));
		}
	}
	std::vector<std::vector<int>> faces;
	std::vector<int> bottom, top;
	for (int i = 0; i < n; i++) {
		bottom.push_back(n - 1 - i);
		top.push_back(n + i);
	}
	faces.push_back(bottom);
	faces.push_back(top);
	for (int i = 0; i < n; i++) {
		const int j = (i + 1) % n;
		bool splitThis = false;
		for (int s : split) {
			splitThis = splitThis || s == i;
		}
		if (splitThis) {
			faces.push_back({i, j, n + j});
			faces.push_back({i, n + j, n + i});
		} else {
			faces.push_back({i, j, n + j, n + i});
		}
	}
	return BuildTrm(verts, faces);
}

}  // namespace cm_test
