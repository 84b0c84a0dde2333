<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="walls" tilewidth="8" tileheight="8" tilecount="8" columns="4">
 <image source="tiles.png" width="32" height="16"/>
 <tile id="0" class="floor" probability="0.25"/>
 <tile id="1" type="wall">
  <properties>
   <property name="solid" type="bool" value="true"/>
   <property name="hits" type="int" value="3"/>
   <property name="friction" type="float" value="0.5"/>
   <property name="tint" type="color" value="#80ff0000"/>
   <property name="sound" type="file" value="thud.wav"/>
   <property name="door" type="object" value="7"/>
   <property name="note" value="plain"/>
   <property name="loot" type="class" propertytype="Loot">
    <properties>
     <property name="gold" type="int" value="12"/>
    </properties>
   </property>
  </properties>
  <objectgroup draworder="index">
   <object id="1" x="0" y="4" width="8" height="4"/>
   <object id="2" x="2" y="0">
    <polygon points="0,0 4,0 2,2"/>
   </object>
  </objectgroup>
 </tile>
</tileset>
