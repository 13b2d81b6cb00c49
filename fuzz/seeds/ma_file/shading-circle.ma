createNode mesh -n "m";
createNode lambert -n "a";
createNode blinn -n "b";
connectAttr "a.oc" "b.c";
connectAttr "b.oc" "a.c";
connectAttr "m.iog" "a.dsm";
select -ne :time1;
