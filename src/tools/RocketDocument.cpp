#include "tools/RocketDocument.h"

#include "timeline/TextFields.h"

#include <cstdio>
#include <map>

namespace {
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

bool unescaped(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
            continue;
        }
        const std::size_t end = text.find(';', i);
        if (end == std::string::npos) return false;
        const std::string entity = text.substr(i + 1, end - i - 1);
        if (entity == "amp") out += '&';
        else if (entity == "lt") out += '<';
        else if (entity == "gt") out += '>';
        else if (entity == "quot") out += '"';
        else if (entity == "apos") out += '\'';
        else return false;
        i = end;
    }
    return true;
}

// One tag: its name, whether it closes (</x>) or is empty (<x/>), and its attributes.
struct Tag {
    std::string name;
    bool closing = false;
    bool empty = false;
    std::map<std::string, std::string> attributes;
};

bool parseTag(const std::string& body, Tag& tag, std::string& why)
{
    std::size_t i = 0;
    auto space = [&](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    if (i < body.size() && body[i] == '/') {
        tag.closing = true;
        ++i;
    }
    std::size_t end = body.size();
    if (end > i && body[end - 1] == '/') {
        tag.empty = true;
        --end;
    }
    const std::size_t nameStart = i;
    while (i < end && !space(body[i])) ++i;
    tag.name = body.substr(nameStart, i - nameStart);
    while (i < end) {
        while (i < end && space(body[i])) ++i;
        if (i >= end) break;
        const std::size_t keyStart = i;
        while (i < end && body[i] != '=' && !space(body[i])) ++i;
        const std::string key = body.substr(keyStart, i - keyStart);
        while (i < end && space(body[i])) ++i;
        if (i >= end || body[i] != '=') {
            why = "attribute '" + TextFields::shown(key) + "' of <" + TextFields::shown(tag.name) + "> has no value";
            return false;
        }
        ++i;
        while (i < end && space(body[i])) ++i;
        if (i >= end || (body[i] != '"' && body[i] != '\'')) {
            why = "attribute '" + TextFields::shown(key) + "' of <" + TextFields::shown(tag.name) + "> is not quoted";
            return false;
        }
        const char quote = body[i++];
        const std::size_t close = body.find(quote, i);
        if (close == std::string::npos || close >= end) {
            why = "attribute '" + TextFields::shown(key) + "' of <" + TextFields::shown(tag.name) + "> is not closed";
            return false;
        }
        std::string value;
        if (!unescaped(body.substr(i, close - i), value)) {
            why = "attribute '" + TextFields::shown(key) + "' of <" + TextFields::shown(tag.name) + "> has an unknown entity";
            return false;
        }
        tag.attributes[key] = value;
        i = close + 1;
    }
    return !tag.name.empty() || (why = "an empty tag", false);
}
}

std::string RocketDocument::write(const TrackTable& tracks, std::uint32_t rows)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<sync rows=\"" + std::to_string(rows) + "\">\n\t<tracks>\n";
    for (int i = 0; i < TrackTable::trackCount; ++i) {
        out += "\t\t<track name=\"" + escaped(TrackTable::info(i)->name) + "\">\n";
        for (const SyncTrack::Key& key : tracks.track(i).keys()) {
            char value[32];
            std::snprintf(value, sizeof value, "%.9g", double(key.value));
            out += "\t\t\t<key row=\"" + std::to_string(key.row) + "\" value=\"" + value + "\" interpolation=\"" +
                   std::to_string(int(key.interpolation)) + "\"/>\n";
        }
        out += "\t\t</track>\n";
    }
    return out + "\t</tracks>\n</sync>\n";
}

// One <key row=".." value=".." interpolation=".."/> of a track: the reason it cannot be taken,
// or nothing. A key of a track the player does not have is checked, then left out.
static std::string readKey(Tag& tag, int track, TrackTable& tracks)
{
    std::uint64_t row = 0;
    std::uint64_t kind = 0;
    const std::string& valueText = tag.attributes["value"];
    float value = 0;
    if (!TextFields::wholeNumber(tag.attributes["row"], 0xFFFFFFFFull, row))
        return "a key's row '" + TextFields::shown(tag.attributes["row"]) + "' is not a row";
    if (!TextFields::finiteNumber(valueText, value))
        return "the key on row " + std::to_string(row) + " has the value '" + TextFields::shown(valueText) +
               "', not a finite number";
    if (!TextFields::wholeNumber(tag.attributes["interpolation"], 3, kind))
        return "the key on row " + std::to_string(row) + " has the interpolation '" +
               TextFields::shown(tag.attributes["interpolation"]) + "', not 0-3";
    if (track >= 0) {
        SyncTrack& keys = tracks.track(track);
        if (keys.keyAt(std::uint32_t(row)))
            return std::string(TrackTable::info(track)->name) + " has two keys on row " + std::to_string(row);
        if (!keys.setKey({std::uint32_t(row), value, SyncTrack::Interpolation(kind)}))
            return std::string(TrackTable::info(track)->name) + " has more than " +
                   std::to_string(SyncTrack::maxKeys) + " keys";
    }
    return {};
}

bool RocketDocument::read(const std::string& xml, TrackTable& tracks)
{
    tracks.clear();
    noteList.clear();
    failure.clear();
    rowCount = 0;
    auto fail = [&](const std::string& why) {
        failure = why;
        tracks.clear();
        return false;
    };
    if (xml.size() > maxBytes) return fail("larger than " + std::to_string(maxBytes >> 20) + " MiB");
    std::vector<std::string> open;
    int track = -2;  // -2 outside a track, -1 in a track the player does not have
    bool sawSync = false;
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string::npos) {
        if (xml.compare(at, 4, "<!--") == 0) {
            const std::size_t end = xml.find("-->", at + 4);
            if (end == std::string::npos) return fail("a comment is not closed");
            at = end + 3;
            continue;
        }
        if (xml.compare(at, 2, "<?") == 0) {
            const std::size_t end = xml.find("?>", at + 2);
            if (end == std::string::npos) return fail("the XML declaration is not closed");
            at = end + 2;
            continue;
        }
        const std::size_t end = xml.find('>', at);
        if (end == std::string::npos) return fail("a tag is not closed");
        Tag tag;
        std::string why;
        if (!parseTag(xml.substr(at + 1, end - at - 1), tag, why)) return fail(why);
        at = end + 1;
        if (tag.closing) {
            if (open.empty() || open.back() != tag.name)
                return fail("</" + TextFields::shown(tag.name) + "> closes " + (open.empty() ? "nothing" : "<" + TextFields::shown(open.back()) + ">"));
            open.pop_back();
            if (tag.name == "track") track = -2;
            continue;
        }
        if (open.size() > 64) return fail("elements nested deeper than 64");
        const std::string parent = open.empty() ? "" : open.back();
        if (open.empty()) {
            if (tag.name != "sync") return fail("the document is not a <sync> document");
            std::uint64_t rows = 0;
            if (!TextFields::wholeNumber(tag.attributes["rows"], 0xFFFFFFFFull, rows))
                return fail("<sync rows=\"" + TextFields::shown(tag.attributes["rows"]) + "\"> is not a row count");
            rowCount = std::uint32_t(rows);
            sawSync = true;
        } else if (tag.name == "track" && parent == "tracks") {
            const std::string name = tag.attributes["name"];
            track = TrackTable::byName(name);
            if (track < 0) noteList.push_back("track '" + TextFields::shown(name) + "' is not one of the player's; left out");
            else if (!tracks.track(track).empty()) return fail("track '" + TextFields::shown(name) + "' comes twice");
        } else if (tag.name == "key" && parent == "track") {
            const std::string why = readKey(tag, track, tracks);
            if (!why.empty()) return fail(why);
        }
        if (!tag.empty) open.push_back(tag.name);
    }
    if (!sawSync) return fail("no <sync> element");
    if (!open.empty()) return fail("<" + TextFields::shown(open.back()) + "> is not closed");
    return true;
}
