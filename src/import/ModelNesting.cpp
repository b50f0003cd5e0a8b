/*
 * Measures nesting in raw bytes with loops and explicit stacks, so the measuring itself cannot run
 * out of call stack. checkFile reads a file's first bytes, loads the rest when they look like text
 * or binary glTF, and hands the buffer to check. That picks a scanner by the first significant
 * byte: '<' goes to checkXml, '{' to checkJson, and a binary glTF container is first reduced to
 * its JSON chunk. checkJson also gathers the child lists of the glTF nodes into a GltfNodes, which
 * checkNodeTree then walks, so it must have succeeded first. The first failure fills `why` and
 * ends the check.
 */
#include "import/ModelNesting.h"

#include "platform/DataFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
// The bytes from `at` on up to and past `end`; size when it never comes.
std::size_t past(const std::uint8_t* data, std::size_t size, std::size_t at, const char* end)
{
    // `end` must not be empty, since its first byte drives the memchr search. The length tests
    // come before memcmp so that a partial match at the very end of the data is not read past
    // `size`.
    std::size_t length = std::strlen(end);
    for (; at + length <= size; ++at) {
        const void* hit = std::memchr(data + at, end[0], size - at);
        if (!hit) return size;
        at = std::size_t(static_cast<const std::uint8_t*>(hit) - data);
        if (at + length <= size && std::memcmp(data + at, end, length) == 0) return at + length;
    }
    return size;
}

bool startsWith(const std::uint8_t* data, std::size_t size, std::size_t at, const char* text)
{
    std::size_t length = std::strlen(text);
    return at + length <= size && std::memcmp(data + at, text, length) == 0;
}

bool checkXml(const std::uint8_t* data, std::size_t size, int limit, std::string& why)
{
    int depth = 0;
    std::size_t at = 0;
    while (at < size) {
        // Text between tags is skipped by jumping to the next '<'. Comments, CDATA and processing
        // instructions are consumed whole below, so a '<' inside them never counts as a tag.
        const void* open = std::memchr(data + at, '<', size - at);
        if (!open) break;
        at = std::size_t(static_cast<const std::uint8_t*>(open) - data);
        if (startsWith(data, size, at, "<!--")) {
            at = past(data, size, at + 4, "-->");
        } else if (startsWith(data, size, at, "<![CDATA[")) {
            at = past(data, size, at + 9, "]]>");
        } else if (startsWith(data, size, at, "<?")) {
            at = past(data, size, at + 2, "?>");
        } else if (startsWith(data, size, at, "<!") || startsWith(data, size, at, "</")) {
            // An end tag lowers the depth; a "<!" declaration leaves it alone. Both then skip to
            // the next '>'.
            if (data[at + 1] == '/') --depth;
            at = past(data, size, at + 2, ">");
        } else {
            // A start tag: attribute values may hold '>', and "/>" closes it at once.
            std::uint8_t quote = 0;
            std::size_t end = at + 1;
            for (; end < size; ++end) {
                std::uint8_t c = data[end];
                // Inside a value just the same kind of quote ends it, so a="it's > b" is passed
                // over as one value.
                if (quote) {
                    if (c == quote) quote = 0;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            // The order of the tests matters: a tag cut off by the end of the data or closed by
            // "/>" never reaches ++depth. With a limit of 2, <a><b/><c> stands at depth 2 and
            // passes, and a further <d> makes 3 and fails.
            if (end < size && data[end - 1] != '/' && ++depth > limit) {
                why = "the model's XML nests deeper than " + std::to_string(limit) + " elements";
                return false;
            }
            at = end + 1;
        }
    }
    return true;
}

// A glTF document's nodes: the children each lists, by the index of the node.
struct GltfNodes {
    // The outer index is the node's position in the document's "nodes" array; a node without
    // children has an empty list.
    std::vector<std::vector<std::uint32_t>> children;
};

// The JSON containers open at a point, and what each is within a glTF document.
enum class Role { other, document, nodeList, node, childList };
struct Container {
    bool object;
    Role role;
    bool expectKey;    // objects: the next string is a key
    std::string key;   // objects: the last key, kept only where it matters
    std::size_t count; // arrays: elements so far
};

std::size_t skipString(const std::uint8_t* data, std::size_t size, std::size_t at)
{
    for (++at; at < size; ++at) {
        if (data[at] == '\\') ++at;
        else if (data[at] == '"') return at + 1;
    }
    return size;
}

bool checkJson(const std::uint8_t* data, std::size_t size, int limit, GltfNodes& gltf, std::string& why)
{
    std::vector<Container> open;
    // Derives the role of a container about to open from its parent and the parent's last key. The
    // chain is document, "nodes" array, node object, "children" array; a "children" key elsewhere
    // gives Role::other and is ignored.
    auto roleOfNew = [&](bool object) {
        if (open.empty()) return object ? Role::document : Role::other;
        const Container& parent = open.back();
        if (parent.role == Role::document && !object && parent.key == "nodes") return Role::nodeList;
        if (parent.role == Role::nodeList && object) return Role::node;
        if (parent.role == Role::node && !object && parent.key == "children") return Role::childList;
        return Role::other;
    };
    // A value begins: an array counts its elements (a node's index in the node list).
    auto valueStarts = [&]() {
        if (!open.empty() && !open.back().object) ++open.back().count;
    };
    std::size_t at = 0;
    while (at < size) {
        std::uint8_t c = data[at];
        if (c == '{' || c == '[') {
            bool object = c == '{';
            Role role = roleOfNew(object);
            // This must run before the push, while open.back() is still the parent. For the third
            // node it raises the list's count to 3, and the resize below then makes room for index
            // 2.
            valueStarts();
            if (role == Role::node && gltf.children.size() < open.back().count) gltf.children.resize(open.back().count);
            open.push_back({object, role, object, {}, 0});
            // The new container is already on the stack, so its size is the depth, with the
            // outermost object as level 1.
            if (int(open.size()) > limit) {
                why = "the model's JSON nests deeper than " + std::to_string(limit) + " levels";
                return false;
            }
            ++at;
        } else if (c == '}' || c == ']') {
            if (!open.empty()) open.pop_back();
            ++at;
        } else if (c == ':') {
            // After the colon a string is a value and must not overwrite the key; the next comma
            // in the object turns key reading on again.
            if (!open.empty()) open.back().expectKey = false;
            ++at;
        } else if (c == ',') {
            if (!open.empty() && open.back().object) open.back().expectKey = true;
            ++at;
        } else if (c == '"') {
            std::size_t end = skipString(data, size, at);
            if (!open.empty() && open.back().object && open.back().expectKey) {
                Container& here = open.back();
                // Keys are kept just for the roles that roleOfNew asks about. The copy leaves out
                // both quotes: for "nodes" skipString returns at + 7, which gives 5 characters.
                if (here.role == Role::document || here.role == Role::node)
                    here.key.assign(reinterpret_cast<const char*>(data + at + 1), end > at + 1 ? end - at - 2 : 0);
            } else {
                valueStarts();
            }
            at = end;
        } else if ((c >= '0' && c <= '9') || c == '-') {
            // A sign, point or exponent makes the number unfit as a node index. Digits stop being
            // added once the value reaches 2^40, so a very long number cannot wrap round to a
            // small index; it stays above the 2^32 bound tested below.
            std::uint64_t value = 0;
            bool whole = c != '-';
            std::size_t end = at;
            // The test for a non-zero byte is needed because strchr also finds the terminating
            // zero of its list.
            for (; end < size && ((data[end] >= '0' && data[end] <= '9') || (data[end] && std::strchr("-+.eE", data[end]))); ++end) {
                if (data[end] < '0' || data[end] > '9') whole = false;
                else if (value < (1ull << 40)) value = value * 10 + (data[end] - '0');
            }
            valueStarts();
            // A child list lies in a node, which lies in the node list: that list's count is
            // one past the node's index.
            if (whole && !open.empty() && open.back().role == Role::childList && value < (1ull << 32))
                gltf.children[open[open.size() - 3].count - 1].push_back(std::uint32_t(value));
            at = end;
        } else if (c == 't' || c == 'f' || c == 'n') {
            // true, false and null count as array elements like other values, which keeps the
            // indices in the node list right.
            valueStarts();
            while (at < size && data[at] >= 'a' && data[at] <= 'z') ++at;
        } else {
            ++at;
        }
    }
    return true;
}

// The longest chain of parents, walked without recursion, each node once.
bool checkNodeTree(const GltfNodes& gltf, int limit, std::string& why)
{
    std::size_t count = gltf.children.size();
    constexpr std::int64_t none = -1;
    std::vector<std::int64_t> parent(count, none);
    for (std::size_t n = 0; n < count; ++n) {
        for (std::uint32_t child : gltf.children[n]) {
            if (child >= count) continue;  // the library reports a missing node itself
            // One parent per node is the rule, so a child listed twice, even by the same node,
            // fails here. Once this loop is through, a cycle can only be a closed ring of nodes.
            if (parent[child] != none || child == n) {
                why = "the node tree is recursive (node " + std::to_string(child) + " is its own ancestor or shared)";
                return false;
            }
            parent[child] = std::int64_t(n);
        }
    }
    // Holds 0 for unknown, -1 while on the current chain and otherwise the final level, counted
    // from 1 at a root.
    std::vector<int> depth(count, 0);  // 0: not yet known
    std::vector<std::size_t> chain;
    for (std::size_t n = 0; n < count; ++n) {
        chain.clear();
        std::int64_t at = std::int64_t(n);
        // Climbs from the node towards the root and stops at the first ancestor whose depth is
        // known, which is why the work stays linear in the number of nodes.
        while (at != none && depth[std::size_t(at)] == 0) {
            depth[std::size_t(at)] = -1;  // on the chain being walked
            chain.push_back(std::size_t(at));
            at = parent[std::size_t(at)];
        }
        // Earlier walks replaced their -1 marks with depths, so a negative value can only belong
        // to this chain: the climb has come back to itself.
        if (at != none && depth[std::size_t(at)] < 0) {
            why = "the node tree is recursive (node " + std::to_string(at) + " is its own ancestor or shared)";
            return false;
        }
        int base = at == none ? 0 : depth[std::size_t(at)];
        // Fills in depths from the topmost ancestor down. For 0 > 1 > 2 walked from node 2, the
        // chain is {2, 1, 0}, and the depths become 1 for node 0, 2 for node 1 and 3 for node 2.
        for (std::size_t k = chain.size(); k-- > 0;) {
            depth[chain[k]] = ++base;
            if (base > limit) {
                why = "the node tree is deeper than " + std::to_string(limit) + " levels";
                return false;
            }
        }
    }
    return true;
}

// The last byte is cast before its shift because a promoted int could not hold a set top bit.
std::uint32_t le32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24; }
}

bool ModelNesting::check(const std::uint8_t* data, std::size_t size, int textLimit, int nodeLimit, std::string& why)
{
    if (!data) return true;
    // A binary glTF has a 12 byte header, then the first chunk's length at 12, its type at 16 and
    // its bytes from 20. The stated length is cut to what the buffer holds.
    if (size >= 20 && std::memcmp(data, "glTF", 4) == 0 && std::memcmp(data + 16, "JSON", 4) == 0) {
        std::size_t length = std::min<std::size_t>(le32(data + 12), size - 20);
        return check(data + 20, length, textLimit, nodeLimit, why);
    }
    // A UTF-8 byte order mark and white space may stand before the first significant character.
    std::size_t at = startsWith(data, size, 0, "\xEF\xBB\xBF") ? 3 : 0;
    while (at < size && std::strchr(" \t\r\n", data[at]) && data[at]) ++at;
    // The XML scan takes the whole buffer, as it looks for the first '<' itself; the JSON scan
    // starts at the brace.
    if (at < size && data[at] == '<') return checkXml(data, size, textLimit, why);
    if (at < size && data[at] == '{') {
        GltfNodes gltf;
        return checkJson(data + at, size - at, textLimit, gltf, why) && checkNodeTree(gltf, nodeLimit, why);
    }
    return true;
}

bool ModelNesting::checkFile(const std::string& path, int textLimit, int nodeLimit, std::string& why)
{
    std::FILE* file = openDataFile(path.c_str());
    if (!file) return true;  // the import says why it cannot read it
    // 64 bytes are enough to tell the kind of file. The vector shrinks to what was read, and the
    // loop below appends from where this read stopped.
    std::vector<std::uint8_t> bytes(64);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::string head(bytes.begin(), bytes.end());
    // The explicit length of 7 covers the three bytes of the mark and four white space characters,
    // used as a set of characters to skip.
    std::size_t first = head.find_first_not_of(std::string("\xEF\xBB\xBF \t\r\n", 7));
    bool text = first != std::string::npos && (head[first] == '<' || head[first] == '{');
    if (text || head.rfind("glTF", 0) == 0) {
        std::uint8_t buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    }
    std::fclose(file);
    return check(bytes.data(), bytes.size(), textLimit, nodeLimit, why);
}
