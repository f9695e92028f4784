<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.2" name="ground" tilewidth="32" tileheight="32" spacing="2" margin="1" tilecount="8" columns="4">
 <image source="tiles.png" width="136" height="68"/>
 <tile id="2">
  <properties>
   <property name="kind" value="sand"/>
  </properties>
 </tile>
</tileset>
