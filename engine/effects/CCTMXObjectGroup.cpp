/*
 * Holds one tile map object group and finds its objects by a linear search on their "name" entry
 * and its properties by key, returning nullptr when nothing matches.
 */
#include "CCTMXObjectGroup.h"

CCTMXObjectGroup::CCTMXObjectGroup()
{
    objects_ = CCArray::arrayWithCapacity<CCArray>(10);
    properties_ = PlistDictionary::dictionary();
}

CCTMXObjectGroup::~CCTMXObjectGroup() = default;

PlistDictionary* CCTMXObjectGroup::objectNamed(const std::string& name) const
{
    if (!objects_) return nullptr;
    for (Object* item : *objects_) {
        auto* object = dynamic_cast<PlistDictionary*>(item);
        if (!object) continue;
        const PlistValue* value = object->objectForKey("name");
        // The type is tested before the string is read, so an object with no name or a non-string
        // one is passed over.
        if (value && value->type() == PlistValue::Type::String && value->stringValue() == name) return object;
    }
    return nullptr;
}

PlistValue* CCTMXObjectGroup::propertyNamed(const std::string& name) const
{
    return properties_ ? properties_->objectForKey(name) : nullptr;
}
