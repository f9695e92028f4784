#include "Plist.h"

#include "HostFiles.h"
#include "Log.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Deeper trees are refused: conversion recurses, and no file of the game or
// the engine comes near this.
constexpr int kMaxDepth = 256;

// Seconds from 1970-01-01 to 2001-01-01, the property-list epoch.
constexpr double kPlistEpochOffset = 978307200.0;

template <typename T>
RefPtr<T> adopt(T* object)
{
    RefPtr<T> held(object);
    object->release();
    return held;
}

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistHolder = std::unique_ptr<void, PlistDeleter>;

// Our tree from libplist's. Returns nullptr (with `reason` set) when the
// tree is too deep or holds a node kind that has no place in ours.
RefPtr<PlistValue> convertNode(plist_t node, int depth, std::string& reason)
{
    if (depth > kMaxDepth) {
        reason = "nested too deep";
        return nullptr;
    }
    RefPtr<PlistValue> value = adopt(new PlistValue);
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        value->setBool(b != 0);
        break;
    }
    case PLIST_UINT: {
        // libplist keeps every integer in 64 bits; negative ones come back as
        // their two's complement.
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        value->setInteger(static_cast<int64_t>(u));
        break;
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        value->setInteger(static_cast<int64_t>(u));
        break;
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        value->setReal(d);
        break;
    }
    case PLIST_STRING: {
        uint64_t length = 0;
        const char* text = plist_get_string_ptr(node, &length);
        value->setString(text ? std::string(text, static_cast<std::size_t>(length)) : std::string());
        break;
    }
    case PLIST_DATA: {
        uint64_t length = 0;
        const char* bytes = plist_get_data_ptr(node, &length);
        const auto* first = reinterpret_cast<const uint8_t*>(bytes);
        value->setData(bytes ? std::vector<uint8_t>(first, first + length) : std::vector<uint8_t>());
        break;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        value->setDate(static_cast<double>(sec) + static_cast<double>(usec) / 1e6 + kPlistEpochOffset);
        break;
    }
    case PLIST_ARRAY: {
        RefPtr<PlistArray> array = adopt(new PlistArray);
        const uint32_t size = plist_array_get_size(node);
        for (uint32_t i = 0; i < size; ++i) {
            plist_t item = plist_array_get_item(node, i);
            if (!item) {
                reason = "array item missing";
                return nullptr;
            }
            RefPtr<PlistValue> converted = convertNode(item, depth + 1, reason);
            if (!converted) return nullptr;
            array->addObject(converted.get());
        }
        value->setArray(array.get());
        break;
    }
    case PLIST_DICT: {
        RefPtr<PlistDictionary> dictionary = adopt(new PlistDictionary);
        plist_dict_iter iter = nullptr;
        plist_dict_new_iter(node, &iter);
        if (!iter) {
            reason = "out of memory";
            return nullptr;
        }
        bool ok = true;
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, iter, &key, &item);
            if (!item) {
                std::free(key);
                break;
            }
            std::string keyText = key ? key : "";
            std::free(key);
            RefPtr<PlistValue> converted = convertNode(item, depth + 1, reason);
            if (!converted) {
                ok = false;
                break;
            }
            dictionary->setObject(converted.get(), keyText);
        }
        std::free(iter);
        if (!ok) return nullptr;
        value->setDictionary(dictionary.get());
        break;
    }
    default:
        reason = "unsupported value kind";
        return nullptr;
    }
    return value;
}

// libplist's tree from ours. `path` holds the containers being written, to
// refuse one that contains itself (it would never end).
plist_t buildNode(const PlistValue* value, std::vector<const void*>& path, std::string& reason);

plist_t buildDictionary(const PlistDictionary* dictionary, std::vector<const void*>& path, std::string& reason)
{
    for (const void* open : path)
        if (open == dictionary) {
            reason = "a dictionary contains itself";
            return nullptr;
        }
    if (static_cast<int>(path.size()) >= kMaxDepth) {
        reason = "nested too deep";
        return nullptr;
    }
    path.push_back(dictionary);
    plist_t node = plist_new_dict();
    for (const std::string& key : dictionary->allKeys()) {
        plist_t item = buildNode(dictionary->objectForKey(key), path, reason);
        if (!item) {
            plist_free(node);
            path.pop_back();
            return nullptr;
        }
        plist_dict_set_item(node, key.c_str(), item);
    }
    path.pop_back();
    return node;
}

plist_t buildArray(const PlistArray* array, std::vector<const void*>& path, std::string& reason)
{
    for (const void* open : path)
        if (open == array) {
            reason = "an array contains itself";
            return nullptr;
        }
    if (static_cast<int>(path.size()) >= kMaxDepth) {
        reason = "nested too deep";
        return nullptr;
    }
    path.push_back(array);
    plist_t node = plist_new_array();
    for (std::size_t i = 0; i < array->count(); ++i) {
        plist_t item = buildNode(array->objectAtIndex(i), path, reason);
        if (!item) {
            plist_free(node);
            path.pop_back();
            return nullptr;
        }
        plist_array_append_item(node, item);
    }
    path.pop_back();
    return node;
}

plist_t buildNode(const PlistValue* value, std::vector<const void*>& path, std::string& reason)
{
    if (!value) {
        reason = "no value";
        return nullptr;
    }
    switch (value->type()) {
    case PlistValue::Type::Boolean: return plist_new_bool(value->boolValue() ? 1 : 0);
    case PlistValue::Type::Integer: return plist_new_uint(static_cast<uint64_t>(value->int64Value()));
    case PlistValue::Type::Real: return plist_new_real(value->doubleValue());
    case PlistValue::Type::String: return plist_new_string(value->stringValue().c_str());
    case PlistValue::Type::Data: {
        const auto& data = value->dataValue();
        return plist_new_data(reinterpret_cast<const char*>(data.data()), data.size());
    }
    case PlistValue::Type::Date: {
        // The format keeps seconds since 2001 in 32 bits and whole microseconds.
        double since2001 = value->dateValue() - kPlistEpochOffset;
        if (!std::isfinite(since2001)) since2001 = 0;
        double whole = std::floor(since2001);
        whole = std::fmin(std::fmax(whole, static_cast<double>(std::numeric_limits<int32_t>::min())),
                          static_cast<double>(std::numeric_limits<int32_t>::max()));
        int32_t usec = static_cast<int32_t>(std::lround((since2001 - whole) * 1e6));
        if (usec < 0 || usec >= 1000000) usec = 0;
        return plist_new_date(static_cast<int32_t>(whole), usec);
    }
    case PlistValue::Type::Array: return buildArray(value->arrayValue(), path, reason);
    case PlistValue::Type::Dictionary: return buildDictionary(value->dictionaryValue(), path, reason);
    }
    reason = "unknown value kind";
    return nullptr;
}

bool emitXML(plist_t root, std::vector<uint8_t>& out)
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    plist_free(root);
    if (!xml) {
        CCLog("Plist: cannot write XML: out of memory");
        return false;
    }
    out.assign(reinterpret_cast<const uint8_t*>(xml), reinterpret_cast<const uint8_t*>(xml) + length);
    plist_to_xml_free(xml);
    return true;
}

template <typename T>
T* keepInPool(T* object)
{
    if (!object) return nullptr;
    object->retain();
    return autoreleased(object);
}

}  // namespace

namespace host {

PlistValue* readPlist(const uint8_t* bytes, std::size_t size, const std::string& sourceName)
{
    if (!bytes || size == 0) {
        CCLog("Plist: cannot read %s: no data", sourceName.c_str());
        return nullptr;
    }
    if (size > std::numeric_limits<uint32_t>::max()) {
        CCLog("Plist: cannot read %s: too large (%zu bytes)", sourceName.c_str(), size);
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(bytes);
    const uint32_t length = static_cast<uint32_t>(size);
    const bool binary = size >= 8 && std::memcmp(bytes, "bplist00", 8) == 0;
    plist_t raw = nullptr;
    plist_from_memory(text, length, &raw);
    PlistHolder tree(raw);
    if (!tree) {
        CCLog("Plist: cannot read %s: malformed or truncated %s property list", sourceName.c_str(),
              binary ? "binary" : "XML");
        return nullptr;
    }
    std::string reason;
    RefPtr<PlistValue> root = convertNode(static_cast<plist_t>(tree.get()), 0, reason);
    if (!root) {
        CCLog("Plist: cannot read %s: %s", sourceName.c_str(), reason.c_str());
        return nullptr;
    }
    return keepInPool(root.get());
}

PlistValue* readPlist(const std::vector<uint8_t>& bytes, const std::string& sourceName)
{
    return readPlist(bytes.data(), bytes.size(), sourceName);
}

PlistValue* readPlistFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        CCLog("Plist: cannot read %s: no such file or not readable", path.c_str());
        return nullptr;
    }
    return readPlist(bytes, path);
}

PlistDictionary* readPlistDictionary(const std::vector<uint8_t>& bytes, const std::string& sourceName)
{
    PlistValue* root = readPlist(bytes, sourceName);
    if (!root) return nullptr;
    if (!root->dictionaryValue()) {
        CCLog("Plist: cannot read %s: the root is not a dictionary", sourceName.c_str());
        return nullptr;
    }
    return keepInPool(root->dictionaryValue());
}

PlistDictionary* readPlistDictionaryFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        CCLog("Plist: cannot read %s: no such file or not readable", path.c_str());
        return nullptr;
    }
    return readPlistDictionary(bytes, path);
}

PlistArray* readPlistArray(const std::vector<uint8_t>& bytes, const std::string& sourceName)
{
    PlistValue* root = readPlist(bytes, sourceName);
    if (!root) return nullptr;
    if (!root->arrayValue()) {
        CCLog("Plist: cannot read %s: the root is not an array", sourceName.c_str());
        return nullptr;
    }
    return keepInPool(root->arrayValue());
}

PlistArray* readPlistArrayFile(const std::string& path)
{
    std::vector<uint8_t> bytes;
    if (!readFile(path, bytes)) {
        CCLog("Plist: cannot read %s: no such file or not readable", path.c_str());
        return nullptr;
    }
    return readPlistArray(bytes, path);
}

bool writePlistXML(const PlistValue* root, std::vector<uint8_t>& out)
{
    std::vector<const void*> path;
    std::string reason;
    plist_t tree = buildNode(root, path, reason);
    if (!tree) {
        CCLog("Plist: cannot write XML: %s", reason.c_str());
        return false;
    }
    return emitXML(tree, out);
}

bool writePlistXML(const PlistDictionary* root, std::vector<uint8_t>& out)
{
    if (!root) {
        CCLog("Plist: cannot write XML: no value");
        return false;
    }
    std::vector<const void*> path;
    std::string reason;
    plist_t tree = buildDictionary(root, path, reason);
    if (!tree) {
        CCLog("Plist: cannot write XML: %s", reason.c_str());
        return false;
    }
    return emitXML(tree, out);
}

bool writePlistXML(const PlistArray* root, std::vector<uint8_t>& out)
{
    if (!root) {
        CCLog("Plist: cannot write XML: no value");
        return false;
    }
    std::vector<const void*> path;
    std::string reason;
    plist_t tree = buildArray(root, path, reason);
    if (!tree) {
        CCLog("Plist: cannot write XML: %s", reason.c_str());
        return false;
    }
    return emitXML(tree, out);
}

namespace {

template <typename T>
bool writeFile(const T* root, const std::string& path)
{
    std::vector<uint8_t> xml;
    if (!writePlistXML(root, xml)) return false;
    if (!writeFileAtomically(path, xml)) {
        CCLog("Plist: cannot write %s", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writePlistXMLFile(const PlistValue* root, const std::string& path) { return writeFile(root, path); }
bool writePlistXMLFile(const PlistDictionary* root, const std::string& path) { return writeFile(root, path); }
bool writePlistXMLFile(const PlistArray* root, const std::string& path) { return writeFile(root, path); }

}  // namespace host
