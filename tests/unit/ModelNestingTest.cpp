#include "import/ModelNesting.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {
// Limits small enough for fixtures of a line: four text levels, a node tree of three.
bool passes(const std::string& text, std::string& why)
{
    return ModelNesting::check(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), 4, 3, why);
}
}

TEST(ModelNesting, CountsWhatTheReadersRecurseOn)
{
    struct Case {
        const char* what;
        std::string text;
        const char* refusal;  // nullptr: passes
    } cases[] = {
        {"xml at the limit", "<?xml?><a><b><c><d/></c></b></a>", nullptr},
        {"xml past it", "<a><b><c><d><e></e></d></c></b></a>", "XML nests deeper than 4"},
        {"closed elements do not add up", "<a><b></b><b></b><b></b><b></b><b></b></a>", nullptr},
        {"comments, CDATA and quoted '>' are no elements",
         "<a><!-- <b><b><b><b> --><![CDATA[<b><b><b><b>]]><b x=\"<c>\" y='>'><c/></b></a>", nullptr},
        {"json at the limit", "{\"a\":[[[1]]]}", nullptr},
        {"json past it, anywhere", "{\"extras\":[[[[[]]]]]}", "JSON nests deeper than 4"},
        {"brackets in strings are text", "{\"a\":\"[[[[[[\",\"b\\\"[[[[\":1}", nullptr},
        {"node chain at the limit", "{\"nodes\":[{\"children\":[1]},{\"children\":[2]},{}]}", nullptr},
        {"node chain past it", "{\"nodes\":[{\"children\":[1]},{\"children\":[2]},{\"children\":[3]},{}]}",
         "node tree is deeper than 3"},
        {"children elsewhere are not nodes", "{\"x\":{\"children\":[1]},\"nodes\":[{\"a\":[0,1],\"children\":[]},{}]}",
         nullptr},
        {"a node with two parents", "{\"nodes\":[{\"children\":[2]},{\"children\":[2]},{}]}", "recursive"},
        {"a loop", "{\"nodes\":[{\"children\":[1]},{\"children\":[0]}]}", "recursive"},
        {"a node its own child", "{\"nodes\":[{\"children\":[0]}]}", "recursive"},
        {"other bytes pass", std::string("\x4D\x4D\x06\x00\x00\x00", 6) + "{{{{{{", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string why;
        bool fine = passes(c.text, why);
        EXPECT_EQ(fine, c.refusal == nullptr) << why;
        if (c.refusal) {
            EXPECT_NE(why.find(c.refusal), std::string::npos) << why;
        }
    }
    // Binary glTF: the JSON chunk is checked.
    std::string json = "{\"nodes\":[{\"children\":[1]},{\"children\":[2]},{\"children\":[3]},{}]}";
    std::string glb = "glTF" + std::string(8, '\0') + std::string(4, '\0') + "JSON" + json;
    std::uint32_t length = std::uint32_t(json.size());
    std::memcpy(&glb[12], &length, 4);
    std::string why;
    EXPECT_FALSE(passes(glb, why));
    EXPECT_NE(why.find("deeper than 3"), std::string::npos) << why;
}
