#include "image/PngWriter.h"
#include "platform/DataFile.h"
#include "platform/MessageBox.h"
#include "scene3d/Scene3D.h"
#include "support/TestFiles.h"
#include "support/ThreeDsModel.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>

namespace {
std::string tool(const std::string& command, const std::string& arguments)
{
    return std::string(DURVO_TOOL_BINARY) + " " + command + " " + arguments + " 2>&1";
}

void expectHas(const std::string& out, const std::string& part)
{
    EXPECT_NE(out.find(part), std::string::npos) << part << " in\n" << out;
}

Scene3D loadScene(const std::string& path)
{
    MessageBox::setMode(MessageBox::Mode::Stderr);
    Scene3D scene;
    scene.loadH3D(path.c_str());
    EXPECT_EQ(scene.loadStatus, 0) << path << ": " << scene.loadError;
    return scene;
}

void writeText(const std::string& path, const std::string& text)
{
    writeBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// NAME.obj with its NAME.mtl beside it, imported to NAME.h3d.
CommandResult importObj(const TestDir& dir, const std::string& name, const std::string& obj, const std::string& mtl)
{
    writeText(dir.file(name + ".mtl"), mtl);
    writeText(dir.file(name + ".obj"), "mtllib " + name + ".mtl\n" + obj);
    return runCommand(tool("h3d-import", dir.file(name + ".obj") + " " + dir.file(name + ".h3d")));
}

void writePng(const std::string& path, int width, int height)
{
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7);
    PngWriter writer;
    ASSERT_TRUE(writer.write(path.c_str(), rgb.data(), width, height));
}

// A glTF of one triangle (in a data URI) with the given node list and scene roots.
std::string triangleGltf(const std::string& nodes, const std::string& roots)
{
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots + "]}],\"nodes\":[" + nodes +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36,"
           "\"uri\":\"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}]}";
}

// What a model made for a test holds.
struct ModelParts {
    bool camera = false;
    bool light = false;
    bool animated = false;
    std::string texture;          // a file name beside the model, or "" for none
    std::vector<std::uint8_t> embedded;  // an embedded PNG instead
};

// A quad "quad" (two triangles with texture coordinates, one material), optionally with a
// camera "Camera01" at (0, 2, 10) looking down -z, a red light "Lamp" at (5, 5, 5), and a
// one-second animation moving the quad from x 0 to 10 and turning it 90 degrees about y.
std::unique_ptr<aiScene> makeModel(const ModelParts& parts)
{
    auto scene = std::make_unique<aiScene>();
    scene->mRootNode = new aiNode("root");
    scene->mNumMaterials = 1;
    scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
    aiString materialName("paint");
    scene->mMaterials[0]->AddProperty(&materialName, AI_MATKEY_NAME);
    aiColor4D orange(1.0f, 0.5f, 0.0f, 1.0f);
    scene->mMaterials[0]->AddProperty(&orange, 1, AI_MATKEY_COLOR_DIFFUSE);
    if (!parts.texture.empty()) {
        aiString path(parts.texture);
        scene->mMaterials[0]->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
    } else if (!parts.embedded.empty()) {
        aiTexture* texture = new aiTexture;
        texture->mWidth = unsigned(parts.embedded.size());
        texture->mHeight = 0;
        std::strcpy(texture->achFormatHint, "png");
        texture->pcData = new aiTexel[parts.embedded.size() / 4 + 1];
        std::memcpy(texture->pcData, parts.embedded.data(), parts.embedded.size());
        scene->mNumTextures = 1;
        scene->mTextures = new aiTexture*[1]{texture};
        aiString path("*0");
        scene->mMaterials[0]->AddProperty(&path, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
    aiMesh* mesh = new aiMesh;
    mesh->mName = aiString("quadMesh");
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4]{{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
    mesh->mNormals = new aiVector3D[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    mesh->mTextureCoords[0] = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->mNumUVComponents[0] = 2;
    mesh->mNumFaces = 2;
    mesh->mFaces = new aiFace[2];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned[3]{0, 1, 2};
    mesh->mFaces[1].mNumIndices = 3;
    mesh->mFaces[1].mIndices = new unsigned[3]{0, 2, 3};
    scene->mNumMeshes = 1;
    scene->mMeshes = new aiMesh*[1]{mesh};
    aiNode* quad = new aiNode("quad");
    quad->mNumMeshes = 1;
    quad->mMeshes = new unsigned[1]{0};
    scene->mRootNode->addChildren(1, &quad);
    if (parts.camera) {
        aiNode* node = new aiNode("Camera01");
        aiMatrix4x4::Translation(aiVector3D(0, 2, 10), node->mTransformation);
        scene->mRootNode->addChildren(1, &node);
        aiCamera* camera = new aiCamera;
        camera->mName = aiString("Camera01");
        camera->mLookAt = aiVector3D(0, 0, -1);
        camera->mUp = aiVector3D(0, 1, 0);
        // 90 degrees both ways, the field of view a scene is drawn at: the camera stays put.
        camera->mHorizontalFOV = float(M_PI / 2);
        camera->mAspect = 1;
        scene->mNumCameras = 1;
        scene->mCameras = new aiCamera*[1]{camera};
    }
    if (parts.light) {
        aiNode* node = new aiNode("Lamp");
        aiMatrix4x4::Translation(aiVector3D(5, 5, 5), node->mTransformation);
        scene->mRootNode->addChildren(1, &node);
        aiLight* light = new aiLight;
        light->mName = aiString("Lamp");
        light->mType = aiLightSource_POINT;
        light->mColorDiffuse = aiColor3D(1, 0, 0);
        scene->mNumLights = 1;
        scene->mLights = new aiLight*[1]{light};
    }
    if (parts.animated) {
        aiNodeAnim* channel = new aiNodeAnim;
        channel->mNodeName = aiString("quad");
        channel->mNumPositionKeys = channel->mNumRotationKeys = channel->mNumScalingKeys = 2;
        channel->mPositionKeys = new aiVectorKey[2]{{0.0, {0, 0, 0}}, {1.0, {10, 0, 0}}};
        channel->mRotationKeys = new aiQuatKey[2]{{0.0, aiQuaternion()}, {1.0, aiQuaternion(aiVector3D(0, 1, 0), float(M_PI / 2))}};
        channel->mScalingKeys = new aiVectorKey[2]{{0.0, {1, 1, 1}}, {1.0, {1, 1, 1}}};
        aiAnimation* animation = new aiAnimation;
        animation->mTicksPerSecond = 1;
        animation->mDuration = 1;
        animation->mNumChannels = 1;
        animation->mChannels = new aiNodeAnim*[1]{channel};
        scene->mNumAnimations = 1;
        scene->mAnimations = new aiAnimation*[1]{animation};
    }
    return scene;
}

void exportModel(const aiScene& scene, const char* format, const std::string& path)
{
    Assimp::Exporter exporter;
    ASSERT_EQ(exporter.Export(&scene, format, path), AI_SUCCESS) << exporter.GetErrorString();
}

}

TEST(ToolH3dImport, ModelsOfEachKindImportAndLoad)
{
    TestDir dir;
    writePng(dir.file("wood.png"), 40, 24);
    struct Case {
        const char* name;
        const char* format;
        ModelParts parts;
        unsigned cameras, lights;
        int materialWidth;  // the material picture: 4 for a plain colour (a column of shades)
    };
    std::vector<std::uint8_t> png = (writePng(dir.file("embedded.png"), 20, 12), readBytes(dir.file("embedded.png")));
    Case cases[] = {
        {"textured.glb", "glb2", {false, false, false, "", png}, 1, 0, 16},
        {"scene.dae", "collada", {true, true, false, "wood.png", {}}, 1, 1, 32},
        // assimp's FBX writer leaves cameras out: the scene gets one framing the model.
        {"scene.fbx", "fbxa", {false, true, false, "wood.png", {}}, 1, 1, 32},
        {"plain.gltf", "gltf2", {false, false, false, "", {}}, 1, 0, 4},
        {"plain.ply", "ply", {false, false, false, "", {}}, 1, 0, 4},
        {"plain.stl", "stl", {false, false, false, "", {}}, 1, 0, 4},
        {"plain.3ds", "3ds", {false, false, false, "wood.png", {}}, 1, 0, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        exportModel(*makeModel(c.parts), c.format, dir.file(c.name));
        CommandResult run = runCommand(tool("h3d-import", dir.file(c.name) + " " + dir.file("out.h3d")));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        Scene3D scene = loadScene(dir.file("out.h3d"));
        ASSERT_GE(scene.objectCount, 1u);
        EXPECT_EQ(scene.cameraCount, c.cameras);
        EXPECT_EQ(scene.lightCount, c.lights);
        EXPECT_EQ(scene.endFrame, 0);
        ASSERT_EQ(scene.materialCount, 1u);
        EXPECT_EQ(scene.materials[0].imageWidth, c.materialWidth);
        EXPECT_EQ(scene.materials[0].imageWidth & (scene.materials[0].imageWidth - 1), 0);
        EXPECT_EQ(scene.materials[0].imageHeight & (scene.materials[0].imageHeight - 1), 0);
        EXPECT_STREQ(scene.cameras[0].name, "Camera01");
        if (c.lights) {
            EXPECT_EQ(scene.lights[0].color, (std::array<float, 3>{1, 0, 0}));
            EXPECT_NEAR(scene.lights[0].position[0], 5, 1e-3);
        }
        if (c.parts.camera) {
            EXPECT_NEAR(scene.cameras[0].eye[1], 2, 1e-3);
            EXPECT_NEAR(scene.cameras[0].eye[2], 10, 1e-3);
            EXPECT_LT(scene.cameras[0].target[2], scene.cameras[0].eye[2]);
        }
    }
}

TEST(ToolH3dImport, AnimationIsSampledOneKeyPerFrame)
{
    TestDir dir;
    ModelParts parts;
    parts.camera = parts.light = parts.animated = true;
    exportModel(*makeModel(parts), "glb2", dir.file("moving.glb"));
    CommandResult run = runCommand(tool("h3d-import", dir.file("moving.glb") + " " + dir.file("out.h3d") + " --fps 30"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    Scene3D scene = loadScene(dir.file("out.h3d"));
    ASSERT_EQ(scene.endFrame, 30);
    EXPECT_EQ(scene.trackKeyCount, 31u);
    const SceneObject& quad = scene.objects[0];
    EXPECT_EQ(quad.hasPositionTrack, 1);
    EXPECT_EQ(quad.hasRotationTrack, 1);
    EXPECT_NE(quad.hasScaleTrack, 1);
    // Step through one loop: at the last frame the quad is at x 10, turned 90 degrees about
    // y, so its corner (1, 1, 0) is drawn at (10, 1, -1).
    for (int i = 0; i < 30; ++i) scene.advanceFrame();
    EXPECT_NEAR(quad.rotation[1], 90, 1e-2);
    const SceneVertex& corner = quad.vertices[2];
    float a = quad.rotation[1] * float(M_PI) / 180;
    float x = std::cos(a) * corner.x + std::sin(a) * corner.z, z = -std::sin(a) * corner.x + std::cos(a) * corner.z;
    EXPECT_NEAR(x, 10, 1e-3);
    EXPECT_NEAR(corner.y, 1, 1e-3);
    EXPECT_NEAR(z, -1, 1e-3);
    // A whole loop brings the rotation back where it started.
    scene.advanceFrame();
    EXPECT_NEAR(quad.rotation[1], 0, 1e-2);
}

TEST(ToolH3dImport, ThreeDsCamerasKeepTheirTargetTrackAndRoll)
{
    TestDir dir;
    for (bool stray : {false, true}) {
        SCOPED_TRACE(stray ? "a camera object inside the eye node" : "plain");
        writeBytes(dir.file("moving.3ds"), make3ds(0, true, stray));
        CommandResult run = runCommand(tool("h3d-import", dir.file("moving.3ds") + " " + dir.file("moving.h3d")));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        Scene3D moving = loadScene(dir.file("moving.h3d"));
        ASSERT_GE(moving.cameraCount, 1u);
        EXPECT_EQ(moving.endFrame, 60);
        const SceneCamera& camera = moving.cameras[0];
        ASSERT_EQ(camera.hasEyeTrack, 1);
        ASSERT_EQ(camera.hasTargetTrack, 1);
        // z up becomes y up: (x, y, z) -> (x, z, -y).
        EXPECT_EQ(camera.eyeKeys[0].position, (std::array<float, 3>{0, 20, 100}));
        EXPECT_EQ(camera.eyeKeys[60].position, (std::array<float, 3>{30, 20, 100}));
        EXPECT_EQ(camera.targetKeys[0].position, (std::array<float, 3>{0, 0, 0}));
        EXPECT_EQ(camera.targetKeys[60].position, (std::array<float, 3>{0, 15, 0}));
        EXPECT_NEAR(camera.targetKeys[30].position[1], 7.5f, 1e-4);
    }

    writeBytes(dir.file("rolled.3ds"), make3ds(30, false));
    CommandResult run = runCommand(tool("h3d-import", dir.file("rolled.3ds") + " " + dir.file("rolled.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    Scene3D rolled = loadScene(dir.file("rolled.h3d"));
    EXPECT_NEAR(rolled.cameras[0].roll, 30, 0.2);
    EXPECT_EQ(rolled.cameras[0].hasEyeTrack, 0);
}

TEST(ToolH3dImport, ObjWithSeveralMaterialsAndLines)
{
    TestDir dir;
    writePng(dir.file("a.png"), 16, 16);
    std::string mtl = "newmtl red\nKd 1 0 0\nnewmtl tex\nKd 1 1 1\nmap_Kd a.png\nnewmtl blue\nKd 0 0 1\n";
    std::string obj = "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                      "o Camera_stand\nusemtl red\nf 1/1 2/2 3/3\nusemtl tex\nf 1/1 3/3 4/2\nusemtl blue\nf 2 3 4\n"
                      "l 1 2\nl 2 3 4\n";
    writeText(dir.file("m.mtl"), mtl);
    writeText(dir.file("model.obj"), obj);
    CommandResult run = runCommand(tool("h3d-import", dir.file("model.obj") + " " + dir.file("out.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    expectHas(run.out, "note: dropped 3 line and 0 point elements");
    expectHas(run.out, "note: the model has no camera");
    Scene3D scene = loadScene(dir.file("out.h3d"));
    EXPECT_EQ(scene.materialCount, 3u);
    EXPECT_EQ(scene.objectCount, 3u);
    std::set<std::string> names;
    for (const SceneObject& o : scene.objects) {
        names.insert(o.name);
        EXPECT_EQ(std::string(o.name).find("Camera"), std::string::npos) << o.name;
        EXPECT_LE(std::strlen(o.name), 11u);
    }
    EXPECT_EQ(names.size(), 3u);
}

TEST(ToolH3dImport, GltfWithTwoCamerasAndTheCameraOption)
{
    TestDir dir;
    // A triangle (3 floats x 3 vertices, then 3 unsigned shorts) in a data URI buffer.
    ByteWriter buffer;
    for (float v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f}) buffer.f32(v);
    buffer.u16(0).u16(1).u16(2).u16(0);
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string base64;
    const std::vector<std::uint8_t>& b = buffer.data;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        std::size_t left = b.size() - i;
        std::uint32_t n = std::uint32_t(b[i]) << 16 | (left > 1 ? b[i + 1] << 8 : 0) | (left > 2 ? b[i + 2] : 0);
        base64 += alphabet[(n >> 18) & 63];
        base64 += alphabet[(n >> 12) & 63];
        base64 += left > 1 ? alphabet[(n >> 6) & 63] : '=';
        base64 += left > 2 ? alphabet[n & 63] : '=';
    }
    auto gltf = [&](const std::string& nodes, const std::string& scene, const std::string& uri) {
        return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":" + scene + "}],\"nodes\":" + nodes +
               ",\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0},\"indices\":1}]}],"
               "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":1.5707963,\"znear\":0.1}},"
               "{\"type\":\"perspective\",\"perspective\":{\"yfov\":1.5707963,\"znear\":0.1}}],"
               "\"buffers\":[{\"byteLength\":44,\"uri\":\"" + uri + "\"}],"
               "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},{\"buffer\":0,\"byteOffset\":36,\"byteLength\":6}],"
               "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]},"
               "{\"bufferView\":1,\"componentType\":5123,\"count\":3,\"type\":\"SCALAR\"}]}";
    };
    std::string nodes = "[{\"name\":\"tri\",\"mesh\":0},{\"name\":\"Front\",\"camera\":0,\"translation\":[0,0,20]},"
                        "{\"name\":\"Side\",\"camera\":1,\"translation\":[20,0,0],\"rotation\":[0,0.7071068,0,0.7071068]}]";
    std::string text = gltf(nodes, "[0,1,2]", "data:application/octet-stream;base64," + base64);
    writeText(dir.file("two.gltf"), text);
    CommandResult run = runCommand(tool("h3d-import", dir.file("two.gltf") + " " + dir.file("out.h3d") + " --camera Side"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    Scene3D scene = loadScene(dir.file("out.h3d"));
    ASSERT_EQ(scene.cameraCount, 2u);
    EXPECT_STREQ(scene.cameras[0].name, "CameraSide");
    EXPECT_STREQ(scene.cameras[1].name, "Front");
    EXPECT_EQ(scene.cameras[0].eye, (std::array<float, 3>{20, 0, 0}));
    EXPECT_EQ(scene.cameras[1].eye, (std::array<float, 3>{0, 0, 20}));
    EXPECT_LT(scene.cameras[0].target[0], 20);  // looks along -x
    EXPECT_LT(scene.cameras[1].target[2], 20);  // looks along -z
    EXPECT_NEAR(scene.cameras[1].roll, 0, 1e-3);

    // Damaged models: one line with the reason, exit 2, nothing written.
    std::string recursive = gltf("[{\"name\":\"tri\",\"mesh\":0,\"children\":[1]},{\"name\":\"loop\",\"children\":[0]}]", "[0]",
                                 "data:application/octet-stream;base64," + base64);
    std::string missing = gltf(nodes, "[0]", "missing.bin");
    ByteWriter infinite;
    for (float v : {0.f, 0.f, 0.f, INFINITY, 0.f, 0.f, 0.f, 1.f, 0.f}) infinite.f32(v);
    infinite.u16(0).u16(1).u16(2).u16(0);
    writeBytes(dir.file("inf.bin"), infinite.data);
    std::string infinity = gltf(nodes, "[0]", "inf.bin");
    std::string outOfRange = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 9\n";
    std::string garbage = "this is not a model at all";
    struct Bad {
        const char* file;
        std::string text;
        const char* reason;
    } bad[] = {{"recursive.gltf", recursive, "recursive"},
               {"missing.gltf", missing, "missing.bin"},
               {"infinite.gltf", infinity, "not a finite number"},
               {"range.obj", outOfRange, "cannot read"},
               {"garbage.obj", garbage, "cannot read"},
               {"none.gltf", "", "none.gltf: no such file"}};
    // A file already at OUT stays as it was.
    writeBytes(dir.file("bad.h3d"), {'o', 'l', 'd'});
    for (const Bad& c : bad) {
        SCOPED_TRACE(c.file);
        if (*c.file != 'n') writeText(dir.file(c.file), c.text);
        CommandResult failed = runCommand(tool("h3d-import", dir.file(c.file) + " " + dir.file("bad.h3d")));
        EXPECT_EQ(failed.exitCode, 2) << failed.out;
        expectHas(failed.out, c.reason);
        EXPECT_EQ(readBytes(dir.file("bad.h3d")), (std::vector<std::uint8_t>{'o', 'l', 'd'}));
    }
    CommandResult leftovers = runCommand("ls " + dir.path() + " | grep -c 'bad.h3d.'");
    EXPECT_EQ(leftovers.out, "0\n");  // no temporary file is left behind
    CommandResult camera = runCommand(tool("h3d-import", dir.file("two.gltf") + " " + dir.file("bad.h3d") + " --camera Nobody"));
    EXPECT_EQ(camera.exitCode, 2);
    expectHas(camera.out, "no camera named \"Nobody\"");
    for (const char* arguments : {"", " --fps 0", " --fps x", " --max-texture 100", " --up w", " --scale -1", " --frob"}) {
        SCOPED_TRACE(arguments);
        CommandResult r = runCommand(tool("h3d-import", (*arguments ? dir.file("two.gltf") + " " + dir.file("bad.h3d") : "") + arguments));
        EXPECT_EQ(r.exitCode, 2) << r.out;
    }
}

TEST(ToolH3dExport, GltfRoundTripKeepsCountsPositionsAndKeys)
{
    TestDir dir;
    ModelParts parts;
    parts.camera = parts.animated = true;
    writePng(dir.file("wood.png"), 40, 24);
    parts.texture = "wood.png";
    // Without a light first: the cameras must not depend on one.
    exportModel(*makeModel(parts), "collada", dir.file("unlit.dae"));
    ASSERT_EQ(runCommand(tool("h3d-import", dir.file("unlit.dae") + " " + dir.file("unlit.h3d"))).exitCode, 0);
    parts.light = true;
    exportModel(*makeModel(parts), "collada", dir.file("start.dae"));
    ASSERT_EQ(runCommand(tool("h3d-import", dir.file("start.dae") + " " + dir.file("a.h3d"))).exitCode, 0);
    for (const char* out : {"unlit.glb", "unlit.gltf", "round.glb", "round.gltf"}) {
        SCOPED_TRACE(out);
        const std::string source = dir.file(std::string(out).rfind("unlit", 0) == 0 ? "unlit.h3d" : "a.h3d");
        Scene3D a = loadScene(source);
        CommandResult run = runCommand(tool("h3d-export", source + " " + dir.file(out)));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        run = runCommand(tool("h3d-import", dir.file(out) + " " + dir.file("b.h3d")));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        Scene3D b = loadScene(dir.file("b.h3d"));
        ASSERT_EQ(b.objectCount, a.objectCount);
        ASSERT_EQ(b.cameraCount, a.cameraCount);
        ASSERT_EQ(b.lightCount, a.lightCount);
        ASSERT_EQ(b.materialCount, a.materialCount);
        ASSERT_EQ(b.endFrame, a.endFrame);
        EXPECT_EQ(b.materials[0].imageWidth, a.materials[0].imageWidth);
        auto near3 = [](const std::array<float, 3>& x, const std::array<float, 3>& y) {
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], y[i], 1e-3 * std::max(1.0f, std::fabs(y[i])));
        };
        for (std::size_t i = 0; i < a.objects.size(); ++i) {
            const SceneObject &x = a.objects[i], &y = b.objects[i];
            EXPECT_STREQ(y.name, x.name);
            ASSERT_EQ(y.faceCount, x.faceCount);
            ASSERT_EQ(y.vertexCount, x.vertexCount);
            near3(y.position, x.position);
            for (std::size_t v = 0; v < x.vertices.size(); ++v)
                near3({y.vertices[v].x, y.vertices[v].y, y.vertices[v].z}, {x.vertices[v].x, x.vertices[v].y, x.vertices[v].z});
            EXPECT_EQ(y.hasPositionTrack, x.hasPositionTrack);
            EXPECT_EQ(y.hasRotationTrack, x.hasRotationTrack);
            ASSERT_EQ(y.keys.size(), x.keys.size());
            for (std::size_t k = 0; k < x.keys.size(); ++k) {
                near3(y.keys[k].position, x.keys[k].position);
                near3(y.keys[k].rotation, x.keys[k].rotation);
            }
        }
        for (std::size_t i = 0; i < a.cameras.size(); ++i) {
            EXPECT_STREQ(b.cameras[i].name, a.cameras[i].name);
            near3(b.cameras[i].eye, a.cameras[i].eye);
            near3(b.cameras[i].target, a.cameras[i].target);
            EXPECT_NEAR(b.cameras[i].roll, a.cameras[i].roll, 1e-2);
        }
        for (std::size_t i = 0; i < a.lights.size(); ++i) {
            near3(b.lights[i].position, a.lights[i].position);
            near3(b.lights[i].color, a.lights[i].color);
        }
    }
    Scene3D a = loadScene(dir.file("a.h3d"));
    CommandResult obj = runCommand(tool("h3d-export", dir.file("a.h3d") + " " + dir.file("flat.obj")));
    ASSERT_EQ(obj.exitCode, 0) << obj.out;
    expectHas(obj.out, "note: an OBJ file holds meshes and materials only");
    CommandResult back = runCommand(tool("h3d-import", dir.file("flat.obj") + " " + dir.file("c.h3d")));
    ASSERT_EQ(back.exitCode, 0) << back.out;
    Scene3D c = loadScene(dir.file("c.h3d"));
    EXPECT_EQ(c.objectCount, a.objectCount);
    EXPECT_EQ(c.materials[0].imageWidth, a.materials[0].imageWidth);  // the picture came along
    EXPECT_EQ(runCommand(tool("h3d-export", dir.file("a.h3d") + " " + dir.file("x.fbx"))).exitCode, 2);
}

TEST(ToolH3dImport, LargeMeshesSplitAndManyMaterialsMerge)
{
    TestDir dir;
    // A grid of 300 x 300 vertices, each with its own texture coordinate.
    const unsigned n = 300;
    std::unique_ptr<aiScene> model = makeModel({});
    aiMesh* grid = model->mMeshes[0];
    delete[] grid->mVertices;
    delete[] grid->mNormals;
    grid->mNormals = nullptr;
    delete[] grid->mTextureCoords[0];
    delete[] grid->mFaces;
    grid->mNumVertices = n * n;
    grid->mVertices = new aiVector3D[n * n];
    grid->mTextureCoords[0] = new aiVector3D[n * n];
    for (unsigned y = 0; y < n; ++y) {
        for (unsigned x = 0; x < n; ++x) {
            grid->mVertices[y * n + x] = aiVector3D(float(x), float(y), 0);
            grid->mTextureCoords[0][y * n + x] = aiVector3D(x / float(n - 1), y / float(n - 1), 0);
        }
    }
    grid->mNumFaces = 2 * (n - 1) * (n - 1);
    grid->mFaces = new aiFace[grid->mNumFaces];
    for (unsigned y = 0, f = 0; y + 1 < n; ++y) {
        for (unsigned x = 0; x + 1 < n; ++x) {
            unsigned a = y * n + x;
            grid->mFaces[f].mNumIndices = 3;
            grid->mFaces[f++].mIndices = new unsigned[3]{a, a + 1, a + n + 1};
            grid->mFaces[f].mNumIndices = 3;
            grid->mFaces[f++].mIndices = new unsigned[3]{a, a + n + 1, a + n};
        }
    }
    exportModel(*model, "glb2", dir.file("grid.glb"));
    CommandResult run = runCommand(tool("h3d-import", dir.file("grid.glb") + " " + dir.file("grid.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    expectHas(run.out, "split into 3 objects");
    Scene3D scene = loadScene(dir.file("grid.h3d"));
    ASSERT_EQ(scene.objectCount, 3u);
    std::uint32_t faces = 0;
    std::set<std::string> names;
    for (const SceneObject& o : scene.objects) {
        EXPECT_LE(o.vertexCount, 65535u);
        EXPECT_LE(o.faceCount, 65535u);
        faces += o.faceCount;
        names.insert(o.name);
    }
    EXPECT_EQ(faces, grid->mNumFaces);
    EXPECT_EQ(names, (std::set<std::string>{"quad", "quad_1", "quad_2"}));

    // Twelve colours: ten materials at most.
    std::string mtl, obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (int i = 0; i < 12; ++i) {
        mtl += "newmtl m" + std::to_string(i) + "\nKd " + std::to_string(i / 12.0) + " 0.5 0.5\n";
        obj += "o part" + std::to_string(i) + "\nusemtl m" + std::to_string(i) + "\nf 1 2 3\n";
    }
    run = importObj(dir, "many", obj, mtl);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    expectHas(run.out, "12 different materials merged into 10");
    Scene3D many = loadScene(dir.file("many.h3d"));
    EXPECT_EQ(many.materialCount, 10u);
    EXPECT_EQ(many.objectCount, 12u);

    // One picture shared by two materials is one material; a picture that does not decode
    // leaves each material that names it its own colour.
    writePng(dir.file("a.png"), 16, 16);
    writeBytes(dir.file("bad.png"), {'n', 'o', 't'});
    mtl = "newmtl a1\nKd 1 0 0\nmap_Kd a.png\nnewmtl a2\nKd 0 0 1\nmap_Kd a.png\n"
          "newmtl b1\nKd 1 0 0\nmap_Kd bad.png\nnewmtl b2\nKd 0 1 0\nmap_Kd bad.png\n";
    obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (const char* m : {"a1", "a2", "b1", "b2"}) obj += std::string("o ") + m + "\nusemtl " + m + "\nf 1 2 3\n";
    run = importObj(dir, "shared", obj, mtl);
    ASSERT_EQ(run.exitCode, 0) << run.out;
    expectHas(run.out, "texture \"bad.png\"");
    Scene3D shared = loadScene(dir.file("shared.h3d"));
    ASSERT_EQ(shared.materialCount, 3u);
    EXPECT_EQ(shared.objects[0].materialIndex, shared.objects[1].materialIndex);
    EXPECT_EQ(shared.materials[shared.objects[0].materialIndex].imageWidth, 16);
    EXPECT_NE(shared.objects[2].materialIndex, shared.objects[3].materialIndex);
    EXPECT_EQ(shared.materials[shared.objects[2].materialIndex].imageWidth, 4);
}

// Names stay unique when many nodes share one; triangles without area are left out with a
// note; more meshes than a scene holds are refused before they are mapped.
TEST(ToolH3dImport, NamesEmptyTrianglesAndTooManyMeshes)
{
    TestDir dir;
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 1 0\nv 2 0 0\n"
                      "o part\nf 1 2 3\nf 1 1 2\nf 2 3 4\nf 1 2 5\n";  // the last three have no area
    writeText(dir.file("empty.obj"), obj);
    CommandResult run = runCommand(tool("h3d-import", dir.file("empty.obj") + " " + dir.file("empty.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    expectHas(run.out, "note: dropped 3 triangles without area");
    EXPECT_EQ(loadScene(dir.file("empty.h3d")).objects[0].faceCount, 1u);

    std::string gltf = triangleGltf("{\"name\":\"part\",\"mesh\":0},{\"name\":\"part_2\",\"mesh\":0},{\"name\":\"part\",\"mesh\":0},"
                                    "{\"name\":\"part\",\"mesh\":0},{\"name\":\"part_3_longname\",\"mesh\":0}",
                                    "0,1,2,3,4");
    writeText(dir.file("parts.gltf"), gltf);
    run = runCommand(tool("h3d-import", dir.file("parts.gltf") + " " + dir.file("parts.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    Scene3D scene = loadScene(dir.file("parts.h3d"));
    std::vector<std::string> names;
    for (const SceneObject& o : scene.objects) names.push_back(o.name);
    EXPECT_EQ(names, (std::vector<std::string>{"part", "part_2", "part_3", "part_4", "part_3_long"}));

    std::string nodes = "{\"mesh\":0}", roots = "0";
    for (int i = 1; i < 65536; ++i) {
        nodes += ",{\"mesh\":0}";
        roots += "," + std::to_string(i);
    }
    gltf = triangleGltf(nodes, roots);
    writeText(dir.file("many.gltf"), gltf);
    run = runCommand(tool("h3d-import", dir.file("many.gltf") + " " + dir.file("many.h3d")));
    EXPECT_EQ(run.exitCode, 2) << run.out;
    expectHas(run.out, "65536 triangle meshes in its node tree, more than the 65535 objects a scene holds");
}

TEST(ToolH3dImport, TexturesAreReadOnlyFromTheModelsFolder)
{
    TestDir dir;
    std::string inner = dir.file("model");
    ASSERT_EQ(runCommand("mkdir -p " + inner + "/maps").exitCode, 0);
    writePng(dir.file("outside.png"), 32, 32);
    writePng(inner + "/maps/inside.png", 64, 64);
    writePng(inner + "/beside.png", 16, 16);
    // Companions that are there but may not be read: a FIFO, links that lead out.
    ASSERT_EQ(runCommand("mkfifo " + inner + "/pipe.png && ln -s /dev/zero " + inner + "/zero.png && ln -s ../outside.png " +
                         inner + "/link.png").exitCode,
              0);
    writeBytes(dir.file("evil.mtl"), {'K', 'd', ' ', '1', '\n'});
    std::string mtl = "newmtl up\nKd 1 0 0\nmap_Kd ../outside.png\n"
                      "newmtl absolute\nKd 0 1 0\nmap_Kd " + dir.file("outside.png") + "\n"
                      "newmtl sub\nKd 0 0 1\nmap_Kd maps/inside.png\n"
                      "newmtl windows\nKd 1 1 0\nmap_Kd C:\\art\\beside.png\n"
                      "newmtl pipe\nKd 1 0 1\nmap_Kd pipe.png\nnewmtl zero\nKd 0 1 1\nmap_Kd zero.png\n"
                      "newmtl link\nKd 1 1 1\nmap_Kd link.png\n";
    std::string obj = "mtllib ../evil.mtl\nmtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n";
    for (const char* m : {"up", "absolute", "sub", "windows", "pipe", "zero", "link"})
        obj += std::string("o ") + m + "\nusemtl " + m + "\nf 1 2 3\n";
    writeText(inner + "/m.mtl", mtl);
    writeText(inner + "/m.obj", obj);
    CommandResult run = runCommand(tool("h3d-import", inner + "/m.obj " + dir.file("out.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    expectHas(run.out, "texture \"../outside.png\": outside the model's folder, and no file of its name beside the model; its colour is used");
    expectHas(run.out, "texture \"pipe.png\": a FIFO, not a regular file");
    expectHas(run.out, "texture \"zero.png\": a link to /dev/zero, outside the model's folder");
    expectHas(run.out, "texture \"link.png\": a link to " + dir.file("outside.png") + ", outside the model's folder");
    expectHas(run.out, "note: companion file \"" + dir.file("evil.mtl") + "\" was not read: outside the model's folder\n");
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 9) << "one line each";
    Scene3D scene = loadScene(dir.file("out.h3d"));
    ASSERT_EQ(scene.objectCount, 7u);
    auto width = [&](int object) { return scene.materials[scene.objects[object].materialIndex].imageWidth; };
    EXPECT_EQ(width(0), 4);   // outside the folder: its colour
    EXPECT_EQ(width(1), 4);   // an absolute path: its colour
    EXPECT_EQ(width(2), 64);  // inside the folder
    EXPECT_EQ(width(3), 16);  // a foreign absolute path: the file of that name beside the model
    EXPECT_EQ(width(6), 4);   // a link that leads out: its colour

    // A glTF's buffers likewise: its own one beside it loads; one outside the folder, or
    // a FIFO that would block the import, is refused with exit 2, nothing written.
    std::vector<std::uint8_t> triangle;
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}) {
        const auto* b = reinterpret_cast<const std::uint8_t*>(&f);
        triangle.insert(triangle.end(), b, b + 4);
    }
    writeBytes(inner + "/tri.bin", triangle);
    writeBytes(dir.file("outside.bin"), triangle);
    ASSERT_EQ(runCommand("mkfifo " + inner + "/pipe.bin && ln -s ../outside.bin " + inner + "/link.bin").exitCode, 0);
    for (const std::string& uri : {std::string("tri.bin"), std::string("../outside.bin"), dir.file("outside.bin"),
                                   std::string("pipe.bin"), std::string("link.bin")}) {
        SCOPED_TRACE(uri);
        const std::string gltf = R"({"asset": {"version": "2.0"}, "buffers": [{"uri": ")" + uri +
                                 R"(", "byteLength": 36}], "bufferViews": [{"buffer": 0, "byteLength": 36}],
            "accessors": [{"bufferView": 0, "componentType": 5126, "count": 3, "type": "VEC3",
                           "min": [0, 0, 0], "max": [1, 1, 0]}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0}}]}], "nodes": [{"mesh": 0}],
            "scenes": [{"nodes": [0]}], "scene": 0})";
        writeText(inner + "/tri.gltf", gltf);
        std::remove(dir.file("tri.h3d").c_str());
        run = runCommand("timeout 20 " + tool("h3d-import", inner + "/tri.gltf " + dir.file("tri.h3d")));
        EXPECT_EQ(run.exitCode, uri == "tri.bin" ? 0 : 2) << run.out;
        EXPECT_EQ(isRegularFile(dir.file("tri.h3d").c_str()), uri == "tri.bin");
        if (uri == "pipe.bin") expectHas(run.out, "a FIFO, not a regular file");
        if (uri == "link.bin") expectHas(run.out, "a link to " + dir.file("outside.bin") + ", outside the model's folder");
    }
}

TEST(ToolH3dImport, ScaleUpAxisAndAnimationsTooLongForTheFormat)
{
    TestDir dir;
    exportModel(*makeModel({}), "gltf2", dir.file("quad.gltf"));
    struct Case {
        const char* options;
        std::array<float, 3> corner;  // where the quad's corner (1, 1, 0) ends up
    } cases[] = {{"", {1, 1, 0}}, {" --scale 10", {10, 10, 0}}, {" --up z --scale 2", {2, 0, -2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        CommandResult run = runCommand(tool("h3d-import", dir.file("quad.gltf") + " " + dir.file("out.h3d") + c.options));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        Scene3D scene = loadScene(dir.file("out.h3d"));
        bool found = false;
        for (const SceneVertex& v : scene.objects[0].vertices) {
            found = found || (std::fabs(v.x - c.corner[0]) < 1e-5 && std::fabs(v.y - c.corner[1]) < 1e-5 &&
                              std::fabs(v.z - c.corner[2]) < 1e-5);
        }
        EXPECT_TRUE(found);
    }

    // 100 seconds at 1000 frames a second is more than the 65535 frames of a scene.
    ModelParts parts;
    parts.animated = true;
    std::unique_ptr<aiScene> model = makeModel(parts);
    model->mAnimations[0]->mDuration = 100;
    model->mAnimations[0]->mChannels[0]->mPositionKeys[1].mTime = 100;
    exportModel(*model, "glb2", dir.file("long.glb"));
    CommandResult run = runCommand(tool("h3d-import", dir.file("long.glb") + " " + dir.file("long.h3d") + " --fps 1000"));
    EXPECT_EQ(run.exitCode, 2) << run.out;
    expectHas(run.out, "more than the 65535 frames");
    EXPECT_FALSE(isRegularFile(dir.file("long.h3d").c_str()));
    run = runCommand(tool("h3d-import", dir.file("long.glb") + " " + dir.file("long.h3d") + " --fps 10"));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    EXPECT_EQ(loadScene(dir.file("long.h3d")).endFrame, 1000);
}

namespace {
// A triangle under `depth` nested nodes, as glTF (a node list whose children chain) or Collada
// (node elements inside each other).
std::string nestedGltf(int depth)
{
    std::string nodes;
    for (int i = 0; i + 1 < depth; ++i) nodes += "{\"children\":[" + std::to_string(i + 1) + "]},";
    return triangleGltf(nodes + "{\"name\":\"tri\",\"mesh\":0}", "0");
}

std::string nestedCollada(int depth)
{
    std::string text =
        "<?xml version=\"1.0\"?>\n<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n"
        "<asset><unit meter=\"1\"/><up_axis>Y_UP</up_axis></asset>\n<library_geometries><geometry id=\"g\"><mesh>"
        "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common>"
        "<accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
        "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>"
        "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices><triangles count=\"1\">"
        "<input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/><p>0 1 2</p></triangles></mesh></geometry>"
        "</library_geometries>\n<library_visual_scenes><visual_scene id=\"s\">";
    for (int i = 0; i < depth; ++i) text += "<node id=\"n" + std::to_string(i) + "\">";
    text += "<instance_geometry url=\"#g\"/>";
    for (int i = 0; i < depth; ++i) text += "</node>";
    return text + "</visual_scene></library_visual_scenes><scene><instance_visual_scene url=\"#s\"/></scene></COLLADA>\n";
}
}

// The import library recurses once per level; a deep file is refused in one line before it
// runs out of stack, and a tree the scene can hold still imports.
TEST(ToolH3dImport, DeeplyNestedModelsAreRefusedInOneLine)
{
    TestDir dir;
    struct Case {
        const char* file;
        std::string text;
        int exitCode;
    } cases[] = {
        {"deep.gltf", nestedGltf(32000), 2},
        {"deeper.gltf", nestedGltf(100000), 2},
        {"deep.dae", nestedCollada(100000), 2},
        {"fine.gltf", nestedGltf(200), 0},
        {"fine.dae", nestedCollada(200), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeText(dir.file(c.file), c.text);
        CommandResult run = runCommand(tool("h3d-import", dir.file(c.file) + " " + dir.file("out.h3d")));
        ASSERT_EQ(run.exitCode, c.exitCode) << run.out;
        if (c.exitCode == 0) {
            EXPECT_EQ(loadScene(dir.file("out.h3d")).objectCount, 1u);
        } else {
            EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 1) << run.out;
            expectHas(run.out, "deeper than");
        }
    }
}

// A model that holds cameras or lights and no mesh is refused for that, not as "incomplete";
// the reader's drawing of its node tree is no mesh of the model.
TEST(ToolH3dImport, ModelsWithoutATriangleMeshSaySo)
{
    TestDir dir;
    std::string gltf = "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0,1]}],"
                       "\"nodes\":[{\"name\":\"Front\",\"camera\":0},{\"name\":\"Side\",\"camera\":1,\"translation\":[5,0,0]}],"
                       "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":1.5707963,\"znear\":0.1}},"
                       "{\"type\":\"orthographic\",\"orthographic\":{\"xmag\":1,\"ymag\":1,\"zfar\":10,\"znear\":0.1}}]}";
    std::string dae = nestedCollada(2);
    std::size_t from = dae.find("<library_geometries>"), to = dae.find("</library_geometries>");
    dae.erase(from, to + std::strlen("</library_geometries>") - from);
    from = dae.find("<instance_geometry");
    dae.replace(from, dae.find("/>", from) + 2 - from, "<instance_light url=\"#lamp\"/>");
    dae.insert(dae.find("<library_visual_scenes>"),
               "<library_lights><light id=\"lamp\"><technique_common><point><color>1 1 1</color></point>"
               "</technique_common></light></library_lights>");
    struct Case {
        const char* file;
        std::string text;
        const char* reason;
    } cases[] = {
        {"cameras.gltf", gltf, "the model has no triangle mesh (it holds only 2 cameras)"},
        {"lights.dae", dae, "the model has no triangle mesh (it holds only 1 light)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeText(dir.file(c.file), c.text);
        CommandResult run = runCommand(tool("h3d-import", dir.file(c.file) + " " + dir.file("out.h3d")));
        EXPECT_EQ(run.exitCode, 2) << run.out;
        expectHas(run.out, c.reason);
        EXPECT_EQ(run.out.find("incomplete"), std::string::npos) << run.out;
    }
}

// A scene's cameras have perspective and are drawn at the slot's field of view: a camera of
// 45 degrees moves closer so that the plane through the model's centre shows as much as
// before, an orthographic one stands where its width shows; at the camera's own field of
// view (given, or the brain slot's by the output's name) it stays.
TEST(ToolH3dImport, CamerasKeepTheirFramingAtTheScenesFieldOfView)
{
    TestDir dir;
    std::string gltf = triangleGltf("{\"mesh\":0},{\"name\":\"Narrow\",\"camera\":0,\"translation\":[0.5,0.5,20]},"
                                    "{\"name\":\"Flat\",\"camera\":1,\"translation\":[0.5,0.5,30]}",
                                    "0,1,2");
    gltf.insert(1, "\"cameras\":[{\"type\":\"perspective\",\"perspective\":{\"yfov\":0.7853982,\"aspectRatio\":1,\"znear\":0.1}},"
                   "{\"type\":\"orthographic\",\"orthographic\":{\"xmag\":3,\"ymag\":2,\"zfar\":100,\"znear\":0.1}}],");
    writeText(dir.file("cameras.gltf"), gltf);
    struct Case {
        const char* out;
        const char* options;
        float narrowZ, flatZ;  // where the eyes end up
    } cases[] = {
        {"prova.h3d", "", 8.2842712f, 2.0f},                            // 20 tan 22.5, and 3 / 1.5 / tan 45
        {"brain.h3d", "", 20.0f, 4.8284271f},                           // 45 degrees: 2 / tan 22.5
        {"other.h3d", " --fov 45", 20.0f, 4.8284271f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        CommandResult run = runCommand(tool("h3d-import", dir.file("cameras.gltf") + " " + dir.file(c.out) + c.options));
        ASSERT_EQ(run.exitCode, 0) << run.out;
        expectHas(run.out, "camera \"Flat\" is orthographic");
        EXPECT_EQ(run.out.find("camera \"Narrow\": its field of view") == std::string::npos, c.narrowZ == 20.0f) << run.out;
        Scene3D scene = loadScene(dir.file(c.out));
        ASSERT_EQ(scene.cameraCount, 2u);
        EXPECT_NEAR(scene.cameras[0].eye[2], c.narrowZ, 1e-3);
        EXPECT_NEAR(scene.cameras[1].eye[2], c.flatZ, 1e-3);
        for (const SceneCamera& camera : scene.cameras) {
            EXPECT_NEAR(camera.eye[0], 0.5, 1e-4);  // moved along the line of sight only
            EXPECT_LT(camera.target[2], camera.eye[2]);
        }
    }
    CommandResult bad = runCommand(tool("h3d-import", dir.file("cameras.gltf") + " " + dir.file("x.h3d") + " --fov 180"));
    EXPECT_EQ(bad.exitCode, 2);
    expectHas(bad.out, "--fov takes degrees from 1 to 179");
}

// Each kind of light as a scene can hold it: points stay points, a spot light shines all
// round from its place, directional and ambient lights have no place and are left out.
TEST(ToolH3dImport, LightsOfEachKind)
{
    TestDir dir;
    std::string dae = nestedCollada(1);
    const char* kinds[] = {"point", "spot", "directional", "ambient"};
    std::string library = "<library_lights>", nodes;
    for (int i = 0; i < 4; ++i) {
        std::string id = kinds[i];
        library += "<light id=\"L" + id + "\"><technique_common><" + id + "><color>1 0.5 0.25</color></" + id +
                   "></technique_common></light>";
        nodes += "<node id=\"" + id + "\" name=\"" + id + "\"><translate>" + std::to_string(i * 10) +
                 " 5 0</translate><instance_light url=\"#L" + id + "\"/></node>";
    }
    dae.insert(dae.find("<library_visual_scenes>"), library + "</library_lights>");
    dae.insert(dae.find("</visual_scene>"), nodes);
    writeText(dir.file("lights.dae"), dae);
    CommandResult run = runCommand(tool("h3d-import", dir.file("lights.dae") + " " + dir.file("out.h3d")));
    ASSERT_EQ(run.exitCode, 0) << run.out;
    expectHas(run.out, "light \"spot\" is a spot light: a scene light shines all round");
    expectHas(run.out, "light \"directional\" is directional");
    expectHas(run.out, "light \"ambient\" is ambient");
    Scene3D scene = loadScene(dir.file("out.h3d"));
    ASSERT_EQ(scene.lightCount, 2u);
    EXPECT_NEAR(scene.lights[0].position[0], 0, 1e-4);
    EXPECT_NEAR(scene.lights[1].position[0], 10, 1e-4);
    EXPECT_EQ(scene.lights[1].color, (std::array<float, 3>{1, 0.5f, 0.25f}));
}

// The engine draws texels times a grey of 0.5 with no shading: plain colours become a column
// of shades that each face picks by its light, pictures are stored doubled, and an exported
// scene shows (and imports back to) the same colours.
TEST(ToolH3dImport, ColoursAsTheModelsViewersShowThem)
{
    TestDir dir;
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 0 1\nv 0 -1 0\nv 1 -1 0\nv 0 -1 1\n"
                      "usemtl brown\nf 1 3 2\nf 4 5 6\n";  // the first faces up, the second down
    CommandResult run = importObj(dir, "c", obj, "newmtl brown\nKd 0.4 0.2 0.1\n");
    ASSERT_EQ(run.exitCode, 0) << run.out;
    Scene3D plain = loadScene(dir.file("c.h3d"));
    ASSERT_EQ(plain.materialCount, 1u);
    const SceneMaterial& shades = plain.materials[0];
    ASSERT_EQ(shades.imageHeight, 16);
    auto texel = [&](int row, int k) { return int(shades.pixels[(std::size_t(row) * shades.imageWidth) * 3 + k]); };
    const SceneObject& object = plain.objects[0];
    ASSERT_EQ(object.faceCount, 2u);
    std::uint32_t up = object.faceTexA[0], down = object.faceTexA[1];
    EXPECT_EQ(object.faceTexB[0], up);
    EXPECT_GT(up, down);
    EXPECT_EQ(down, 0u);  // turned away from the light: the ambient row
    int lit[3] = {204, 102, 51}, dark[3] = {71, 36, 18};  // twice the colour, in full light and at 0.35
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(texel(15, k), lit[k], 4) << k;
        EXPECT_NEAR(texel(0, k), dark[k], 4) << k;
    }
    EXPECT_NEAR(object.texV[up], (up + 0.5f) / 16, 1e-6);

    std::vector<std::uint8_t> grey(16 * 16 * 3, 100);
    PngWriter png;
    ASSERT_TRUE(png.write(dir.file("grey.png").c_str(), grey.data(), 16, 16));
    ModelParts parts;
    parts.texture = "grey.png";
    exportModel(*makeModel(parts), "glb2", dir.file("grey.glb"));
    ASSERT_EQ(runCommand(tool("h3d-import", dir.file("grey.glb") + " " + dir.file("grey.h3d"))).exitCode, 0);
    ASSERT_EQ(runCommand(tool("h3d-export", dir.file("grey.h3d") + " " + dir.file("back.glb"))).exitCode, 0);
    ASSERT_EQ(runCommand(tool("h3d-import", dir.file("back.glb") + " " + dir.file("back.h3d"))).exitCode, 0);
    // The model's orange diffuse colour is written as glTF's base colour factor, which
    // multiplies the picture: 100 doubled, times 1, 0.5 and 0.
    for (const char* file : {"grey.h3d", "back.h3d"}) {
        SCOPED_TRACE(file);
        Scene3D scene = loadScene(dir.file(file));
        const std::vector<std::uint8_t>& pixels = scene.materials[0].pixels;
        ASSERT_EQ(pixels.size(), grey.size());
        for (std::size_t at : {std::size_t(0), pixels.size() - 3}) {
            EXPECT_NEAR(pixels[at], 200, 4);
            EXPECT_NEAR(pixels[at + 1], 100, 4);
            EXPECT_NEAR(pixels[at + 2], 0, 4);
        }
    }
}
