#pragma once

#include "scene3d/SceneCamera.h"
#include "scene3d/SceneFog.h"
#include "scene3d/SceneLight.h"
#include "scene3d/SceneMaterial.h"
#include "scene3d/SceneObject.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class FlareImages;
class SceneFileReader;

// One 3D scene: meshes, materials, cameras and lights with one key per frame, its own
// animation clock, textures and fog. Loaded once from an H3D file; the arrays keep their
// size for the life of the scene. Loading needs no GL context.
class Scene3D {
public:
    static constexpr std::uint32_t maxMaterials = 10;
    // Upper bound of the keys of all tracks of a scene together (memory guard).
    static constexpr std::uint64_t maxSceneKeys = 1u << 22;

    Scene3D();
    virtual ~Scene3D();

    // Loading. Only a regular file is opened. A file that cannot be opened or is damaged
    // gives one line on standard error naming it and the reason, then one message box
    // (caption "H3D Loading ERROR"), and leaves the scene empty with loadStatus -1. What a
    // whole file leaves out (a picture over its budget) is said in one line each.
    void loadH3D(const char* fileName);
    // The same from an open stream (for in-memory files); fileName names it in messages.
    void loadH3DStream(std::FILE* file, const char* fileName);
    // Searches forward for text with the reader's quirk: the byte that breaks a partial
    // match is not tried again as a first letter. True when found; the file is then just
    // after the text's last byte, otherwise at its end.
    static bool seekToText(SceneFileReader& file, const char* text);

    // Animation.
    void advanceFrame();
    void setSpeed(std::int32_t framesPerStep);

    // Textures (GL context needed): material textures with mipmaps, then the three flares of
    // `flares`, decoded once for every scene that shares it. A picture larger than GL takes is
    // scaled down to fit. The material pixels are freed once uploaded.
    void createTextures(FlareImages& flares);
    // Gives the GL texture names of the materials and flares back, before a set-up runs again.
    void releaseTextures();

    // Renderer.
    void setupView(int width, int height);
    void setProjection(int width, int height);
    void applyCameraProjection();
    void renderFrame(std::uint8_t cameraIndex);
    void setFieldOfView(float degrees);
    void setObjectAttribute(const char* objectName, const char* keyword, std::int32_t value);
    SceneLight& light(std::uint32_t index);
    // The reach R of camera 0 from which both projections take their far distance.
    double cameraReach() const;

    // Builders (the content generator, tests). beginBuild gives the state of a freshly
    // loaded scene without records; each add appends a record with the defaults loading
    // gives and keeps the counts in step (the reference lasts until the next add of the
    // same kind); the caller fills the rest of the fields (objects: then finishMesh()).
    void beginBuild(std::int32_t lastFrame, std::uint32_t keysPerTrack);
    SceneObject& addObject(const char* name);
    SceneCamera& addCamera(const char* name);
    SceneLight& addLight();
    SceneMaterial& addMaterial(std::vector<std::uint8_t> jpeg);
    // The state of a scene whose file could not be read: counts 0, no arrays.
    void clear();

    // The fields its frames change, each handed to visit(field) in one fixed order; Self is
    // this class, const or not. The director's snapshot takes and restores them through it.
    // Its clock and speed, then each object, camera and light in turn.
    template <class Self, class Visit> static void visitFrameState(Self& self, Visit& visit)
    {
        visit(self.currentFrame);
        visit(self.speed);
        for (auto& object : self.objects) SceneObject::visitFrameState(object, visit);
        for (auto& camera : self.cameras) SceneCamera::visitFrameState(camera, visit);
        for (auto& light : self.lights) SceneLight::visitFrameState(light, visit);
    }

    float fieldOfView = 0;
    std::uint32_t trackKeyCount = 0;
    std::array<unsigned int, maxMaterials> materialTextures{};
    std::array<unsigned int, 3> flareTextures{};  // raw3, raw2, raw1
    std::int32_t viewportWidth = 0;
    std::int32_t viewportHeight = 0;
    std::uint32_t objectCount = 0;
    std::uint32_t cameraCount = 0;
    std::uint32_t materialCount = 0;
    std::uint32_t lightCount = 0;
    std::int32_t loadStatus = 0;
    std::vector<SceneCamera> cameras;
    SceneFog fog;
    std::vector<SceneLight> lights;
    std::uint8_t lightsEnabled = 0;
    std::vector<SceneObject> objects;
    std::vector<SceneMaterial> materials;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = 0;
    float currentFrame = 0;
    std::int32_t speed = 0;

    // What was wrong with the last file that could not be loaded ("" after a good load).
    std::string loadError;
    // What a good load left out, one line each (also said on standard error).
    std::vector<std::string> loadNotes;
    // Sizes of the flare images as decoded (0 x 0 when unreadable, uploaded as 1 x 1 black).
    std::array<std::int32_t, 3> flareWidths{};
    std::array<std::int32_t, 3> flareHeights{};

private:
    bool readHeader(SceneFileReader& file);
    bool readAll(SceneFileReader& file);
};
