<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" name="sheet" tilewidth="8" tileheight="8" tilecount="8" columns="4">
 <properties>
  <property name="biome" value="test"/>
 </properties>
 <image source="tiles.png" width="32" height="16"/>
 <tile id="1">
  <animation>
   <frame tileid="1" duration="100"/>
   <frame tileid="2" duration="200"/>
  </animation>
 </tile>
</tileset>
