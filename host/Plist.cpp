#include "Plist.h"

#include "HostFiles.h"
#include "Log.h"

#include <plist/plist.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// Deeper trees are refused: conversion recurses, and no file of the game or
// the engine comes near this.
constexpr int kMaxDepth = static_cast<int>(host::kMaxPlistNesting);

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

// Dates read and written: the four-digit years of the XML form, from
// 1000-01-01T00:00:00Z up to (not including) 10000-01-01, in seconds since 1970.
constexpr double kEarliestDate = -30610224000.0;
constexpr double kDateAfterLatest = 253402300800.0;

// True for a date in that range; otherwise false with the reason set.
bool dateInRange(double since1970, std::string& reason)
{
    if (since1970 >= kEarliestDate && since1970 < kDateAfterLatest) return true;
    reason = stringWithFormat("date (%.17g s from 1970) is outside the years 1000 to 9999", since1970);
    return false;
}

// libplist hands dates out and takes them in as 32-bit seconds since 2001
// (1933 to 2069), but keeps them as a double inside, which its binary form
// carries exactly. So a date goes in and out through a one-object binary
// property list: the marker 0x33 and the big-endian double at offset 8.
constexpr std::size_t kDateObjectOffset = 8;
constexpr std::size_t kDateObjectSize = 9;
constexpr uint8_t kDateMarker = 0x33;

bool exactDate(plist_t node, double& since2001)
{
    PlistHolder copy(plist_copy(node));
    if (!copy) return false;
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(static_cast<plist_t>(copy.get()), &bin, &length);
    if (!bin) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(bin);
    const bool ok = length >= kDateObjectOffset + kDateObjectSize && bytes[kDateObjectOffset] == kDateMarker;
    if (ok) {
        uint64_t bits = 0;
        for (std::size_t i = 1; i <= 8; ++i) bits = (bits << 8) | bytes[kDateObjectOffset + i];
        std::memcpy(&since2001, &bits, sizeof since2001);
    }
    plist_to_bin_free(bin);
    return ok;
}

plist_t newDate(double since2001)
{
    // Header, the date object, a one-entry offset table, then the trailer:
    // offset size 1, reference size 1, one object, top object 0, table at 17.
    uint8_t bin[kDateObjectOffset + kDateObjectSize + 1 + 32] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', kDateMarker};
    uint64_t bits = 0;
    std::memcpy(&bits, &since2001, sizeof bits);
    for (std::size_t i = 1; i <= 8; ++i) bin[kDateObjectOffset + i] = static_cast<uint8_t>(bits >> (64 - 8 * i));
    uint8_t* table = bin + kDateObjectOffset + kDateObjectSize;
    table[0] = static_cast<uint8_t>(kDateObjectOffset);
    uint8_t* trailer = table + 1;
    trailer[6] = 1;
    trailer[7] = 1;
    trailer[15] = 1;
    trailer[31] = static_cast<uint8_t>(kDateObjectOffset + kDateObjectSize);
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bin), sizeof bin, &node);
    return node;
}

// "YYYY-MM-DDTHH:MM:SSZ" with every field in range, the only form XML dates
// take. libplist reads text it cannot parse as 1970 and rolls invalid
// fields over (month 13 into the next year) without a word.
bool validDateText(std::string_view text)
{
    if (text.size() != 20) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ok = i == 4 || i == 7 ? c == '-'
                        : i == 10        ? c == 'T'
                        : i == 13 || i == 16 ? c == ':'
                        : i == 19            ? c == 'Z'
                                             : c >= '0' && c <= '9';
        if (!ok) return false;
    }
    auto field = [&](std::size_t at, std::size_t digits) {
        int v = 0;
        for (std::size_t i = 0; i < digits; ++i) v = v * 10 + (text[at + i] - '0');
        return v;
    };
    const int year = field(0, 4), month = field(5, 2), day = field(8, 2);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1000 || month < 1 || month > 12 || day < 1) return false;
    if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
    return field(11, 2) < 24 && field(14, 2) < 60 && field(17, 2) < 60;
}

// The text of a number element without the blanks around it.
std::string_view trimmed(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// A reason naming an element's text as it stands, cut short. Built by
// appending: GCC 12 at -O3 warns falsely (-Wrestrict) about the copy that
// "text" + std::string inlines, and warnings are errors.
std::string quoted(std::string_view kind, std::string_view text, std::string_view why)
{
    std::string out(kind);
    out.append(" \"").append(text.substr(0, 40)).append(text.size() > 40 ? "...\" " : "\" ").append(why);
    return out;
}

// libplist reads an integer's text with the C library's unsigned reading
// and keeps the low 64 bits: a number past 64 bits reads as -1 (or, negated,
// as 1), "-9223372036854775809" as the largest number, and text that is no
// number ("1e3", "abc") as what its first digits make. An integer is a sign
// and decimal digits within the signed 64-bit range, as every writer makes
// it; anything else is refused, naming the text.
std::string integerProblem(std::string_view text)
{
    const std::string_view t = trimmed(text);
    std::size_t i = t.empty() || (t[0] != '+' && t[0] != '-') ? 0 : 1;
    const bool negative = i == 1 && t[0] == '-';
    if (i == t.size()) return quoted("integer", t, "is not a whole number");
    // Accumulated as a negative number, so that the most negative one fits.
    int64_t value = 0;
    bool outside = false;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return quoted("integer", t, "is not a whole number");
        const int digit = t[i] - '0';
        if (value < (std::numeric_limits<int64_t>::min() + digit) / 10) outside = true;
        if (!outside) value = value * 10 - digit;
    }
    if (outside || (!negative && value == std::numeric_limits<int64_t>::min()))
        return quoted("integer", t, "does not fit in 64 bits");
    return {};
}

// libplist reads a real's text as far as it is a number and makes a number
// too large for a double infinity: "abc" reads as 0, "1e400" as infinity.
// A real is a decimal number (or nan or inf, as writers put a value that is
// no finite number) that a double holds; anything else is refused.
std::string realProblem(std::string_view text)
{
    std::string_view t = trimmed(text);
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) t.remove_prefix(1);
    double value = 0;
    const auto result = std::from_chars(t.data(), t.data() + t.size(), value, std::chars_format::general);
    if (t.empty() || result.ptr != t.data() + t.size() ||
        (result.ec != std::errc() && result.ec != std::errc::result_out_of_range))
        return quoted("real", trimmed(text), "is not a number");
    if (result.ec == std::errc::result_out_of_range) {
        // Too small reads as 0 and is kept so; too large is refused.
        const std::size_t exponent = t.find_first_of("eE");
        if (exponent == std::string_view::npos || exponent + 1 >= t.size() || t[exponent + 1] != '-')
            return quoted("real", trimmed(text), "is too large for a double");
    }
    return {};
}

// Every element `name` of an XML document handed to `problem` with its text
// before libplist reads it (comments and CDATA sections skipped); the first
// problem found refuses the document. Unfinished markup is left for the
// parser to refuse.
template <typename Problem>
bool checkXMLElements(std::string_view doc, std::string_view name, Problem problem, std::string& reason)
{
    // Appended, as quoted() is built.
    std::string open = "<";
    open.append(name);
    std::string closing = "</";
    closing.append(name).append(">");
    std::size_t pos = 0;
    while ((pos = doc.find('<', pos)) != std::string_view::npos) {
        if (doc.substr(pos, 4) == "<!--") {
            pos = doc.find("-->", pos + 4);
            if (pos == std::string_view::npos) return true;
            continue;
        }
        if (doc.substr(pos, 9) == "<![CDATA[") {
            pos = doc.find("]]>", pos + 9);
            if (pos == std::string_view::npos) return true;
            continue;
        }
        if (doc.substr(pos, open.size()) != open || pos + open.size() >= doc.size()) {
            ++pos;
            continue;
        }
        const char next = doc[pos + open.size()];
        if (next != '>' && next != '/' && !std::isspace(static_cast<unsigned char>(next))) {
            ++pos;  // another element whose name starts so
            continue;
        }
        const std::size_t end = doc.find('>', pos);
        if (end == std::string_view::npos) return true;
        if (doc[end - 1] == '/') {
            reason = "empty " + std::string(name);
            return false;
        }
        const std::size_t close = doc.find(closing, end);
        if (close == std::string_view::npos) return true;
        reason = problem(doc.substr(end + 1, close - end - 1));
        if (!reason.empty()) return false;
        pos = close;
    }
    return true;
}

// Every date, integer and real element of an XML document checked before
// libplist reads it.
bool checkXMLValues(std::string_view doc, std::string& reason)
{
    const auto dateProblem = [](std::string_view text) {
        return validDateText(text) ? std::string() : "malformed date \"" + std::string(text.substr(0, 40)) + "\"";
    };
    return checkXMLElements(doc, "date", dateProblem, reason) &&
           checkXMLElements(doc, "integer", integerProblem, reason) &&
           checkXMLElements(doc, "real", realProblem, reason);
}

// libplist reads XML without recursing, but frees a tree (the part-built
// tree of a document it refuses too) one call deeper for each level, so a
// document nested a hundred thousand levels deep runs it out of stack. The
// nesting is therefore measured first, in one pass over the text that reads
// it as libplist's reader does: a processing instruction, a comment, a
// DOCTYPE and a quoted attribute value hide what is in them; an element of
// text runs to its closing tag, past the comments and CDATA sections inside
// it; <array/> and <dict/> open nothing, but as the first value, where
// libplist puts all that follows in them; names are compared whole and by
// case, as libplist compares them. Where the reader would give up, the scan
// goes on to the next '<': what it then counts can only add depth. A value
// deeper than a tree may be refuses the document before any tree is built.
// The text holds no NUL (refused before): libplist copies a tag's name as a
// C string, so "<array\0x>" opens an array there, where this scan reads the
// name "array\0x".
class XMLNesting {
public:
    explicit XMLNesting(std::string_view doc) : doc_(doc) {}

    // The containers around the deepest value read (0 for a lone value).
    std::size_t deepest() const { return deepest_; }

    bool fits()
    {
        std::size_t open = 0;  // dictionaries and arrays open
        bool root = true;      // no value read yet
        std::size_t at = 0;
        while ((at = doc_.find('<', at)) != npos && ++at < doc_.size()) {
            if (doc_[at] == '?') {
                at = skipPast(findQuoted(at, "?>"), 2);
            } else if (startsWith(at, "!--")) {
                at = skipPast(doc_.find("-->", at + 3), 3);
            } else if (startsWith(at, "!DOCTYPE")) {
                // An internal subset in brackets runs to "]>".
                const std::size_t end = findQuotedAnyOf(at + 8, "[>");
                at = end == npos ? npos : doc_[end] == '>' ? end + 1 : skipPast(findQuoted(end, "]>"), 2);
            } else if (doc_[at] != '!') {
                // A tag: its name runs to a space or '>', the tag itself to
                // the '>' outside quotes; a '/' before that makes it empty.
                const std::size_t name = at;
                const std::size_t nameEnd = doc_.find_first_of(" \r\n\t<>", at);
                if (nameEnd == npos) break;
                const std::size_t end = doc_[nameEnd] == '>' ? nameEnd : findQuotedAnyOf(nameEnd, "<>");
                if (end == npos) break;
                if (doc_[end] == '<') {
                    at = end;
                    continue;
                }
                const bool empty = doc_[end - 1] == '/';
                const std::string_view tag = doc_.substr(name, nameEnd - name - (empty && nameEnd == end ? 1 : 0));
                at = end + 1;
                if (tag == "/array" || tag == "/dict") {
                    if (open > 0) --open;
                    continue;
                }
                const bool container = tag == "array" || tag == "dict";
                if (!container && !holdsText(tag)) continue;
                // A value at the depth of the containers around it.
                deepest_ = std::max(deepest_, open);
                if (open > std::size_t(kMaxDepth)) return false;
                // An empty container that is the document's first value is
                // its root all the same: libplist puts what follows in it.
                if (empty && container && root) open = 1;
                root = false;
                if (empty) continue;
                if (container)
                    ++open;
                else
                    at = pastText(at);
            }
            if (at == npos) break;
        }
        return true;
    }

private:
    static constexpr std::size_t npos = std::string_view::npos;

    static bool holdsText(std::string_view tag)
    {
        return tag == "key" || tag == "string" || tag == "integer" || tag == "real" || tag == "true" ||
               tag == "false" || tag == "data" || tag == "date";
    }

    bool startsWith(std::size_t at, std::string_view text) const { return doc_.substr(at, text.size()) == text; }

    static std::size_t skipPast(std::size_t found, std::size_t length) { return found == npos ? npos : found + length; }

    // Where `marker` next begins at or after `at`, a double-quoted run passed
    // over whole.
    std::size_t findQuoted(std::size_t at, std::string_view marker) const
    {
        for (; at < doc_.size(); ++at) {
            if (startsWith(at, marker)) return at;
            if (doc_[at] == '"' && (at = doc_.find('"', at + 1)) == npos) return npos;
        }
        return npos;
    }

    // The same for the first of `chars`.
    std::size_t findQuotedAnyOf(std::size_t at, std::string_view chars) const
    {
        for (; at < doc_.size(); ++at) {
            if (doc_[at] == '"') {
                if ((at = doc_.find('"', at + 1)) == npos) return npos;
            } else if (chars.find(doc_[at]) != npos) {
                return at;
            }
        }
        return npos;
    }

    // An element of text from `at`, just past its opening tag: where its
    // closing tag begins (read on as a tag), past comments and CDATA
    // sections; or the '<' where the reader would refuse it.
    std::size_t pastText(std::size_t at) const
    {
        for (;;) {
            at = doc_.find('<', at);
            if (at == npos) return npos;
            if (startsWith(at, "<!--"))
                at = skipPast(doc_.find("-->", at + 4), 3);
            else if (startsWith(at, "<![CDATA["))
                at = skipPast(doc_.find("]]>", at + 9), 3);
            else
                return at;
            if (at == npos) return npos;
        }
    }

    std::string_view doc_;
    std::size_t deepest_ = 0;
};

// libplist stops the program (an assertion) on a binary string or key that
// holds a NUL character, follows references as often as they are made (one
// long string named by every entry of an array is copied for each, and
// arrays that name one another twice over double at each level), and
// recurses once per level of nesting. So a binary document is looked at
// first, in time and memory linear in its size: every string object for a
// NUL, and the tree its top object stands for, each object once, for its
// depth and the size it takes once expanded. Only what can be found is
// checked: a document whose trailer or offsets do not hold together is left
// for the parser to refuse.
class BinaryDocument {
public:
    BinaryDocument(const uint8_t* bytes, std::size_t size) : bytes_(bytes), end_(size - kTrailer) {}

    // The levels below the top object, once check() passed and found the
    // tree; 0 when it left the document for the parser to refuse.
    std::size_t deepest() const { return deepest_; }

    bool check(std::string& reason)
    {
        const uint8_t* trailer = bytes_ + end_;
        offsetSize_ = trailer[6];
        refSize_ = trailer[7];
        uint64_t top = 0, table = 0;
        for (std::size_t i = 0; i < 8; ++i) count_ = (count_ << 8) | trailer[8 + i];
        for (std::size_t i = 0; i < 8; ++i) top = (top << 8) | trailer[16 + i];
        for (std::size_t i = 0; i < 8; ++i) table = (table << 8) | trailer[24 + i];
        if (offsetSize_ == 0 || table > end_ || count_ > (end_ - table) / offsetSize_) return true;
        table_ = std::size_t(table);
        if (!stringsHaveNoNUL()) {
            reason = "a string with a NUL character";
            return false;
        }
        if (!integersFit(reason)) return false;
        if (refSize_ == 0 || top >= count_) return true;
        return treeFits(std::size_t(top), reason);
    }

    static constexpr std::size_t kTrailer = 32;

private:
    struct Object {
        unsigned kind = 0;
        uint64_t length = 0;  // the low nibble, or the count that follows it
        std::size_t content = 0;
    };

    // A big-endian number of `n` bytes. The parser takes any width, a number
    // wider than 8 bytes (an offset, a reference or a count) by its last 8,
    // and so is it read here: a document of such widths is checked as the
    // parser will read it, not passed over.
    bool readBE(std::size_t at, std::size_t n, uint64_t& out) const
    {
        if (n == 0 || at > end_ || n > end_ - at) return false;
        out = 0;
        for (std::size_t i = n > 8 ? n - 8 : 0; i < n; ++i) out = (out << 8) | bytes_[at + i];
        return true;
    }

    // Where the offset table's entry `index` points.
    bool placeOf(std::size_t index, std::size_t& at) const
    {
        uint64_t value = 0;
        if (!readBE(table_ + index * offsetSize_, offsetSize_, value) || value >= end_) return false;
        at = std::size_t(value);
        return true;
    }

    // The object at `at`.
    bool objectAt(std::size_t at, Object& out) const
    {
        out.kind = bytes_[at] >> 4;
        out.length = bytes_[at] & 0xF;
        std::size_t p = at + 1;
        // Containers, data and strings give a longer count as an integer
        // object, of 2 to the power of its low nibble bytes (up to 32768).
        const bool counted = out.kind == 0x4 || isString(out.kind) || out.kind == 0xA || out.kind == 0xC ||
                             out.kind == 0xD;
        if (counted && out.length == 0xF) {
            if (p >= end_ || (bytes_[p] >> 4) != 0x1) return false;
            const std::size_t n = std::size_t(1) << (bytes_[p] & 0xF);
            if (!readBE(p + 1, n, out.length)) return false;
            p += 1 + n;
        }
        out.content = p;
        return true;
    }

    bool object(std::size_t index, Object& out) const
    {
        std::size_t at = 0;
        return placeOf(index, at) && objectAt(at, out);
    }

    static bool isString(unsigned kind) { return kind == 0x5 || kind == 0x6 || kind == 0x7; }

    // The bytes an object's content takes: characters, or references.
    uint64_t unitOf(const Object& o) const
    {
        switch (o.kind) {
        case 0x6: return 2;
        case 0xA:
        case 0xC: return refSize_;
        case 0xD: return 2 * uint64_t(refSize_);
        default: return 1;
        }
    }

    bool contentFits(const Object& o) const { return o.content <= end_ && o.length <= (end_ - o.content) / unitOf(o); }

    // Every string object of the offset table, each place once: the strings
    // in the order of their first byte, each looked for the next NUL (a pair
    // of them on the string's own alignment in UTF-16) from where the last
    // search stopped, so no byte is read twice.
    bool stringsHaveNoNUL() const
    {
        struct Range {
            std::size_t start, bytes;
            bool wide;
            bool operator<(const Range& r) const { return std::tie(start, bytes, wide) < std::tie(r.start, r.bytes, r.wide); }
            bool operator==(const Range& r) const = default;
        };
        std::vector<std::size_t> places;
        for (std::size_t i = 0; i < count_; ++i) {
            std::size_t at = 0;
            if (placeOf(i, at) && isString(bytes_[at] >> 4)) places.push_back(at);
        }
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
        std::vector<Range> ranges;
        for (const std::size_t at : places) {
            Object o;
            if (!objectAt(at, o) || !contentFits(o)) continue;
            const bool wide = o.kind == 0x6;
            ranges.push_back({o.content, std::size_t(o.length) * (wide ? 2 : 1), wide});
        }
        std::vector<std::size_t>().swap(places);
        std::sort(ranges.begin(), ranges.end());
        ranges.erase(std::unique(ranges.begin(), ranges.end()), ranges.end());
        // The next NUL at or after a place; for pairs, one search per alignment.
        std::size_t nul = 0;
        std::size_t pair[2] = {0, 1};
        for (const Range& r : ranges) {
            if (!r.wide) {
                nul = std::max(nul, r.start);
                while (nul < end_ && bytes_[nul] != 0) ++nul;
                if (nul < r.start + r.bytes) return false;
            } else {
                std::size_t& at = pair[r.start & 1];
                at = std::max(at, r.start);
                while (at + 1 < end_ && !(bytes_[at] == 0 && bytes_[at + 1] == 0)) at += 2;
                if (at + 1 < r.start + r.bytes) return false;
            }
        }
        return true;
    }

    // libplist reads a 16-byte integer (the widest it takes) by its last 8
    // bytes: 2^64 + 5 reads as 5, 2^64 - 1 as -1. Such an integer must hold
    // a number of the signed 64-bit range: its first 8 bytes only carry the
    // sign. Each entry costs 16 bytes at most, so the pass is linear.
    bool integersFit(std::string& reason) const
    {
        for (std::size_t i = 0; i < count_; ++i) {
            std::size_t at = 0;
            if (!placeOf(i, at) || bytes_[at] != 0x14) continue;
            uint64_t high = 0, low = 0;
            if (!readBE(at + 1, 8, high) || !readBE(at + 9, 8, low)) continue;  // the parser refuses it
            const bool negative = low > uint64_t(std::numeric_limits<int64_t>::max());
            if (high != (negative ? ~uint64_t(0) : 0)) {
                reason = "a 16-byte integer that does not fit in 64 bits";
                return false;
            }
        }
        return true;
    }

    // The top object's tree: each object visited once (a reference made
    // again reuses what its first visit found), for its depth and what it
    // takes once every reference is followed. A reference back into an
    // object still open (a loop) counts nothing here: the parser refuses it.
    bool treeFits(std::size_t top, std::string& reason)
    {
        enum : uint8_t { kUnseen, kOpen, kDone };
        std::vector<uint8_t> state(count_, kUnseen);
        std::vector<uint64_t> expanded(count_, 0);
        std::vector<uint16_t> depth(count_, 0);  // levels below, at most kMaxDepth
        struct Frame {
            std::size_t index;
            Object o;
            uint64_t next = 0;  // the next reference to follow
        };
        std::vector<Frame> stack;
        auto open = [&](std::size_t index) {
            Object o;
            if (!object(index, o)) o = Object{};  // counted as a leaf: the parser refuses it
            const bool container = o.kind == 0xA || o.kind == 0xC || o.kind == 0xD;
            if (container && !contentFits(o)) o.length = 0;
            state[index] = kOpen;
            expanded[index] = kNodeBytes;
            if (o.kind == 0x4 || o.kind == 0x5 || o.kind == 0x7) expanded[index] += std::min(o.length, kMaxExpandedBytes);
            if (o.kind == 0x6) expanded[index] += 2 * std::min(o.length, kMaxExpandedBytes);
            if (!container) o.length = 0;
            if (o.kind == 0xD) o.length *= 2;
            stack.push_back({index, o});
        };
        const uint64_t limit = std::max<uint64_t>(kMaxExpandedBytes, kExpansion * (end_ + kTrailer));
        // A child's tree counted into its parent's; false once the parent
        // is deeper than any document may be (the top is deeper still).
        bool tooDeep = false;
        auto join = [&](std::size_t parent, std::size_t child) {
            expanded[parent] = std::min(limit + 1, expanded[parent] + expanded[child]);
            if (depth[child] >= kMaxDepth) {
                tooDeep = true;
                return false;
            }
            depth[parent] = std::max(depth[parent], static_cast<uint16_t>(depth[child] + 1));
            return true;
        };
        open(top);
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.o.length) {
                state[frame.index] = kDone;
                const std::size_t done = frame.index;
                stack.pop_back();
                if (stack.empty()) break;
                const std::size_t parent = stack.back().index;
                if (!join(parent, done)) break;
                continue;
            }
            uint64_t child = 0;
            readBE(frame.o.content + std::size_t(frame.next) * refSize_, refSize_, child);
            ++frame.next;
            if (child >= count_ || state[child] == kOpen) continue;
            if (state[child] == kDone) {
                if (!join(frame.index, std::size_t(child))) break;
                continue;
            }
            if (stack.size() > std::size_t(kMaxDepth)) {
                tooDeep = true;
                break;
            }
            open(std::size_t(child));
        }
        if (tooDeep) {
            reason = "nested too deep";
            return false;
        }
        if (expanded[top] > limit) {
            reason = "its references expand to more than " + std::to_string(limit >> 20) + " MiB";
            return false;
        }
        deepest_ = depth[top];
        return true;
    }

    // What one value takes once read, beside its characters or bytes.
    static constexpr uint64_t kNodeBytes = 64;
    // The tree may take this much, or this many times the document.
    static constexpr uint64_t kMaxExpandedBytes = uint64_t(64) << 20;
    static constexpr uint64_t kExpansion = 16;

    const uint8_t* bytes_;
    std::size_t end_;
    std::size_t offsetSize_ = 0, refSize_ = 0, table_ = 0;
    uint64_t count_ = 0;
    std::size_t deepest_ = 0;
};

// Everything looked at in a document before libplist reads it: true when it
// may be parsed, with the nesting found (the containers around its deepest
// value, as far as the checks could tell); otherwise false with the reason.
bool checkDocument(const uint8_t* bytes, std::size_t size, std::string& reason, std::size_t& nesting)
{
    nesting = 0;
    if (size >= 8 && std::memcmp(bytes, "bplist00", 8) == 0) {
        if (size < 8 + BinaryDocument::kTrailer) return true;
        BinaryDocument document(bytes, size);
        if (!document.check(reason)) return false;
        nesting = document.deepest();
        return true;
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    // XML has no NUL character, and libplist would end a tag's name there.
    if (text.find('\0') != std::string_view::npos) {
        reason = "a NUL character";
        return false;
    }
    XMLNesting scan(text);
    if (!scan.fits()) {
        reason = "nested too deep";
        return false;
    }
    nesting = scan.deepest();
    return checkXMLValues(text, reason);
}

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
        double since2001 = 0;
        if (!exactDate(node, since2001)) {
            reason = "a date cannot be read";
            return nullptr;
        }
        const double since1970 = since2001 + kPlistEpochOffset;
        if (!dateInRange(since1970, reason)) return nullptr;
        value->setDate(since1970);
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
        const double since1970 = value->dateValue();
        if (!dateInRange(since1970, reason)) return nullptr;
        // XML dates keep whole seconds: the second the moment falls in.
        plist_t node = newDate(std::floor(since1970) - kPlistEpochOffset);
        if (!node) reason = "out of memory";
        return node;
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

// The nesting of libplist's tree, which is then freed; both without
// recursion, so that a tree of any depth can be measured. Containers are
// listed parents first; emptied in the reverse order, each only ever holds
// values and containers emptied already, which plist_free frees in one call.
std::size_t measureAndFree(plist_t root)
{
    std::vector<plist_t> containers;
    std::vector<std::pair<plist_t, std::size_t>> pending{{root, 0}};
    std::size_t deepest = 0;
    while (!pending.empty()) {
        const auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        const plist_type type = plist_get_node_type(node);
        if (type == PLIST_ARRAY) {
            containers.push_back(node);
            for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
                pending.push_back({plist_array_get_item(node, i), depth + 1});
        } else if (type == PLIST_DICT) {
            containers.push_back(node);
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            for (plist_t item = nullptr; iter;) {
                char* key = nullptr;
                plist_dict_next_item(node, iter, &key, &item);
                std::free(key);
                if (!item) break;
                pending.push_back({item, depth + 1});
            }
            std::free(iter);
        }
    }
    for (auto it = containers.rbegin(); it != containers.rend(); ++it) {
        plist_t node = *it;
        if (plist_get_node_type(node) == PLIST_ARRAY) {
            while (const uint32_t size = plist_array_get_size(node)) plist_array_remove_item(node, size - 1);
            continue;
        }
        // The first entry each time: a binary dictionary may name a key twice.
        while (plist_dict_get_size(node) > 0) {
            plist_dict_iter iter = nullptr;
            plist_dict_new_iter(node, &iter);
            char* key = nullptr;
            plist_t item = nullptr;
            if (iter) plist_dict_next_item(node, iter, &key, &item);
            std::free(iter);
            if (!key) break;
            plist_dict_remove_item(node, key);
            std::free(key);
        }
    }
    plist_free(root);
    return deepest;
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
    std::string reason;
    std::size_t nesting = 0;
    if (!checkDocument(bytes, size, reason, nesting)) {
        CCLog("Plist: cannot read %s: %s", sourceName.c_str(), reason.c_str());
        return nullptr;
    }
    plist_t raw = nullptr;
    plist_from_memory(text, length, &raw);
    PlistHolder tree(raw);
    if (!tree) {
        CCLog("Plist: cannot read %s: malformed or truncated %s property list", sourceName.c_str(),
              binary ? "binary" : "XML");
        return nullptr;
    }
    RefPtr<PlistValue> root = convertNode(static_cast<plist_t>(tree.get()), 0, reason);
    if (!root) {
        CCLog("Plist: cannot read %s: %s", sourceName.c_str(), reason.c_str());
        return nullptr;
    }
    return keepInPool(root.get());
}

PlistNestingProbe probePlistNesting(const uint8_t* bytes, std::size_t size)
{
    PlistNestingProbe probe;
    std::string reason;
    std::size_t nesting = 0;
    if (!bytes || size == 0 || size > std::numeric_limits<uint32_t>::max() ||
        !checkDocument(bytes, size, reason, nesting))
        return probe;
    probe.checked = nesting;
    plist_t raw = nullptr;
    plist_from_memory(reinterpret_cast<const char*>(bytes), static_cast<uint32_t>(size), &raw);
    if (raw) probe.built = measureAndFree(raw);
    return probe;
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
