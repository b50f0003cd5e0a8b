#pragma once

#include <string>
#include <vector>

class Scene3D;
struct aiScene;

// What `durvo-tool h3d-import` asks of an import. A plain record.
struct ImportOptions {
    int fps = 60;            // animation frames per second: one key per frame
    int maxTexture = 1024;   // largest side of a material picture (a power of two)
    float scale = 1.0f;      // model units to scene units
    float fieldOfView = 90;  // vertical, degrees: what the scene will be drawn at
    bool zUp = false;        // the model's up axis is +z (the scene's is +y)
    std::string camera;      // this camera first, when given
    bool cameraAtNode = false;  // cameras stand at their node's origin (glTF)
};

// Maps a model read by assimp onto the H3D scene model: meshes to objects (node transforms
// baked, split to fit 16-bit counts), node animation sampled to one key per frame, textures
// to material JPEGs, cameras and lights with their tracks. The scene it builds is one
// SceneWriter can write; anything the format cannot hold is refused with a reason.
class SceneImporter {
public:
    virtual ~SceneImporter();

    // Reads the model file into scene. False with a one-line reason in `why`.
    bool importFile(const std::string& path, const ImportOptions& options, Scene3D& scene, std::string& why);
    // Maps an already read model (folder: where its external textures lie).
    bool importScene(const aiScene& model, const std::string& folder, const ImportOptions& options, Scene3D& scene,
                     std::string& why);

    // What was dropped or changed on the way, one line each.
    std::vector<std::string> notes;

    // Flags of the assimp read the import uses (also the benchmark's baseline).
    static unsigned int readFlags();

private:
    bool readAndImport(const std::string& path, const ImportOptions& options, Scene3D& scene, std::string& why);

    std::string threeDsPath;
};
