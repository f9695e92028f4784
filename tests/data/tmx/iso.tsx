<?xml version="1.0" encoding="UTF-8"?>
<tileset name="iso" firstgid="1" tilewidth="64" tileheight="32">
 <image source="iso.png"/>
 <tile id="1">
  <properties>
   <property name="kind" value="hill"/>
  </properties>
 </tile>
</tileset>
