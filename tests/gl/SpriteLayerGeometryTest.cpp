#include "layers2d/LayerSet.h"
#include "support/GlTestContext.h"

#include <functional>
#include <vector>

namespace {
// A set on a 640 x 480 screen whose slots have picture sizes but no pixels: the geometry
// needs only the sizes.
LayerSet& picturedSet(LayerSet& set, const std::vector<std::array<int, 3>>& pictures)
{
    set.init(640, 480);
    for (const auto& p : pictures) {
        SpriteLayer& layer = set.layers[p[0]];
        layer.imageWidth = p[1];
        layer.imageHeight = p[2];
        layer.hasImage = true;
        layer.visible = true;
        layer.masterIndex = -1;
        layer.setScreenSize(640, 480);
    }
    return set;
}

struct Expect {
    int slot;
    int x, y, baseX, baseY;
    int drawWidth, drawHeight;
    int left, top, right, bottom;  // corners in drawing coordinates
    float scaleX = -1.0f, scaleY = -1.0f;  // negative: not checked
};

struct Case {
    const char* what;
    std::vector<std::array<int, 3>> pictures;  // slot, width, height
    std::function<void(LayerSet&)> act;
    std::vector<Expect> expect;
};
}

using SpriteLayerGeometry = GlTest;

TEST_F(SpriteLayerGeometry, PlacementSizingScalingRowsAndDisplacement)
{
    const Case cases[] = {
        {"corner rule: 100 x 50 at (0, 0) on 640 x 480",
         {{0, 100, 50}},
         [](LayerSet& s) {
             s.setSize(100, 50, 0);
             s.setPosition(0, 0, 0);
         },
         {{0, 0, 0, 0, 0, 100, 50, 0, 480, 100, 430, 1.0f, 1.0f}}},
        {"sizing a 256 x 256 picture is exact",
         {{2, 256, 256}},
         [](LayerSet& s) {
             s.setPosition(30, 40, 2);
             s.setSize(200, 37, 2);
         },
         {{2, 30, 40, 30, 40, 200, 37, 30, 440, 230, 403, 200.0f / 256, 37.0f / 256}}},
        {"a 100-pixel picture sized to width 29 is 28 wide",
         {{1, 100, 100}},
         [](LayerSet& s) { s.setSize(29, 50, 1); },
         {{1, 100, 0, 0, 0, 28, 50, 100, 480, 128, 430, 0.29f, 0.5f}}},
        {"scaling 256 x 128 by (1.5, 1.0) keeps the top-left corner",
         {{0, 256, 128}},
         [](LayerSet& s) {
             s.setPosition(10, 20, 0);
             s.setScale(1.5f, 1.0f, 0);
         },
         {{0, 10, 20, 10, 20, 384, 128, 10, 460, 394, 332, 1.5f, 1.0f}}},
        {"a master scaled by (0.5, 0.5) keeps its right and bottom edges",
         {{0, 200, 100}, {1, 200, 100}},
         [](LayerSet& s) {
             s.setSize(200, 100, 0);
             s.cloneLayer(1, 0, 0, 0);
             s.setPosition(50, 60, 0);
             s.setScale(0.5f, 0.5f, 0);
         },
         {{0, 150, 110, 50, 60, 100, 50, 150, 370, 250, 320}}},
        {"scaled back by (1.0, 1.0) it moves left and again down",
         {{0, 200, 100}, {1, 200, 100}},
         [](LayerSet& s) {
             s.setSize(200, 100, 0);
             s.cloneLayer(1, 0, 0, 0);
             s.setPosition(50, 60, 0);
             s.setScale(0.5f, 0.5f, 0);
             s.setScale(1.0f, 1.0f, 0);
         },
         {{0, 50, 160, 50, 60, 200, 100, 50, 320, 250, 220}}},
        {"one follower stands at the master's right",
         {{0, 200, 100}, {1, 64, 64}},
         [](LayerSet& s) {
             s.setSize(200, 100, 0);
             s.cloneLayer(1, 0, 17, -4);
             s.setPosition(10, 20, 0);
         },
         {{1, 210, 20, 210, 20, 0, 0, 210, 460, 210, 460}}},
        {"followers line up at 210 and 410 whatever their clone offsets",
         {{0, 200, 100}, {3, 32, 32}, {5, 32, 32}},
         [](LayerSet& s) {
             s.setSize(200, 100, 0);
             s.cloneLayer(5, 0, 99, 99);
             s.cloneLayer(3, 0, -7, 3);
             s.setPosition(10, 20, 0);
             s.setSize(200, 100, 3);  // computed with the master's copied picture size
         },
         {{3, 210, 20, 210, 20, 200, 100, 210, 460, 410, 360, 1.0f, 1.0f}, {5, 410, 20, 410, 20, 0, 0, 410, 460, 410, 460}}},
        {"a displacement followed by a draw: position back at the base, corners displaced",
         {{4, 64, 32}},
         [](LayerSet& s) {
             s.setSize(64, 32, 4);
             s.setPosition(100, 200, 4);
             s.moveBy(5, 3, 4);
             s.draw();
         },
         {{4, 100, 200, 100, 200, 64, 32, 105, 277, 169, 245}}},
        {"moveGroupBy moves the master and its row, not a layer out of the row",
         {{0, 100, 100}, {1, 100, 100}, {2, 100, 100}},
         [](LayerSet& s) {
             s.setSize(100, 100, 0);
             s.cloneLayer(1, 0, 0, 0);
             s.cloneLayer(2, 0, 0, 0);
             s.setPosition(10, 10, 0);
             s.layers[2].inRow = false;
             s.moveGroupBy(0, 4, 6);
         },
         {{0, 14, 16, 10, 10, 100, 100, 14, 464, 114, 364},
          {1, 114, 16, 110, 10, 0, 0, 114, 464, 114, 464},
          {2, 210, 10, 210, 10, 0, 0, 210, 470, 210, 470}}},
        {"sizing a layer without a picture size changes nothing",
         {{6, 0, 0}},
         [](LayerSet& s) {
             s.setPosition(10, 10, 6);
             s.setSize(50, 50, 6);
         },
         {{6, 10, 10, 10, 10, 0, 0, 10, 470, 10, 470, 1.0f, 1.0f}}},
        {"slots outside 0..9 and cloning onto itself are ignored",
         {{0, 100, 100}},
         [](LayerSet& s) {
             s.setSize(100, 100, 0);
             s.setPosition(10, 10, 0);
             s.setPosition(1, 1, 10);
             s.setPosition(1, 1, -1);
             s.moveGroupBy(12, 1, 1);
             s.cloneLayer(0, 0, 5, 5);
             s.cloneLayer(11, 0, 5, 5);
         },
         {{0, 10, 10, 10, 10, 100, 100, 10, 470, 110, 370}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LayerSet set;
        c.act(picturedSet(set, c.pictures));
        for (const Expect& e : c.expect) {
            const SpriteLayer& l = set.layers[e.slot];
            SCOPED_TRACE(testing::Message() << "slot " << e.slot);
            EXPECT_EQ((std::array<int, 4>{l.x, l.y, l.baseX, l.baseY}), (std::array<int, 4>{e.x, e.y, e.baseX, e.baseY}));
            EXPECT_EQ(l.drawWidth, e.drawWidth);
            EXPECT_EQ(l.drawHeight, e.drawHeight);
            EXPECT_EQ((std::array<int, 8>{l.corners[0][0], l.corners[0][1], l.corners[1][0], l.corners[1][1],
                                          l.corners[2][0], l.corners[2][1], l.corners[3][0], l.corners[3][1]}),
                      (std::array<int, 8>{e.left, e.top, e.left, e.bottom, e.right, e.bottom, e.right, e.top}));
            if (e.scaleX >= 0.0f) {
                EXPECT_EQ(l.scaleX, e.scaleX);
                EXPECT_EQ(l.scaleY, e.scaleY);
            }
        }
        EXPECT_FALSE(set.layers[0].following && set.layers[0].masterIndex == 0) << "no layer follows itself";
    }
}
