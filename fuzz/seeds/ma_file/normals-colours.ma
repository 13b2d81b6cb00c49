createNode mesh -n "m";
	setAttr -s 4 ".vt[0:3]" 1 2 3 0 0 0 1 0 0 0 1 0;
	setAttr -s 3 ".ed[0:2]" 1 2 1 2 3 1 3 1 0;
	setAttr -s 2 ".clr[0:1]" 2.0 0.5 -1 1 0 0 0 0;
	setAttr -s 2 ".pt[0:1]" -type "float3" 0 0 1 5 5 5;
	setAttr -s 5 ".n[0:4]" -type "float3" 0 0 2 0 1 0 1 0 0 0 0 1 0 0 1;
	setAttr -s 2 ".fc[0:1]" -type "polyFaces" f 3 0 1 2 fc 3 0 1 -999 f 3 -1 -3 -2;
