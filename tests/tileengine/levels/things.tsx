<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" name="things" tilewidth="20" tileheight="14" tilecount="2" columns="0">
 <grid orientation="orthogonal" width="1" height="1"/>
 <tile id="0">
  <image width="12" height="10" source="gem.png"/>
 </tile>
 <tile id="3">
  <image width="20" height="14" source="rock.png"/>
  <animation>
   <frame tileid="0" duration="50"/>
   <frame tileid="3" duration="70"/>
  </animation>
 </tile>
</tileset>
