// The compiler's optimisation of a file: only the floor faces keep their edge
// loops, everything kept is renumbered densely in order of first use, and the
// geometry each area and link names stays the same.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "AASFixture.h"

namespace {

class AASFileOptimize : public AASTest {
protected:
	// The corridor with its inner faces shared, and a fly link that crosses
	// no edge.
	void BuildRow(kaAASFileLocal &file) {
		AASBuilder b = Corridor();
		b.shareFaces = true;
		b.AddReach(C, A, TRAVEL_FLY, kaVec3(450, 0, 50), kaVec3(50, 0, 50), 1);
		b.Build(file);
	}
};

std::string Point(const kaVec3 &v) {
	char text[64];
	snprintf(text, sizeof(text), "(%g %g %g)", v.x, v.y, v.z);
	return text;
}

// What each area names: its faces in order with their side, plane, flags and
// areas, the corners of each floor loop in loop order, and where each link's
// edge lies.
std::vector<std::string> Described(const kaAASFileLocal &file) {
	std::vector<std::string> lines;
	for (int i = 0; i < file.areas.Num(); i++) {
		const aasArea_s &area = file.areas[i];
		for (int j = 0; j < area.numFaces; j++) {
			const int f = file.faceIndex[area.firstFace + j];
			const aasFace_s &face = file.faces[abs(f)];
			std::string line = std::to_string(i) + (f < 0 ? " back" : " front") + " plane " +
				std::to_string(face.planeNum) + " flags " + std::to_string(face.flags) + " areas " +
				std::to_string(face.areas[0]) + "," + std::to_string(face.areas[1]);
			if (face.flags & FACE_FLOOR) {
				for (int k = 0; k < face.numEdges; k++) {
					const int e = file.edgeIndex[face.firstEdge + k];
					line += " " + Point(file.vertices[file.edges[abs(e)].vertexNum[e < 0 ? 1 : 0]]);
				}
			}
			lines.push_back(line);
		}
		for (const kaReachability *r = area.reach; r; r = r->next) {
			lines.push_back(std::to_string(i) + " link to " + std::to_string(r->toAreaNum) + " across " +
				(r->edgeNum ? Point(file.EdgeCenter(r->edgeNum)) : "nothing"));
		}
	}
	return lines;
}

}  // namespace

TEST_F(AASFileOptimize, KeepsWhatAreasNameAndOnlyTheFloorLoops) {
	kaAASFileLocal file;
	BuildRow(file);
	const std::vector<std::string> before = Described(file);
	// a face that no area lists
	aasFace_s stray = file.faces[1];
	file.faces.Append(stray);

	file.Optimize();

	EXPECT_EQ(Described(file), before);
	// 18 face entries, two faces shared, and the dummy
	EXPECT_EQ(file.faceIndex.Num(), 18);
	EXPECT_EQ(file.faces.Num(), 17);
	// the floors' corners and edges, the two inner edges stored once
	EXPECT_EQ(file.vertices.Num(), 8);
	EXPECT_EQ(file.edges.Num(), 11);
	EXPECT_EQ(file.edgeIndex.Num(), 12);
	for (int i = 1; i < file.faces.Num(); i++) {
		const aasFace_s &face = file.faces[i];
		if (face.flags & FACE_FLOOR) {
			EXPECT_EQ(face.numEdges, 4) << "face " << i;
		} else {
			EXPECT_EQ(face.numEdges, 0) << "face " << i;
			EXPECT_EQ(face.firstEdge, 0) << "face " << i;
		}
	}
	EXPECT_EQ(file.faces[0].numEdges, 0);
	EXPECT_EQ(file.edges[0].vertexNum[0], 0);
	EXPECT_EQ(file.edges[0].vertexNum[1], 0);

	// numbered in order of first use: edges as the loops meet them, vertices
	// as the edges do
	int nextEdge = 1;
	for (int i = 0; i < file.edgeIndex.Num(); i++) {
		const int edgeNum = abs(file.edgeIndex[i]);
		ASSERT_LE(edgeNum, nextEdge) << "entry " << i;
		nextEdge += edgeNum == nextEdge;
	}
	int nextVertex = 0;
	for (int i = 1; i < file.edges.Num(); i++) {
		for (int v : file.edges[i].vertexNum) {
			ASSERT_LE(v, nextVertex) << "edge " << i;
			nextVertex += v == nextVertex;
		}
	}
	EXPECT_EQ(nextVertex, 8);
}

TEST_F(AASFileOptimize, TheOptimisedFileLoadsBackWithTheSameTables) {
	kaAASFileLocal file;
	BuildRow(file);
	file.Optimize();
	file.Write("maps/o.aas48", 5);
	kaAASFileLocal back;
	ASSERT_TRUE(back.Load("maps/o.aas48", 5));

	ASSERT_EQ(back.vertices.Num(), file.vertices.Num());
	for (int i = 0; i < file.vertices.Num(); i++) {
		EXPECT_EQ(Point(back.vertices[i]), Point(file.vertices[i])) << "vertex " << i;
	}
	ASSERT_EQ(back.edges.Num(), file.edges.Num());
	for (int i = 0; i < file.edges.Num(); i++) {
		EXPECT_EQ(back.edges[i].vertexNum[0], file.edges[i].vertexNum[0]) << "edge " << i;
		EXPECT_EQ(back.edges[i].vertexNum[1], file.edges[i].vertexNum[1]) << "edge " << i;
	}
	ASSERT_EQ(back.edgeIndex.Num(), file.edgeIndex.Num());
	for (int i = 0; i < file.edgeIndex.Num(); i++) {
		EXPECT_EQ(back.edgeIndex[i], file.edgeIndex[i]) << "edge index " << i;
	}
	ASSERT_EQ(back.faces.Num(), file.faces.Num());
	for (int i = 0; i < file.faces.Num(); i++) {
		const aasFace_s &a = file.faces[i], &b = back.faces[i];
		EXPECT_EQ(b.planeNum, a.planeNum) << "face " << i;
		EXPECT_EQ(b.flags, a.flags) << "face " << i;
		EXPECT_EQ(b.numEdges, a.numEdges) << "face " << i;
		EXPECT_EQ(b.firstEdge, a.firstEdge) << "face " << i;
		EXPECT_EQ(b.areas[0], a.areas[0]) << "face " << i;
		EXPECT_EQ(b.areas[1], a.areas[1]) << "face " << i;
	}
	ASSERT_EQ(back.faceIndex.Num(), file.faceIndex.Num());
	for (int i = 0; i < file.faceIndex.Num(); i++) {
		EXPECT_EQ(back.faceIndex[i], file.faceIndex[i]) << "face index " << i;
	}
	std::vector<std::string> want = Described(file), got = Described(back);
	std::sort(want.begin(), want.end());
	std::sort(got.begin(), got.end());
	EXPECT_EQ(got, want);
}
