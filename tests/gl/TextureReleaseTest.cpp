// A set-up run again (live reload) first gives back every texture name the last one made, so
// reloading while playing does not pile up textures.
#include "director/DemoDirector.h"
#include "platform/CRandom.h"
#include "platform/MessageBox.h"
#include "support/BuildDemoFolder.h"
#include "support/GlTestContext.h"
#include "support/ZeroedDirector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
class TextureRelease : public GlTest {
protected:
    void SetUp() override
    {
        if (!demoFolder.enter()) GTEST_SKIP() << "the build made no escena/";
        openPicture(320, 200);
        MessageBox::resetLog();
        CRandom::instance().reset();
        director->setup(320, 200);
    }
    void TearDown() override
    {
        GlTest::TearDown();
    }

    std::vector<GLuint> names()
    {
        std::vector<GLuint> all;
        for (const Scene3D* scene : {&director->sceneProva, &director->sceneBrain, &director->sceneCanuto}) {
            for (std::uint32_t i = 0; i < scene->materialCount; ++i) all.push_back(scene->materialTextures[i]);
            all.insert(all.end(), scene->flareTextures.begin(), scene->flareTextures.end());
        }
        for (const LayerSet* set : {&director->logosSet, &director->logoxSet})
            all.insert(all.end(), std::begin(set->textures), std::end(set->textures));
        all.push_back(director->flashGauss.texture);
        return all;
    }

    BuildDemoFolder demoFolder;
    ZeroedDirector director;
};
}  // namespace

TEST_F(TextureRelease, EveryTextureOfTheSetUpIsGivenBackAndItsNameCleared)
{
    const std::vector<GLuint> made = names();
    ASSERT_GT(made.size(), 20u);
    for (GLuint name : made) EXPECT_TRUE(glIsTexture(name)) << name;

    director->releaseTextures();

    for (GLuint name : made) EXPECT_FALSE(glIsTexture(name)) << name;
    for (GLuint name : names()) EXPECT_EQ(name, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}
