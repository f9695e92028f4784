#include "Assert.h"
#include "BinaryPlist.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string xmlDocument(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

// Deep comparison of two trees: kinds, values, key order, element order.
void expectSameTree(const PlistValue* a, const PlistValue* b, const std::string& where)
{
    ASSERT_NE(a, nullptr) << where;
    ASSERT_NE(b, nullptr) << where;
    ASSERT_EQ(a->type(), b->type()) << where;
    switch (a->type()) {
    case PlistValue::Type::Dictionary: {
        const PlistDictionary* da = a->dictionaryValue();
        const PlistDictionary* db = b->dictionaryValue();
        ASSERT_EQ(da->allKeys(), db->allKeys()) << where;
        for (const auto& key : da->allKeys()) expectSameTree(da->objectForKey(key), db->objectForKey(key), where + "/" + key);
        break;
    }
    case PlistValue::Type::Array: {
        const PlistArray* aa = a->arrayValue();
        const PlistArray* ab = b->arrayValue();
        ASSERT_EQ(aa->count(), ab->count()) << where;
        for (std::size_t i = 0; i < aa->count(); ++i)
            expectSameTree(aa->objectAtIndex(i), ab->objectAtIndex(i), where + "[" + std::to_string(i) + "]");
        break;
    }
    case PlistValue::Type::Data: EXPECT_EQ(a->dataValue(), b->dataValue()) << where; break;
    case PlistValue::Type::Date: EXPECT_DOUBLE_EQ(a->dateValue(), b->dateValue()) << where; break;
    case PlistValue::Type::Real: EXPECT_DOUBLE_EQ(a->doubleValue(), b->doubleValue()) << where; break;
    case PlistValue::Type::Integer: EXPECT_EQ(a->int64Value(), b->int64Value()) << where; break;
    case PlistValue::Type::Boolean: EXPECT_EQ(a->boolValue(), b->boolValue()) << where; break;
    case PlistValue::Type::String: EXPECT_EQ(a->stringValue(), b->stringValue()) << where; break;
    }
}

// A tree with every kind of value, keys out of alphabetical order, nested
// containers both ways and text that XML must escape.
PlistDictionary* sampleTree()
{
    PlistDictionary* root = PlistDictionary::dictionary();
    root->setString("a <b> & \"c\" é", "zeta");
    root->setInteger(-42, "alpha");
    root->setInteger(INT64_C(5000000000), "big");
    root->setReal(0.1, "mid");
    root->setBool(true, "flag");
    root->setBool(false, "off");
    root->setData({0, 1, 2, 250, 255}, "blob");
    root->setDate(1262304000.0, "when");  // 2010-01-01 00:00 UTC
    PlistDictionary* section = PlistDictionary::dictionary();
    section->setReal(-3.5, "z");
    section->setString("12", "a");
    PlistArray* list = PlistArray::array();
    list->addInteger(3);
    list->addString("three");
    list->addObject(PlistDictionary::dictionary());
    PlistArray* inner = PlistArray::array();
    inner->addReal(1.25);
    list->addObject(inner);
    section->setObject(list, "list");
    root->setObject(section, "section");
    root->setObject(PlistArray::array(), "empty");
    return root;
}

class PlistTest : public ::testing::Test {
protected:
    void SetUp() override { liveBefore_ = Object::liveObjects(); }
    void TearDown() override
    {
        ReleasePool::drain();
        EXPECT_EQ(Object::liveObjects(), liveBefore_) << "property-list objects leaked";
    }
    long liveBefore_ = 0;
};

TEST_F(PlistTest, RoundTripThroughXMLAndBinaryKeepsEveryValueAndOrder)
{
    PlistDictionary* original = sampleTree();
    std::vector<uint8_t> xml;
    ASSERT_TRUE(host::writePlistXML(original, xml));
    const std::string xmlText(xml.begin(), xml.end());
    EXPECT_NE(xmlText.find("<dict>"), std::string::npos);

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"xml", xml}, {"binary", binaryPlistFromXML(xmlText)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlistDictionary* read = host::readPlistDictionary(c.bytes);
        ASSERT_NE(read, nullptr);
        expectSameTree(PlistValue::valueWithDictionary(original), PlistValue::valueWithDictionary(read), "");
        EXPECT_EQ(read->allKeys(),
                  (std::vector<std::string>{"zeta", "alpha", "big", "mid", "flag", "off", "blob", "when", "section",
                                            "empty"}));
        EXPECT_EQ(read->dictionaryForKey("section")->allKeys(), (std::vector<std::string>{"z", "a", "list"}));
        EXPECT_EQ(read->int64ForKey("big"), INT64_C(5000000000));
        EXPECT_EQ(read->intForKey("alpha"), -42);
        EXPECT_EQ(read->dictionaryForKey("section")->arrayForKey("list")->arrayAtIndex(3)->floatAtIndex(0), 1.25f);
    }
    ReleasePool::drain();
}

TEST_F(PlistTest, RootMayBeAnArrayAndFilesRoundTrip)
{
    char tmpl[] = "/tmp/skarvel-plist-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;

    PlistArray* array = PlistArray::array();
    array->addString("first");
    array->addObject(sampleTree());
    const std::string arrayPath = host::joinPath(dir, "list.plist");
    ASSERT_TRUE(host::writePlistXMLFile(array, arrayPath));
    PlistArray* readArray = host::readPlistArrayFile(arrayPath);
    ASSERT_NE(readArray, nullptr);
    expectSameTree(PlistValue::valueWithArray(array), PlistValue::valueWithArray(readArray), "");

    const std::string dictPath = host::joinPath(dir, "options.plist");
    ASSERT_TRUE(host::writePlistXMLFile(sampleTree(), dictPath));
    PlistValue* any = host::readPlistFile(dictPath);
    ASSERT_NE(any, nullptr);
    EXPECT_EQ(any->type(), PlistValue::Type::Dictionary);

    // Each reader refuses the other root kind, with a reason.
    LogCapture log;
    EXPECT_EQ(host::readPlistDictionaryFile(arrayPath), nullptr);
    EXPECT_TRUE(log.contains("the root is not a dictionary"));
    EXPECT_EQ(host::readPlistArrayFile(dictPath), nullptr);
    EXPECT_TRUE(log.contains("the root is not an array"));
    EXPECT_EQ(host::readPlistDictionaryFile(host::joinPath(dir, "missing.plist")), nullptr);
    EXPECT_TRUE(log.contains("missing.plist"));
    std::filesystem::remove_all(dir);
}

TEST_F(PlistTest, NestedContainersAreSharedAndChangedInPlace)
{
    const std::string xml = xmlDocument(
        "<dict><key>GameHUD</key><dict><key>userControls</key><dict><key>gas</key><dict>"
        "<key>x</key><integer>10</integer></dict></dict></dict><key>version</key><string>1</string></dict>");
    PlistDictionary* config = host::readPlistDictionary(bytesOf(xml));
    ASSERT_NE(config, nullptr);

    // Change a nested dictionary through a pointer taken from its parent.
    PlistDictionary* gas = config->dictionaryForKey("GameHUD")->dictionaryForKey("userControls")->dictionaryForKey("gas");
    ASSERT_NE(gas, nullptr);
    gas->setInteger(99, "x");
    gas->setBool(true, "enabled");
    EXPECT_EQ(config->dictionaryForKey("GameHUD")->dictionaryForKey("userControls")->dictionaryForKey("gas")->intForKey("x"), 99);

    // A value changed in place (a mutable leaf) is seen too.
    config->objectForKey("version")->setInteger(2);
    EXPECT_EQ(config->intForKey("version"), 2);

    // A top-level copy shares the nested containers but not its own entries.
    PlistDictionary* copy = config->copy();
    copy->removeObjectForKey("version");
    EXPECT_TRUE(config->hasKey("version"));
    copy->dictionaryForKey("GameHUD")->setString("shared", "note");
    EXPECT_EQ(config->dictionaryForKey("GameHUD")->stringForKey("note"), "shared");

    // What is written is the changed tree.
    std::vector<uint8_t> written;
    ASSERT_TRUE(host::writePlistXML(config, written));
    PlistDictionary* reread = host::readPlistDictionary(written);
    ASSERT_NE(reread, nullptr);
    PlistDictionary* rereadGas = reread->dictionaryForKey("GameHUD")->dictionaryForKey("userControls")->dictionaryForKey("gas");
    ASSERT_NE(rereadGas, nullptr);
    EXPECT_EQ(rereadGas->intForKey("x"), 99);
    EXPECT_TRUE(rereadGas->boolForKey("enabled"));
    EXPECT_EQ(reread->intForKey("version"), 2);
}

TEST_F(PlistTest, SettersKeepPlaceAndRemovalCloseTheGap)
{
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setInteger(1, "b");
    d->setInteger(2, "a");
    d->setInteger(3, "c");
    d->setString("again", "b");  // replacing keeps the place
    EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"b", "a", "c"}));
    EXPECT_EQ(d->stringForKey("b"), "again");
    d->removeObjectForKey("a");
    d->removeObjectForKey("not there");
    EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(d->intForKey("c"), 3);  // the index still finds entries after the gap
    d->setInteger(4, "a");            // a removed key comes back at the end
    EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"b", "c", "a"}));
    d->setObject(static_cast<PlistValue*>(nullptr), "c");  // nil removes
    EXPECT_EQ(d->allKeys(), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(d->count(), 2u);
    d->removeAllObjects();
    EXPECT_EQ(d->count(), 0u);
    EXPECT_FALSE(d->hasKey("b"));

    PlistArray* a = PlistArray::array();
    a->addInteger(1);
    a->addInteger(3);
    a->insertObject(PlistValue::valueWithInteger(2), 1);
    a->replaceObjectAtIndex(2, PlistValue::valueWithString("three"));
    ASSERT_EQ(a->count(), 3u);
    EXPECT_EQ(a->intAtIndex(1), 2);
    EXPECT_EQ(a->stringAtIndex(2), "three");
    a->removeObjectAtIndex(0);
    EXPECT_EQ(a->intAtIndex(0), 2);
    EXPECT_THROW(a->removeObjectAtIndex(5), AssertionFailure);
    EXPECT_THROW(a->insertObject(PlistValue::valueWithInteger(1), 9), AssertionFailure);
    a->removeLastObject();
    a->removeLastObject();
    EXPECT_THROW(a->removeLastObject(), AssertionFailure);
}

TEST_F(PlistTest, MissingKeysAndOtherKindsReadAsZero)
{
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setString("text", "string");
    d->setObject(PlistArray::array(), "array");
    d->setObject(PlistDictionary::dictionary(), "dict");
    d->setData({1, 2}, "data");
    // Each reader on a missing key and on a key holding a kind it cannot read.
    for (const std::string key : {"missing", "array", "dict", "data"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(d->intForKey(key), 0);
        EXPECT_EQ(d->unsignedIntForKey(key), 0u);
        EXPECT_EQ(d->int64ForKey(key), 0);
        EXPECT_EQ(d->floatForKey(key), 0.0f);
        EXPECT_EQ(d->doubleForKey(key), 0.0);
        EXPECT_FALSE(d->boolForKey(key));
        EXPECT_EQ(d->stringForKey(key), "");
        EXPECT_EQ(d->dateForKey(key), 0.0);
    }
    EXPECT_EQ(d->objectForKey("missing"), nullptr);
    EXPECT_TRUE(d->dataForKey("missing").empty());
    EXPECT_TRUE(d->dataForKey("string").empty());
    EXPECT_EQ(d->dictionaryForKey("missing"), nullptr);
    EXPECT_EQ(d->dictionaryForKey("array"), nullptr);
    EXPECT_EQ(d->arrayForKey("dict"), nullptr);
    EXPECT_EQ(d->arrayForKey("string"), nullptr);
    EXPECT_EQ(d->dataForKey("data"), (std::vector<uint8_t>{1, 2}));

    // Array elements past the end read the same way.
    PlistArray* a = PlistArray::array();
    a->addString("7");
    EXPECT_EQ(a->intAtIndex(0), 7);
    EXPECT_EQ(a->objectAtIndex(1), nullptr);
    EXPECT_EQ(a->intAtIndex(1), 0);
    EXPECT_EQ(a->floatAtIndex(99), 0.0f);
    EXPECT_FALSE(a->boolAtIndex(1));
    EXPECT_EQ(a->stringAtIndex(1), "");
    EXPECT_EQ(a->dictionaryAtIndex(0), nullptr);
    EXPECT_EQ(a->arrayAtIndex(1), nullptr);
    EXPECT_TRUE(a->dataAtIndex(1).empty());
}

TEST_F(PlistTest, NumbersStoredAsStringsAndOtherConversions)
{
    struct Case {
        const char* xmlValue;
        int asInt;
        unsigned asUnsigned;
        double asDouble;
        bool asBool;
        const char* asString;
    };
    const Case cases[] = {
        {"<string>12</string>", 12, 12u, 12.0, true, "12"},
        {"<string>  -3.75</string>", -3, 4294967293u, -3.75, true, "  -3.75"},
        {"<string>+0.5</string>", 0, 0u, 0.5, false, "+0.5"},
        {"<string>1e3</string>", 1, 1u, 1000.0, true, "1e3"},
        {"<string>42abc</string>", 42, 42u, 42.0, true, "42abc"},
        {"<string>abc</string>", 0, 0u, 0.0, false, "abc"},
        {"<string>YES</string>", 0, 0u, 0.0, true, "YES"},
        {"<string>true</string>", 0, 0u, 0.0, true, "true"},
        {"<string>no</string>", 0, 0u, 0.0, false, "no"},
        {"<string>0007</string>", 7, 7u, 7.0, true, "0007"},
        {"<string>99999999999</string>", INT_MAX, 1215752191u, 99999999999.0, true, "99999999999"},
        {"<string>-99999999999</string>", INT_MIN, 3079215105u, -99999999999.0, true, "-99999999999"},
        {"<string></string>", 0, 0u, 0.0, false, ""},
        {"<integer>7</integer>", 7, 7u, 7.0, true, "7"},
        {"<integer>-1</integer>", -1, 4294967295u, -1.0, true, "-1"},
        {"<integer>4294967298</integer>", 2, 2u, 4294967298.0, true, "4294967298"},
        {"<integer>0</integer>", 0, 0u, 0.0, false, "0"},
        {"<real>2.5</real>", 2, 2u, 2.5, true, "2.5"},
        {"<real>-2.5</real>", -2, 0u, -2.5, true, "-2.5"},
        {"<real>1e20</real>", INT_MAX, UINT_MAX, 1e20, true, "1e+20"},
        {"<real>0</real>", 0, 0u, 0.0, false, "0"},
        {"<true/>", 1, 1u, 1.0, true, "1"},
        {"<false/>", 0, 0u, 0.0, false, "0"},
        {"<data>AAE=</data>", 0, 0u, 0.0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xmlValue);
        const std::string xml = xmlDocument(std::string("<dict><key>v</key>") + c.xmlValue + "</dict>");
        PlistDictionary* d = host::readPlistDictionary(bytesOf(xml));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->intForKey("v"), c.asInt);
        EXPECT_EQ(d->unsignedIntForKey("v"), c.asUnsigned);
        EXPECT_DOUBLE_EQ(d->doubleForKey("v"), c.asDouble);
        EXPECT_FLOAT_EQ(d->floatForKey("v"), static_cast<float>(c.asDouble));
        EXPECT_EQ(d->boolForKey("v"), c.asBool);
        EXPECT_EQ(d->stringForKey("v"), c.asString);
    }
    // Extremes of the string readers: held at the range ends, no overflow.
    PlistDictionary* d = PlistDictionary::dictionary();
    d->setString("-9223372036854775808", "min");
    d->setString("99999999999999999999999", "huge");
    d->setString("1e999", "inf");
    d->setString("1e-999", "tiny");
    d->setString("--5", "twoSigns");
    EXPECT_EQ(d->int64ForKey("min"), INT64_MIN);
    EXPECT_EQ(d->int64ForKey("huge"), INT64_MAX);
    EXPECT_TRUE(std::isinf(d->doubleForKey("inf")));
    EXPECT_EQ(d->doubleForKey("tiny"), 0.0);
    EXPECT_EQ(d->doubleForKey("twoSigns"), 0.0);
    EXPECT_EQ(d->intForKey("twoSigns"), 0);
    d->setReal(NAN, "nan");
    EXPECT_EQ(d->intForKey("nan"), 0);
    d->setReal(1e300, "farOut");
    EXPECT_TRUE(std::isinf(d->floatForKey("farOut")));
}

TEST_F(PlistTest, MalformedInputGivesNullAndALoggedReason)
{
    const std::string good = xmlDocument("<dict><key>a</key><array><integer>1</integer><string>x</string></array></dict>");
    const std::vector<uint8_t> binary = binaryPlistFromXML(good);
    std::vector<uint8_t> badOffsets = binary;
    // Point the trailer's offset-table position far outside the file.
    for (std::size_t i = badOffsets.size() - 8; i < badOffsets.size(); ++i) badOffsets[i] = 0x7f;
    // A NUL inside a binary key or string (libplist itself would stop the
    // program on it).
    auto withNul = [&](const char* text) {
        std::vector<uint8_t> bytes = binaryPlistFromXML(xmlDocument("<dict><key>kq</key><string>sq</string></dict>"));
        const auto at = std::search(bytes.begin(), bytes.end(), text, text + 2);
        if (at != bytes.end()) at[1] = 0;
        return bytes;
    };
    std::string deep;
    for (int i = 0; i < 300; ++i) deep += "<array>";
    for (int i = 0; i < 300; ++i) deep += "</array>";

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", {}, "no data"},
        {"garbage", bytesOf("hello, this is not a property list"), "malformed or truncated XML"},
        {"truncated XML", bytesOf(good.substr(0, good.size() / 2)), "malformed or truncated XML"},
        {"unclosed XML", bytesOf(xmlDocument("<dict><key>a</key><string>x</dict>")), "malformed or truncated XML"},
        {"truncated binary", std::vector<uint8_t>(binary.begin(), binary.begin() + binary.size() - 10),
         "malformed or truncated binary"},
        {"binary header only", bytesOf("bplist00"), "malformed or truncated binary"},
        {"binary with bad offsets", badOffsets, "malformed or truncated binary"},
        {"nested too deep", bytesOf(xmlDocument(deep)), "nested too deep"},
        {"binary key with a NUL", withNul("kq"), "a string with a NUL character"},
        {"binary string with a NUL", withNul("sq"), "a string with a NUL character"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        EXPECT_EQ(host::readPlist(c.bytes, "sample.plist"), nullptr);
        EXPECT_EQ(host::readPlistDictionary(c.bytes, "sample.plist"), nullptr);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_TRUE(log.contains("sample.plist"));
        EXPECT_TRUE(log.contains(c.reason)) << log.lines().front();
    }
    // Every prefix of a binary list is refused or read, never a crash.
    for (std::size_t cut = 0; cut < binary.size(); ++cut) {
        LogCapture quiet;
        const std::vector<uint8_t> prefix(binary.begin(), binary.begin() + cut);
        if (!host::readPlist(prefix)) {
            EXPECT_FALSE(quiet.lines().empty());
        }
    }
}

TEST_F(PlistTest, WritingAContainerThatHoldsItselfFails)
{
    PlistDictionary* d = PlistDictionary::dictionary();
    PlistArray* a = PlistArray::array();
    d->setObject(a, "loop");
    a->addObject(d);
    std::vector<uint8_t> out;
    LogCapture log;
    EXPECT_FALSE(host::writePlistXML(d, out));
    EXPECT_TRUE(log.contains("contains itself"));
    EXPECT_FALSE(host::writePlistXML(static_cast<const PlistDictionary*>(nullptr), out));
    // Break the loop so that the objects can go.
    a->removeAllObjects();

    // The same container twice (not a loop) is written twice.
    PlistDictionary* shared = PlistDictionary::dictionary();
    shared->setInteger(1, "n");
    PlistDictionary* root = PlistDictionary::dictionary();
    root->setObject(shared, "one");
    root->setObject(shared, "two");
    ASSERT_TRUE(host::writePlistXML(root, out));
    PlistDictionary* back = host::readPlistDictionary(out);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->dictionaryForKey("two")->intForKey("n"), 1);
}

}  // namespace

namespace {

// tests/data/plist: below $SKARVEL_TEST_DATA, else found from this file.
std::string plistDataPath(const std::string& name)
{
    if (const char* root = std::getenv("SKARVEL_TEST_DATA")) return std::string(root) + "/plist/" + name;
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "plist" / name).string();
}

// The dates of "dates.bplist", in its order. The file was written by
// python3's plistlib (FMT_BINARY) from the same dates, so it does not come
// from the code under test. An XML date has whole seconds only; writing a
// date gives the XML text of the second it falls in.
struct DateCase {
    const char* xml;
    double xmlSeconds;     // since 1970
    double binarySeconds;  // the file's entry, since 1970
};
const DateCase kDates[] = {
    {"1850-01-01T00:00:00Z", -3786825600.0, -3786825600.0},
    {"1900-01-01T00:00:00Z", -2208988800.0, -2208988800.0},
    // One second before 32-bit seconds from 2001 reach back.
    {"1932-12-13T20:45:51Z", -1169176449.0, -1169176449.0},
    // A quarter second before 1970: below zero, not above it.
    {"1969-12-31T23:59:59Z", -1.0, -0.25},
    // Just past what 32-bit seconds from 2001 reach.
    {"2069-01-19T03:14:08Z", 3125790848.0, 3125790848.0},
    {"2100-12-31T23:59:59Z", 4133980799.0, 4133980799.0},
    {"9999-12-31T23:59:59Z", 253402300799.0, 253402300799.0},
    {"1000-01-01T00:00:00Z", -30610224000.0, -30610224000.0},
};

}  // namespace

TEST_F(PlistTest, DatesReadAndWriteExactlyFromTheYear1000To9999)
{
    std::string body = "<array>";
    for (const DateCase& c : kDates) body += std::string("<date>") + c.xml + "</date>";
    body += "</array>";
    std::vector<uint8_t> fixture;
    ASSERT_TRUE(host::readFile(plistDataPath("dates.bplist"), fixture)) << plistDataPath("dates.bplist");

    PlistValue* xml = host::readPlist(bytesOf(xmlDocument(body)), "dates.plist");
    PlistArray* binary = host::readPlistArray(fixture, "dates.bplist");
    ASSERT_NE(xml, nullptr);
    ASSERT_NE(binary, nullptr);
    ASSERT_EQ(binary->count(), std::size(kDates));
    for (std::size_t i = 0; i < std::size(kDates); ++i) {
        const DateCase& c = kDates[i];
        SCOPED_TRACE(c.xml);
        ASSERT_EQ(xml->arrayValue()->objectAtIndex(i)->type(), PlistValue::Type::Date);
        EXPECT_EQ(xml->arrayValue()->dateAtIndex(i), c.xmlSeconds);
        ASSERT_EQ(binary->objectAtIndex(i)->type(), PlistValue::Type::Date);
        EXPECT_EQ(binary->dateAtIndex(i), c.binarySeconds);

        // Written (always XML): the second the date falls in, read back
        // from that XML and from the same list in the binary form.
        PlistDictionary* root = PlistDictionary::dictionary();
        root->setDate(c.binarySeconds, "when");
        std::vector<uint8_t> out;
        ASSERT_TRUE(host::writePlistXML(root, out));
        const std::string text(out.begin(), out.end());
        EXPECT_NE(text.find(std::string("<date>") + c.xml + "</date>"), std::string::npos) << text;
        PlistDictionary* again = host::readPlistDictionary(out, "written.plist");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(again->dateForKey("when"), c.xmlSeconds);
        PlistDictionary* asBinary = host::readPlistDictionary(binaryPlistFromXML(text), "written.bplist");
        ASSERT_NE(asBinary, nullptr);
        EXPECT_EQ(asBinary->dateForKey("when"), c.xmlSeconds);
    }

    // A leap day; a date element inside a comment is no date.
    PlistValue* leap = host::readPlist(
        bytesOf(xmlDocument("<!-- <date>never</date> --><date>2020-02-29T12:00:00Z</date>")), "leap.plist");
    ASSERT_NE(leap, nullptr);
    EXPECT_EQ(leap->dateValue(), 1582977600.0);
}

// A date that cannot be kept as it stands refuses the whole list (or the
// write) with a logged reason: never another date in silence.
// A lone 16-byte integer object, the widest libplist reads, of `high` and
// `low` (big-endian halves).
std::vector<uint8_t> binaryWideInteger(uint64_t high, uint64_t low)
{
    std::vector<uint8_t> b = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x14};
    for (uint64_t half : {high, low})
        for (int i = 7; i >= 0; --i) b.push_back(static_cast<uint8_t>(half >> (8 * i)));
    const uint8_t table = static_cast<uint8_t>(b.size());
    b.push_back(8);  // the offset table: the object at 8
    std::vector<uint8_t> trailer(32, 0);
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // reference size
    trailer[15] = 1;  // one object
    trailer[31] = table;
    b.insert(b.end(), trailer.begin(), trailer.end());
    return b;
}

// Numbers as no writer makes them are refused with the text read, not read
// as whatever libplist's conversion leaves (a 20-digit integer as -1).
TEST_F(PlistTest, NumbersOutsideWhatTheirKindHoldsAreRefusedNamingTheText)
{
    struct Case {
        const char* element;
        const char* text;
        const char* reason;  // nullptr: read as `value`
        double value;
    };
    const Case cases[] = {
        {"integer", "99999999999999999999", "integer \"99999999999999999999\" does not fit in 64 bits", 0},
        {"integer", "18446744073709551615", "integer \"18446744073709551615\" does not fit in 64 bits", 0},
        {"integer", "9223372036854775808", "integer \"9223372036854775808\" does not fit in 64 bits", 0},
        {"integer", " -9223372036854775809", "integer \"-9223372036854775809\" does not fit in 64 bits", 0},
        {"integer", "-99999999999999999999", "integer \"-99999999999999999999\" does not fit in 64 bits", 0},
        {"integer", "1e3", "integer \"1e3\" is not a whole number", 0},
        {"integer", "abc", "integer \"abc\" is not a whole number", 0},
        {"integer", "0x10", "integer \"0x10\" is not a whole number", 0},
        {"integer", "-", "integer \"-\" is not a whole number", 0},
        {"integer", "", "integer \"\" is not a whole number", 0},
        {"real", "1e400", "real \"1e400\" is too large for a double", 0},
        {"real", "-1e400", "real \"-1e400\" is too large for a double", 0},
        {"real", "abc", "real \"abc\" is not a number", 0},
        {"real", "1.5x", "real \"1.5x\" is not a number", 0},
        {"real", "", "real \"\" is not a number", 0},
        {"integer", "9223372036854775807", nullptr, 9223372036854775807.0},
        {"integer", "-9223372036854775808", nullptr, -9223372036854775808.0},
        {"integer", " +12\n", nullptr, 12},
        {"real", "1e308", nullptr, 1e308},
        {"real", "-2.5e-330", nullptr, -0.0},
        {"real", " 0.25 ", nullptr, 0.25},
        {"real", "-inf", nullptr, -HUGE_VAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.element) + " " + c.text);
        ScopedReleasePool pool;
        LogCapture log;
        const std::string xml = xmlDocument(std::string("<array><") + c.element + ">" + c.text + "</" + c.element +
                                            "></array>");
        PlistValue* value = host::readPlist(bytesOf(xml), "numbers.plist");
        if (c.reason) {
            EXPECT_EQ(value, nullptr);
            EXPECT_TRUE(log.contains(std::string("Plist: cannot read numbers.plist: ") + c.reason))
                << (log.lines().empty() ? "(nothing logged)" : log.lines().front());
            continue;
        }
        ASSERT_NE(value, nullptr) << (log.lines().empty() ? "" : log.lines().front());
        const PlistValue* number = value->arrayValue()->objectAtIndex(0);
        if (std::string(c.element) == "integer")
            EXPECT_EQ(double(number->int64Value()), c.value);
        else
            EXPECT_EQ(number->doubleValue(), c.value);
    }
    {
        LogCapture log;
        EXPECT_EQ(host::readPlist(bytesOf(xmlDocument("<integer/>")), "numbers.plist"), nullptr);
        EXPECT_TRUE(log.contains("Plist: cannot read numbers.plist: empty integer"));
    }

    // Binary: a 16-byte integer holds a 64-bit number when its first half is
    // only the sign of its second.
    const struct {
        uint64_t high, low;
        bool fits;
    } wide[] = {
        {0, 5, true},
        {~uint64_t(0), ~uint64_t(1), true},  // -2
        {0, ~uint64_t(0), false},            // 2^64 - 1, read as -1
        {1, 5, false},                       // 2^64 + 5, read as 5
        {~uint64_t(0), 5, false},
    };
    for (const auto& w : wide) {
        SCOPED_TRACE(testing::Message() << w.high << " " << w.low);
        ScopedReleasePool pool;
        LogCapture log;
        PlistValue* value = host::readPlist(binaryWideInteger(w.high, w.low), "wide.bplist");
        if (w.fits) {
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(value->int64Value(), static_cast<int64_t>(w.low));
        } else {
            EXPECT_EQ(value, nullptr);
            EXPECT_TRUE(log.contains("Plist: cannot read wide.bplist: a 16-byte integer that does not fit in 64 bits"));
        }
    }
}

TEST_F(PlistTest, DatesThatCannotBeKeptAreRefused)
{
    const char* malformed[] = {
        "0999-12-31T23:59:59Z",  // before the year 1000
        "2021-02-29T00:00:00Z",  // no leap day that year
        "2020-13-01T00:00:00Z",   "2020-01-32T00:00:00Z", "2020-01-01T24:00:00Z", "2020-01-01T00:60:00Z",
        "2010-01-01T00:00:00.5Z",  // XML dates have whole seconds
        "2010-01-01 00:00:00Z",   "2010-01-01T00:00:00",  " 2010-01-01T00:00:00Z", "yesterday", "",
    };
    for (const char* text : malformed) {
        SCOPED_TRACE(text);
        LogCapture log;
        EXPECT_EQ(host::readPlist(bytesOf(xmlDocument(std::string("<array><date>") + text + "</date></array>")),
                                  "bad.plist"),
                  nullptr);
        EXPECT_TRUE(log.contains("Plist: cannot read bad.plist: malformed date \"" + std::string(text) + "\""))
            << (log.lines().empty() ? "(nothing logged)" : log.lines().front());
    }
    {
        LogCapture log;
        EXPECT_EQ(host::readPlist(bytesOf(xmlDocument("<date/>")), "bad.plist"), nullptr);
        EXPECT_TRUE(log.contains("Plist: cannot read bad.plist: empty date"));
    }

    // Binary dates are doubles: outside the years 1000 to 9999 (or not a
    // number) the list is refused. The fixture's first date is patched: its
    // object is the marker 0x33 and 8 big-endian bytes after the header and
    // the array's object (1 + 8 references).
    std::vector<uint8_t> fixture;
    ASSERT_TRUE(host::readFile(plistDataPath("dates.bplist"), fixture));
    ASSERT_EQ(fixture[17], 0x33);
    const double nan = std::nan(""), inf = HUGE_VAL;
    const double since2001[] = {-31588531200.0 - 1, 252423993600.0, 1e300, nan, inf, -inf};
    for (double value : since2001) {
        SCOPED_TRACE(value);
        std::vector<uint8_t> patched = fixture;
        uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        for (int i = 0; i < 8; ++i) patched[18 + i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        LogCapture log;
        EXPECT_EQ(host::readPlist(patched, "far.bplist"), nullptr);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_NE(log.lines().front().find("outside the years 1000 to 9999"), std::string::npos) << log.lines().front();
    }

    // Writing: the same range.
    for (double since1970 : {-30610224000.0 - 1, 253402300800.0, -1e15, 1e15, nan, inf}) {
        SCOPED_TRACE(since1970);
        PlistDictionary* root = PlistDictionary::dictionary();
        root->setDate(since1970, "when");
        std::vector<uint8_t> out;
        LogCapture log;
        EXPECT_FALSE(host::writePlistXML(root, out));
        ASSERT_FALSE(log.lines().empty());
        EXPECT_NE(log.lines().front().find("Plist: cannot write XML: date"), std::string::npos) << log.lines().front();
        EXPECT_NE(log.lines().front().find("outside the years 1000 to 9999"), std::string::npos);
    }
}

namespace {

// A binary property list put together object by object, for shapes no
// writer makes: objects in order after the header, an offset table that may
// name an object many times, and the trailer.
struct BinaryShape {
    std::vector<std::vector<uint8_t>> objects;
    std::vector<std::size_t> entries;  // the offset table: an object's number for each entry
    uint8_t refSize = 1;
    uint8_t offsetSize = 0;  // 0: the fewest bytes that hold every offset
    bool wideCounts = false;  // every array's count as a 16-byte integer object
    uint64_t top = 0;

    // `value` in `n` bytes, any above the eighth zero.
    static void bigEndian(std::vector<uint8_t>& out, uint64_t value, std::size_t n)
    {
        for (std::size_t i = n; i-- > 0;) out.push_back(i >= 8 ? 0 : static_cast<uint8_t>(value >> (8 * i)));
    }
    // A marker with its count: in the low nibble, or as an 8-byte integer after it.
    static std::vector<uint8_t> header(uint8_t kind, uint64_t count)
    {
        if (count < 15) return {static_cast<uint8_t>(kind << 4 | count)};
        std::vector<uint8_t> out = {static_cast<uint8_t>(kind << 4 | 0xF), 0x13};
        bigEndian(out, count, 8);
        return out;
    }
    static std::vector<uint8_t> ascii(std::size_t length, char fill)
    {
        std::vector<uint8_t> out = header(0x5, length);
        out.insert(out.end(), length, static_cast<uint8_t>(fill));
        return out;
    }
    std::vector<uint8_t> array(const std::vector<uint64_t>& refs) const
    {
        std::vector<uint8_t> out = header(0xA, refs.size());
        if (wideCounts) {
            out = {0xAF, 0x14};
            bigEndian(out, refs.size(), 16);
        }
        for (uint64_t r : refs) bigEndian(out, r, refSize);
        return out;
    }
    // `count` arrays each holding the next, then a one-letter string.
    // References, offsets and counts may be given wider than any writer makes
    // them (the parser reads a number of any width by its last 8 bytes).
    static BinaryShape nestedArrays(uint64_t count, uint8_t refSize = 4, uint8_t offsetSize = 0,
                                    bool wideCounts = false)
    {
        BinaryShape shape;
        shape.refSize = refSize;
        shape.offsetSize = offsetSize;
        shape.wideCounts = wideCounts;
        for (uint64_t i = 0; i < count; ++i) shape.objects.push_back(shape.array({i + 1}));
        shape.objects.push_back(ascii(1, 'x'));
        shape.nameEachOnce();
        return shape;
    }
    // Every object named once in the table, in order.
    void nameEachOnce()
    {
        entries.clear();
        for (std::size_t i = 0; i < objects.size(); ++i) entries.push_back(i);
    }

    std::vector<uint8_t> bytes() const
    {
        std::vector<uint8_t> out = bytesOf("bplist00");
        std::vector<uint64_t> at;
        for (const auto& object : objects) {
            at.push_back(out.size());
            out.insert(out.end(), object.begin(), object.end());
        }
        const uint64_t table = out.size();
        const std::size_t offsetSize = this->offsetSize ? this->offsetSize : table < 256 ? 1 : table < 65536 ? 2 : 4;
        for (std::size_t e : entries) bigEndian(out, at[e], offsetSize);
        out.insert(out.end(), 6, 0);
        out.push_back(static_cast<uint8_t>(offsetSize));
        out.push_back(refSize);
        bigEndian(out, entries.size(), 8);
        bigEndian(out, top, 8);
        bigEndian(out, table, 8);
        return out;
    }
};

// A hostile shape and what its read should say: nullptr when it is read.
struct ShapeCase {
    const char* name;
    BinaryShape shape;
    const char* reason;
};

// A refused read: nothing, and a log line that gives the reason.
void expectRefused(PlistValue* value, LogCapture& log, const char* reason)
{
    EXPECT_EQ(value, nullptr);
    ASSERT_FALSE(log.lines().empty());
    EXPECT_TRUE(log.contains(reason)) << log.lines().front();
}

}  // namespace

// Shapes that cost the reader far more than their size, each read or
// refused in time and memory in proportion to the file. The suite runs
// under a short time limit of its own (tests/CMakeLists.txt): a reader that
// goes back over the same bytes for each reference to them runs past it.
TEST(PlistHostileShapes, ManyReferencesToOneObjectCostTheFileSizeOnly)
{
    constexpr std::size_t kLong = std::size_t(1) << 20;

    // 2 MB: a 1 MiB string named by a million offset-table entries.
    BinaryShape oneString;
    oneString.objects = {BinaryShape::ascii(kLong, 'a')};
    oneString.entries.assign(kLong, 0);
    BinaryShape oneStringWithNul = oneString;
    oneStringWithNul.objects[0].back() = 0;

    // A 1 MiB string named half a million times by the top array.
    BinaryShape namedOften;
    namedOften.refSize = 1;
    namedOften.objects = {namedOften.array(std::vector<uint64_t>(kLong / 2, 1)), BinaryShape::ascii(kLong, 'b')};
    namedOften.nameEachOnce();

    // Forty arrays, each naming the next twice: a trillion values once expanded.
    BinaryShape doubling;
    for (uint64_t i = 0; i < 40; ++i) doubling.objects.push_back(doubling.array({i + 1, i + 1}));
    doubling.objects.push_back(BinaryShape::ascii(1, 'x'));
    doubling.nameEachOnce();

    // 100,000 arrays each holding the next.
    const BinaryShape nested = BinaryShape::nestedArrays(100000);

    // An array that holds itself.
    BinaryShape loop;
    loop.objects = {loop.array({0})};
    loop.nameEachOnce();

    const ShapeCase cases[] = {
        {"a long string named by every offset", oneString, nullptr},
        {"the same with a NUL at its end", oneStringWithNul, "a string with a NUL character"},
        {"a long string named half a million times", namedOften, "its references expand to more than"},
        {"arrays naming the next twice, forty deep", doubling, "its references expand to more than"},
        {"arrays nested 100,000 deep", nested, "nested too deep"},
        {"an array that holds itself", loop, "malformed or truncated binary"},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedReleasePool pool;
        LogCapture log;
        PlistValue* value = host::readPlist(c.shape.bytes(), "shape.plist");
        if (!c.reason) {
            ASSERT_NE(value, nullptr) << (log.lines().empty() ? "" : log.lines().front());
            EXPECT_EQ(value->stringValue(), std::string(kLong, 'a'));
            continue;
        }
        expectRefused(value, log, c.reason);
    }
}

// References made again within reason are followed as before: shared
// strings (a writer that stores each string once does this for every
// repeated key) and nesting up to the deepest the reader takes.
TEST(PlistHostileShapes, SharedObjectsAndDeepNestingWithinTheLimitsAreRead)
{
    BinaryShape shared;
    shared.objects = {shared.array(std::vector<uint64_t>(1000, 1)), BinaryShape::ascii(100, 's')};
    shared.nameEachOnce();

    ScopedReleasePool pool;
    PlistValue* value = host::readPlist(shared.bytes(), "shared.plist");
    ASSERT_NE(value, nullptr);
    ASSERT_NE(value->arrayValue(), nullptr);
    ASSERT_EQ(value->arrayValue()->count(), 1000u);
    EXPECT_EQ(value->arrayValue()->objectAtIndex(999)->stringValue(), std::string(100, 's'));

    // The string 256 levels below the top is read; one more level is not.
    EXPECT_NE(host::readPlist(BinaryShape::nestedArrays(256).bytes(), "deepest.plist"), nullptr);
    LogCapture log;
    EXPECT_EQ(host::readPlist(BinaryShape::nestedArrays(257).bytes(), "deeper.plist"), nullptr);
    EXPECT_TRUE(log.contains("nested too deep"));
}

namespace {

std::string repeated(const std::string& piece, std::size_t times)
{
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// Nesting that ran the reader out of stack (a crash, not a stall: these
// suites are not under the hostile shapes' short time limit).
//
// libplist frees a tree one call deeper for each level (the part-built tree
// of a document it refuses too), and runs out of stack on a tree two
// hundred thousand levels deep: an XML document that deep (3 MB of plain
// arrays, within the 4 MiB a documents file may take) is refused before any
// tree is built, however its closing tags are hidden from a scan that reads
// the text otherwise than libplist does, and however its opening tags are
// named: libplist ends a name at a NUL, which XML never holds.
TEST(PlistNesting, DeepXMLIsRefusedBeforeAnyTreeIsBuilt)
{
    constexpr std::size_t kLevels = 200000;
    struct Case {
        const char* name;
        std::string body;
        const char* reason = "nested too deep";
    };
    using namespace std::string_literals;
    const Case cases[] = {
        {"half a million arrays named \"array\\0\" in a dictionary (4 MB)",
         "<dict><key>k</key>" + repeated("<array\0>"s, 500000), "a NUL character"},
        {"arrays named \"array\\0x\"", repeated("<array\0x>"s, kLevels), "a NUL character"},
        {"arrays", repeated("<array>", kLevels) + repeated("</array>", kLevels)},
        {"arrays never closed", repeated("<array>", kLevels)},
        {"dictionaries never closed", repeated("<dict><key>k</key>", kLevels)},
        {"a closing tag in a comment after each", repeated("<array><!-- </array> -->", kLevels)},
        {"a closing tag in a CDATA section", repeated("<array><string><![CDATA[</array>]]></string>", kLevels)},
        {"a closing tag in a quoted attribute", repeated("<array a=\"></array>\">", kLevels)},
        {"a closing tag in a processing instruction", repeated("<array><?pi \"?></array>\"?>", kLevels)},
        {"a closing tag in a DOCTYPE's subset", repeated("<array><!DOCTYPE x [ \"]>\" </array> ]>", kLevels)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string doc = xmlDocument(c.body);
        ScopedReleasePool pool;
        LogCapture log;
        EXPECT_EQ(host::readPlist(bytesOf(doc), "deep.plist"), nullptr);
        ASSERT_FALSE(log.lines().empty());
        EXPECT_TRUE(log.contains("deep.plist: "s + c.reason)) << log.lines().front();
    }
}

// Every way the text can be read: the checks made before libplist reads a
// document find at least the nesting of the tree libplist builds from it,
// so a document they pass is never deeper than the limit. A few levels
// show a difference in reading as well as thousands would.
TEST(PlistNesting, TheChecksFindAtLeastTheNestingLibplistBuilds)
{
    using namespace std::string_literals;
    const std::string three = "<array><array><array><true/></array></array></array>";
    struct Case {
        const char* name;
        std::string body;
        bool refused;  // by the checks, for what they read
    };
    const Case cases[] = {
        {"names ended by a NUL", "<array\0><array\0><array\0><true/></array></array></array>"s, true},
        {"names with more after a NUL", "<array\0x><dict\0 a=\"b\"><key>k</key><true/></dict></array>"s, true},
        {"closing tags with a NUL", "<array><array><array></array\0><true/></array></array>"s, true},
        {"an empty array with a NUL", "<array><array\0/><true/></array>"s, true},
        {"a NUL in a string", "<array><string>a\0b</string></array>"s, true},
        {"a NUL in a comment", "<array><!-- \0 --><true/></array>"s, true},
        {"plain nesting", three, false},
        {"names that only begin so", "<array><arrayx><dictionary><true/></dictionary></arrayx></array>", false},
        {"names in other cases", "<array><ARRAY><Dict><true/></Dict></ARRAY></array>", false},
        {"names ended by tabs and line ends", "<array\t><array\r\n><dict\n><key>k</key><true/></dict></array></array>",
         false},
        {"names ended by other white space", "<array><array\f><array\v><true/></array></array></array>", false},
        {"names run into a '<'", "<array><array<array><true/></array></array></array>", false},
        {"attributes", "<array a=\"b\"><array a=\"></array>\"><array a='x'><true/></array></array></array>", false},
        {"a '/' in an attribute", "<array><array a=\"/\"><array b=\"/>\"><true/></array></array></array>", false},
        {"empty containers", "<array><array/><array /><array a=\"x\"/><dict/><array/ ><true/></array>", false},
        {"an empty array first, which takes in what follows", "<array/><array><dict><key>k</key><true/></dict></array>",
         false},
        {"an empty dictionary first", "<dict/><key>k</key><array><array><true/></array></array>", false},
        {"closing tags with attributes or a '/'", "<array><array><true/></array/><array><true/></array a=\"b\"></array>",
         false},
        {"comments", "<array><!-- <array> --><!---><array>--><array><true/></array></array>", false},
        {"a comment that hides a closing tag", "<array><array><!-- </array> --><array><true/></array></array></array>",
         false},
        {"CDATA outside text", "<array><![CDATA[</array>]]><array><true/></array></array>", false},
        {"CDATA and comments in text that hide closing tags",
         "<array><array><string><![CDATA[</array>]]></string><true><!--</array>--></true>"
         "<key><![CDATA[</array>]]></key><array><true/></array></array></array>",
         false},
        {"markup in the text of true and false", "<array><true><array><true/></array></true></array>", false},
        {"processing instructions", "<array><?pi </array> ?><?pi \"?></array>\"?><array><true/></array></array>", false},
        {"a DOCTYPE with a subset", "<array><!DOCTYPE x [ \"]>\" </array> ]><array><true/></array></array>", false},
        {"a nested plist element", "<array><plist><array><true/></array></plist></array>", false},
        {"a second root", "<array><true/></array>" + three, false},
        {"text between tags", "<array>text<array><true/></array></array>", false},
        {"a closing tag more", "<array></array></array>" + three, false},
        {"an unfinished tag", "<array><array><array a=\"></array>", false},
        {"a dictionary read as an identifier", "<array><dict><key>CF$UID</key><integer>3</integer></dict></array>",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> doc = bytesOf(xmlDocument(c.body));
        const host::PlistNestingProbe probe = host::probePlistNesting(doc.data(), doc.size());
        EXPECT_EQ(!probe.checked, c.refused);
        if (!probe.checked) continue;
        EXPECT_LE(*probe.checked, host::kMaxPlistNesting);
        if (probe.built) {
            EXPECT_LE(*probe.built, *probe.checked);
        }
    }
    // The binary form, whose containers are arrays, sets and dictionaries.
    for (const uint8_t kind : {0xA, 0xC, 0xD}) {
        SCOPED_TRACE(int(kind));
        // Three containers each holding the next (a dictionary under the
        // key "k", object 4), then the string "x".
        BinaryShape shape;
        for (uint8_t i = 0; i < 3; ++i)
            shape.objects.push_back(kind == 0xD ? std::vector<uint8_t>{0xD1, 4, uint8_t(i + 1)}
                                                : std::vector<uint8_t>{uint8_t(kind << 4 | 1), uint8_t(i + 1)});
        shape.objects.push_back(BinaryShape::ascii(1, 'x'));
        shape.objects.push_back(BinaryShape::ascii(1, 'k'));
        shape.nameEachOnce();
        const std::vector<uint8_t> doc = shape.bytes();
        const host::PlistNestingProbe probe = host::probePlistNesting(doc.data(), doc.size());
        ASSERT_TRUE(probe.checked);
        ASSERT_TRUE(probe.built);
        EXPECT_EQ(*probe.built, 3u);
        EXPECT_EQ(*probe.checked, 3u);
    }
}

// What only looks deep is read: empty containers open nothing, and markup
// inside a comment, a CDATA section, a quoted attribute, a processing
// instruction or a DOCTYPE's subset is not markup. A value 256 levels down
// is read, one more level is not, as in the binary form.
TEST(PlistNesting, XMLThatOnlyLooksDeepIsRead)
{
    const std::string opens = repeated("<array>", 300);
    struct Case {
        const char* name;
        std::string body;
        bool read;
    };
    const Case cases[] = {
        {"4,000 empty arrays and dictionaries",
         "<array>" + repeated("<array/><dict/><array /><dict></dict>", 1000) + "</array>", true},
        {"openings in a comment", "<array><!--" + opens + "--><string>a</string></array>", true},
        {"openings in a CDATA section", "<array><string><![CDATA[" + opens + "]]></string></array>", true},
        {"openings in a quoted attribute", "<array a=\"" + opens + "\"><string>a</string></array>", true},
        {"openings in a processing instruction", "<array><?pi " + opens + "?><string>a</string></array>", true},
        {"openings in a DOCTYPE's subset", "<array><!DOCTYPE x [" + opens + "]><string>a</string></array>", true},
        {"escaped openings in a string", "<array><string>" + repeated("&lt;array&gt;", 300) + "</string></array>",
         true},
        {"a string 256 levels down", repeated("<array>", 256) + "<string>x</string>" + repeated("</array>", 256),
         true},
        {"a string 257 levels down", repeated("<array>", 257) + "<string>x</string>" + repeated("</array>", 257),
         false},
        {"an empty array 257 levels down", repeated("<array>", 257) + "<array/>" + repeated("</array>", 257), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedReleasePool pool;
        LogCapture log;
        PlistValue* value = host::readPlist(bytesOf(xmlDocument(c.body)), "shallow.plist");
        if (!c.read) {
            EXPECT_EQ(value, nullptr);
            EXPECT_TRUE(log.contains("nested too deep"));
            continue;
        }
        ASSERT_NE(value, nullptr) << (log.lines().empty() ? "" : log.lines().front());
        ASSERT_NE(value->arrayValue(), nullptr);
        EXPECT_GT(value->arrayValue()->count(), 0u);
    }
}

// The parser reads a reference, an offset or a count of any width, one
// wider than 8 bytes by its last 8, so the checks made before it read such
// a document as it will: nesting and a NUL hidden behind them are refused,
// a sound document of those widths is read.
TEST(PlistNesting, NumbersWiderThanEightBytesHideNothing)
{
    BinaryShape nulBehindWideOffsets;
    nulBehindWideOffsets.objects = {BinaryShape::ascii(5, 'a')};
    nulBehindWideOffsets.objects[0].back() = 0;
    nulBehindWideOffsets.offsetSize = 9;
    nulBehindWideOffsets.nameEachOnce();
    const ShapeCase cases[] = {
        {"100,000 arrays with 9-byte references", BinaryShape::nestedArrays(100000, 9), "nested too deep"},
        {"100,000 arrays with 9-byte offsets", BinaryShape::nestedArrays(100000, 4, 9), "nested too deep"},
        {"100,000 arrays with 16-byte counts", BinaryShape::nestedArrays(100000, 4, 0, true), "nested too deep"},
        {"a NUL in a string behind 9-byte offsets", nulBehindWideOffsets, "a string with a NUL character"},
        {"three arrays with every number wide", BinaryShape::nestedArrays(3, 9, 9, true), nullptr},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedReleasePool pool;
        LogCapture log;
        PlistValue* value = host::readPlist(c.shape.bytes(), "wide.plist");
        if (!c.reason) {
            ASSERT_NE(value, nullptr) << (log.lines().empty() ? "" : log.lines().front());
            for (int level = 0; level < 3; ++level) {
                ASSERT_NE(value->arrayValue(), nullptr);
                ASSERT_EQ(value->arrayValue()->count(), 1u);
                value = value->arrayValue()->objectAtIndex(0);
            }
            EXPECT_EQ(value->stringValue(), "x");
            continue;
        }
        expectRefused(value, log, c.reason);
    }
}
