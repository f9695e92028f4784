#pragma once

#include "CCArray.h"
#include "CGGeometry.h"
#include "Object.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "RefPtr.h"

#include <string>

// One object group of a tile map: its free-standing objects (dictionaries
// holding "name", "type", "width", "height" as the file gave them, "x" and
// "y" as integers in pixels with y measured from the bottom of the map, and
// the object's properties) and the group's own properties.
class CCTMXObjectGroup : public Object {
public:
    CCTMXObjectGroup();
    ~CCTMXObjectGroup() override;

    // The first object whose "name" is `name`, or nullptr.
    PlistDictionary* objectNamed(const std::string& name) const;
    // The group property's value, or nullptr.
    PlistValue* propertyNamed(const std::string& name) const;

    const std::string& groupName() const { return groupName_; }
    void setGroupName(const std::string& name) { groupName_ = name; }
    CGPoint positionOffset() const { return positionOffset_; }
    void setPositionOffset(CGPoint offset) { positionOffset_ = offset; }
    // Object dictionaries (PlistDictionary) in file order.
    CCArray* objects() const { return objects_; }
    void setObjects(CCArray* objects) { objects_ = objects; }
    PlistDictionary* properties() const { return properties_; }
    void setProperties(PlistDictionary* properties) { properties_ = properties; }

protected:
    std::string groupName_;
    CGPoint positionOffset_;
    RefPtr<CCArray> objects_;
    RefPtr<PlistDictionary> properties_;
};
