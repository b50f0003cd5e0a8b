#include "import/SceneExporter.h"

#include "import/TextureImage.h"
#include "scene3d/Scene3D.h"

#include <assimp/Exporter.hpp>
#include <assimp/scene.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <unistd.h>

namespace {
// A material's picture as the engine draws it, texels times the grey vertex colour of 0.5
// (the import stores them doubled): a viewer of the exported model shows the scene's
// colours, and importing it again gives the same picture.
std::vector<std::uint8_t> drawnPicture(const SceneMaterial& material)
{
    std::size_t size = std::size_t(std::max(0, material.imageWidth)) * std::size_t(std::max(0, material.imageHeight)) * 3;
    if (size == 0 || material.pixels.size() != size) return material.jpegData;
    TextureImage image;
    image.width = material.imageWidth;
    image.height = material.imageHeight;
    image.rgb.resize(size);
    for (std::size_t k = 0; k < size; ++k) image.rgb[k] = std::uint8_t((material.pixels[k] + 1) / 2);
    return image.encodeJpeg();
}

constexpr double pi = 3.14159265358979323846;
using Vec3 = std::array<double, 3>;

aiMatrix3x3 eulerMatrix(const std::array<float, 3>& degrees)
{
    // The renderer turns about x, then y, then z: R = Rx Ry Rz.
    aiMatrix4x4 x, y, z;
    aiMatrix4x4::RotationX(float(degrees[0] * pi / 180.0), x);
    aiMatrix4x4::RotationY(float(degrees[1] * pi / 180.0), y);
    aiMatrix4x4::RotationZ(float(degrees[2] * pi / 180.0), z);
    return aiMatrix3x3(x * y * z);
}

Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalised(const Vec3& v)
{
    double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    return n > 1e-30 ? Vec3{v[0] / n, v[1] / n, v[2] / n} : Vec3{0, 0, -1};
}

// The orientation of a camera at eye looking at target, turned by roll about its view
// axis as the renderer turns it; the camera looks down -z with +y up.
aiQuaternion cameraOrientation(const std::array<float, 3>& eye, const std::array<float, 3>& target, float roll)
{
    Vec3 forward = normalised({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
    Vec3 side = cross(forward, {0, 1, 0});
    if (std::sqrt(side[0] * side[0] + side[1] * side[1] + side[2] * side[2]) < 1e-9) side = {1, 0, 0};
    side = normalised(side);
    Vec3 lookUp = cross(side, forward);
    double r = roll * pi / 180.0;
    Vec3 up{std::cos(r) * lookUp[0] + std::sin(r) * side[0], std::cos(r) * lookUp[1] + std::sin(r) * side[1],
            std::cos(r) * lookUp[2] + std::sin(r) * side[2]};
    Vec3 x = normalised(cross(forward, up));
    aiMatrix3x3 m(float(x[0]), float(up[0]), float(-forward[0]), float(x[1]), float(up[1]), float(-forward[1]),
                  float(x[2]), float(up[2]), float(-forward[2]));
    return aiQuaternion(m);
}

aiVector3D vec(const std::array<float, 3>& v) { return aiVector3D(v[0], v[1], v[2]); }

template <class T>
T* array(std::size_t n)
{
    return n ? new T[n] : nullptr;
}

// Per frame node transform of a keyed object: translation, rotation, scale.
struct Pose {
    aiVector3D translation;
    aiQuaternion rotation;
    aiVector3D scaling{1, 1, 1};
};

std::vector<Pose> objectPoses(const SceneObject& object, std::size_t frames)
{
    std::vector<Pose> poses(frames);
    std::array<float, 3> turned{0, 0, 0};
    for (std::size_t k = 0; k < frames; ++k) {
        const SceneKey& key = object.keys[k];
        // Rotation keys add up from the first step on; frame 0 is the loaded state.
        if (k && object.hasRotationTrack == 1) {
            for (int a = 0; a < 3; ++a) turned[a] += key.rotation[a];
        }
        aiMatrix3x3 r = eulerMatrix(turned);
        aiVector3D s = object.hasScaleTrack == 1 ? vec(key.scale) : aiVector3D(1, 1, 1);
        aiVector3D p = object.hasPositionTrack == 1 ? vec(key.position) : aiVector3D(0, 0, 0);
        poses[k].translation = r * aiVector3D(s.x * p.x, s.y * p.y, s.z * p.z);
        poses[k].rotation = aiQuaternion(r);
        poses[k].scaling = s;
    }
    return poses;
}

bool keyed(const SceneObject& o) { return o.hasPositionTrack == 1 || o.hasRotationTrack == 1 || o.hasScaleTrack == 1; }

std::string lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool readAll(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(file);
    return true;
}

bool writeAll(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool fine = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && fine;
}

rapidjson::Value* nodeNamed(rapidjson::Value& nodes, const std::string& name)
{
    for (auto& node : nodes.GetArray()) {
        if (node.HasMember("name") && node["name"].IsString() && name == node["name"].GetString()) return &node;
    }
    return nullptr;
}

// A member of d that is an object (or array), made anew when it is missing or of another kind.
rapidjson::Value& memberOfType(rapidjson::Document& d, const char* name, rapidjson::Type type)
{
    if (!d.HasMember(name) || d[name].GetType() != type) {
        if (d.HasMember(name)) d.RemoveMember(name);
        d.AddMember(rapidjson::StringRef(name), rapidjson::Value(type), d.GetAllocator());
    }
    return d[name];
}

bool addGltfCameras(rapidjson::Document& d, const Scene3D& scene, std::string& why)
{
    auto& a = d.GetAllocator();
    rapidjson::Value cameras(rapidjson::kArrayType);
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const SceneCamera& c = scene.cameras[i];
        double dx = c.target[0] - c.eye[0], dy = c.target[1] - c.eye[1], dz = c.target[2] - c.eye[2];
        double reach = std::sqrt(dx * dx + dy * dy + dz * dz);
        rapidjson::Value perspective(rapidjson::kObjectType);
        perspective.AddMember("yfov", scene.fieldOfView * pi / 180.0, a);
        perspective.AddMember("znear", 0.1, a);
        perspective.AddMember("zfar", std::max(1.0, 6.0 * reach), a);
        rapidjson::Value camera(rapidjson::kObjectType);
        camera.AddMember("name", rapidjson::Value(c.name, a), a);
        camera.AddMember("type", "perspective", a);
        camera.AddMember("perspective", perspective, a);
        cameras.PushBack(camera, a);
        rapidjson::Value* node = nodeNamed(d["nodes"], c.name);
        if (!node) {
            why = std::string("the exporter dropped the node of camera ") + c.name;
            return false;
        }
        node->AddMember("camera", rapidjson::Value(unsigned(i)), a);
    }
    if (!scene.cameras.empty()) d.AddMember("cameras", cameras, a);
    return true;
}

bool addGltfLights(rapidjson::Document& d, const Scene3D& scene, std::string& why)
{
    if (scene.lights.empty()) return true;
    auto& a = d.GetAllocator();
    rapidjson::Value lights(rapidjson::kArrayType);
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const SceneLight& l = scene.lights[i];
        rapidjson::Value colour(rapidjson::kArrayType);
        for (float v : l.color) colour.PushBack(double(v), a);
        rapidjson::Value light(rapidjson::kObjectType);
        light.AddMember("name", rapidjson::Value(("Light" + std::to_string(i)).c_str(), a), a);
        light.AddMember("type", "point", a);
        light.AddMember("color", colour, a);
        light.AddMember("intensity", 1.0, a);
        lights.PushBack(light, a);
        rapidjson::Value* node = nodeNamed(d["nodes"], "Light" + std::to_string(i));
        if (!node) {
            why = "the exporter dropped the node of light " + std::to_string(i);
            return false;
        }
        rapidjson::Value reference(rapidjson::kObjectType);
        reference.AddMember("light", rapidjson::Value(unsigned(i)), a);
        rapidjson::Value extensions(rapidjson::kObjectType);
        extensions.AddMember("KHR_lights_punctual", reference, a);
        if (node->HasMember("extensions")) node->RemoveMember("extensions");
        node->AddMember("extensions", extensions, a);
    }
    rapidjson::Value lightList(rapidjson::kObjectType);
    lightList.AddMember("lights", lights, a);
    memberOfType(d, "extensions", rapidjson::kObjectType).AddMember("KHR_lights_punctual", lightList, a);
    memberOfType(d, "extensionsUsed", rapidjson::kArrayType).PushBack("KHR_lights_punctual", a);
    return true;
}

// assimp's glTF writer leaves cameras and lights out: they are added to its JSON here,
// cameras as glTF cameras and lights as KHR_lights_punctual point lights, each on the
// node of its name.
bool addCamerasAndLights(std::string& json, const Scene3D& scene, std::string& why)
{
    rapidjson::Document d;
    d.Parse(json.c_str(), json.size());
    if (d.HasParseError() || !d.IsObject()) {
        why = "the exporter's glTF does not parse";
        return false;
    }
    if (!d.HasMember("nodes")) d.AddMember("nodes", rapidjson::Value(rapidjson::kArrayType), d.GetAllocator());
    if (!addGltfCameras(d, scene, why) || !addGltfLights(d, scene, why)) return false;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    d.Accept(writer);
    json.assign(buffer.GetString(), buffer.GetSize());
    return true;
}

bool patchGltf(const std::string& path, bool binary, const Scene3D& scene, std::string& why)
{
    std::vector<std::uint8_t> bytes;
    if (!readAll(path, bytes)) {
        why = "cannot read back " + path;
        return false;
    }
    std::string json;
    std::vector<std::uint8_t> rest;
    if (binary) {
        auto u32 = [&](std::size_t at) {
            return std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
                   std::uint32_t(bytes[at + 3]) << 24;
        };
        if (bytes.size() < 20 || std::memcmp(bytes.data(), "glTF", 4) || u32(16) != 0x4E4F534A || 20 + u32(12) > bytes.size()) {
            why = "the exporter's GLB has no JSON chunk";
            return false;
        }
        json.assign(reinterpret_cast<const char*>(&bytes[20]), u32(12));
        rest.assign(bytes.begin() + 20 + u32(12), bytes.end());
    } else {
        json.assign(bytes.begin(), bytes.end());
    }
    if (!addCamerasAndLights(json, scene, why)) return false;
    std::vector<std::uint8_t> out;
    if (binary) {
        while (json.size() % 4) json += ' ';
        auto put32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(v >> (8 * i)));
        };
        out.insert(out.end(), {'g', 'l', 'T', 'F'});
        put32(2);
        put32(std::uint32_t(12 + 8 + json.size() + rest.size()));
        put32(std::uint32_t(json.size()));
        put32(0x4E4F534A);
        out.insert(out.end(), json.begin(), json.end());
        out.insert(out.end(), rest.begin(), rest.end());
    } else {
        out.assign(json.begin(), json.end());
    }
    if (!writeAll(path, out.data(), out.size())) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}

void addChild(aiNode* parent, aiNode* child)
{
    parent->addChildren(1, &child);
}

aiNodeAnim* channelFor(std::vector<aiNodeAnim*>& channels, const std::string& name, std::size_t frames)
{
    aiNodeAnim* channel = new aiNodeAnim;
    channel->mNodeName = aiString(name);
    channel->mNumPositionKeys = channel->mNumRotationKeys = channel->mNumScalingKeys = unsigned(frames);
    channel->mPositionKeys = new aiVectorKey[frames];
    channel->mRotationKeys = new aiQuatKey[frames];
    channel->mScalingKeys = new aiVectorKey[frames];
    for (std::size_t k = 0; k < frames; ++k) {
        channel->mPositionKeys[k].mTime = channel->mRotationKeys[k].mTime = channel->mScalingKeys[k].mTime = double(k);
        channel->mScalingKeys[k].mValue = aiVector3D(1, 1, 1);
    }
    channels.push_back(channel);
    return channel;
}
// What the model is written as, from the output's name.
struct Output {
    const char* format = nullptr;  // assimp's exporter id
    bool obj = false;
    bool binary = false;
    std::string folder, file, stem;
};

bool outputFor(const std::string& path, Output& out)
{
    const std::size_t dot = path.rfind('.');
    const std::string extension = lower(path.substr(dot == std::string::npos ? path.size() : dot));
    out.format = extension == ".gltf" ? "gltf2" : extension == ".glb" ? "glb2" : extension == ".obj" ? "obj" : nullptr;
    if (!out.format) return false;
    out.obj = extension == ".obj";
    out.binary = extension == ".glb";
    const std::size_t slash = path.rfind('/');
    out.folder = slash == std::string::npos ? "." : path.substr(0, slash);
    out.file = slash == std::string::npos ? path : path.substr(slash + 1);
    out.stem = out.file.substr(0, out.file.size() - extension.size());
    return true;
}

// A JPEG written beside an OBJ: its name and its bytes.
using Pictures = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// One white material per material of the scene (one at least), each with its picture:
// embedded in a glTF, a file beside an OBJ.
void addMaterials(aiScene& model, const Scene3D& scene, const Output& out, Pictures& pictures)
{
    const std::size_t materialCount = model.mNumMaterials;
    model.mMaterials = new aiMaterial*[materialCount];
    if (!out.obj && !scene.materials.empty()) {
        model.mNumTextures = unsigned(scene.materials.size());
        model.mTextures = new aiTexture*[scene.materials.size()];
    }
    for (std::size_t i = 0; i < materialCount; ++i) {
        aiMaterial* material = new aiMaterial;
        model.mMaterials[i] = material;
        aiString name("material" + std::to_string(i));
        material->AddProperty(&name, AI_MATKEY_NAME);
        aiColor4D white(1, 1, 1, 1);
        material->AddProperty(&white, 1, AI_MATKEY_COLOR_DIFFUSE);
        if (i >= scene.materials.size() || scene.materials[i].jpegData.empty()) continue;
        const std::vector<std::uint8_t> jpeg = drawnPicture(scene.materials[i]);
        aiString texture;
        if (out.obj) {
            texture = aiString(out.stem + "_" + std::to_string(i) + ".jpg");
            pictures.push_back({texture.C_Str(), jpeg});
        } else {
            aiTexture* embedded = new aiTexture;
            embedded->mWidth = unsigned(jpeg.size());
            embedded->mHeight = 0;
            std::strcpy(embedded->achFormatHint, "jpg");
            embedded->pcData = new aiTexel[(jpeg.size() + sizeof(aiTexel) - 1) / sizeof(aiTexel)];
            std::memcpy(embedded->pcData, jpeg.data(), jpeg.size());
            model.mTextures[i] = embedded;
            texture = aiString("*" + std::to_string(i));
        }
        material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    }
}

// The mesh of an object, its vertices in the node's frame: `first` is the node's transform
// at frame 0 for a keyed object, which an OBJ (no nodes that move) has applied.
aiMesh* meshOf(const SceneObject& o, bool moving, bool applyFirst, const aiMatrix4x4& first, std::size_t materialCount)
{
    aiMesh* mesh = new aiMesh;
    mesh->mName = aiString(o.name);
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = o.materialIndex < materialCount ? o.materialIndex : 0;
    mesh->mNumVertices = unsigned(o.vertices.size());
    mesh->mVertices = array<aiVector3D>(o.vertices.size());
    // Texture coordinates are stored per face corner; the mesh has them per vertex,
    // so a vertex takes those of the first corner that uses it.
    mesh->mTextureCoords[0] = array<aiVector3D>(o.vertices.size());
    mesh->mNumUVComponents[0] = 2;
    for (std::size_t v = 0; v < o.vertices.size(); ++v) {
        const SceneVertex& x = o.vertices[v];
        aiVector3D local(x.x, x.y, x.z);
        // A keyed object is drawn at its key position plus (pivot - loaded vertex).
        if (moving && o.hasPositionTrack == 1) local = vec(o.position) - local;
        mesh->mVertices[v] = applyFirst ? first * local : local;
    }
    std::vector<bool> seen(o.vertices.size(), false);
    mesh->mNumFaces = unsigned(o.faces.size());
    mesh->mFaces = array<aiFace>(o.faces.size());
    for (std::size_t f = 0; f < o.faces.size(); ++f) {
        const SceneFace& face = o.faces[f];
        aiFace& out = mesh->mFaces[f];
        out.mNumIndices = 3;
        out.mIndices = new unsigned[3]{face.a, face.b, face.c};
        const std::uint32_t corners[3] = {face.a, face.b, face.c};
        const std::uint32_t tex[3] = {o.faceTexA[f], o.faceTexB[f], o.faceTexC[f]};
        for (int c = 0; c < 3; ++c) {
            if (corners[c] >= o.vertices.size() || seen[corners[c]] || tex[c] >= o.texU.size()) continue;
            seen[corners[c]] = true;
            mesh->mTextureCoords[0][corners[c]] = aiVector3D(o.texU[tex[c]], 1.0f - o.texV[tex[c]], 0);
        }
    }
    return mesh;
}

// A mesh and a node for each object; a keyed object's node carries its first pose and, when
// animated, a channel with its pose at every frame.
void addObjects(aiScene& model, const Scene3D& scene, bool obj, bool animate, std::vector<aiNodeAnim*>& channels)
{
    const std::size_t frames = std::size_t(scene.endFrame) + 1;
    model.mNumMeshes = unsigned(scene.objects.size());
    model.mMeshes = array<aiMesh*>(scene.objects.size());
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        const SceneObject& o = scene.objects[i];
        const bool moving = keyed(o) && o.keys.size() == frames;
        const std::vector<Pose> poses = moving ? objectPoses(o, frames) : std::vector<Pose>();
        const aiMatrix4x4 first =
            moving ? aiMatrix4x4(poses[0].scaling, poses[0].rotation, poses[0].translation) : aiMatrix4x4();
        model.mMeshes[i] = meshOf(o, moving, obj && moving, first, model.mNumMaterials);
        aiNode* node = new aiNode(o.name);
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{unsigned(i)};
        if (moving && !obj) {
            node->mTransformation = first;
            if (animate) {
                aiNodeAnim* channel = channelFor(channels, o.name, frames);
                for (std::size_t k = 0; k < frames; ++k) {
                    channel->mPositionKeys[k].mValue = poses[k].translation;
                    channel->mRotationKeys[k].mValue = poses[k].rotation;
                    channel->mScalingKeys[k].mValue = poses[k].scaling;
                }
            }
        }
        addChild(model.mRootNode, node);
    }
}

// Each camera on a node of its name looking down -z, with its target on a node of its own
// so that its distance and its track survive; the tracks as channels when animated.
void addCameras(aiScene& model, const Scene3D& scene, bool animate, std::vector<aiNodeAnim*>& channels)
{
    const std::size_t frames = std::size_t(scene.endFrame) + 1;
    model.mNumCameras = unsigned(scene.cameras.size());
    model.mCameras = array<aiCamera*>(scene.cameras.size());
    for (std::size_t i = 0; i < scene.cameras.size(); ++i) {
        const SceneCamera& c = scene.cameras[i];
        aiCamera* camera = new aiCamera;
        camera->mName = aiString(c.name);
        camera->mLookAt = aiVector3D(0, 0, -1);
        camera->mUp = aiVector3D(0, 1, 0);
        model.mCameras[i] = camera;
        aiNode* node = new aiNode(c.name);
        node->mTransformation = aiMatrix4x4(aiVector3D(1, 1, 1), cameraOrientation(c.eye, c.target, c.roll), vec(c.eye));
        addChild(model.mRootNode, node);
        aiNode* target = new aiNode(std::string(c.name) + ".Target");
        aiMatrix4x4::Translation(vec(c.target), target->mTransformation);
        addChild(model.mRootNode, target);
        const bool eyeKeys = c.hasEyeTrack == 1 && c.eyeKeys.size() == frames;
        const bool targetKeys = c.hasTargetTrack == 1 && c.targetKeys.size() == frames;
        if (animate && eyeKeys) {
            aiNodeAnim* channel = channelFor(channels, c.name, frames);
            for (std::size_t k = 0; k < frames; ++k) {
                std::array<float, 3> looked = targetKeys ? c.targetKeys[k].position : c.target;
                channel->mPositionKeys[k].mValue = vec(c.eyeKeys[k].position);
                channel->mRotationKeys[k].mValue = cameraOrientation(c.eyeKeys[k].position, looked, c.roll);
            }
        }
        if (animate && eyeKeys && targetKeys) {
            aiNodeAnim* channel = channelFor(channels, std::string(c.name) + ".Target", frames);
            for (std::size_t k = 0; k < frames; ++k) channel->mPositionKeys[k].mValue = vec(c.targetKeys[k].position);
        }
    }
}

// Each light a point light on a node "LightN", its track as a channel when animated.
void addLights(aiScene& model, const Scene3D& scene, bool animate, std::vector<aiNodeAnim*>& channels)
{
    const std::size_t frames = std::size_t(scene.endFrame) + 1;
    model.mNumLights = unsigned(scene.lights.size());
    model.mLights = array<aiLight*>(scene.lights.size());
    for (std::size_t i = 0; i < scene.lights.size(); ++i) {
        const SceneLight& l = scene.lights[i];
        std::string name = "Light" + std::to_string(i);
        aiLight* light = new aiLight;
        light->mName = aiString(name);
        light->mType = aiLightSource_POINT;
        light->mColorDiffuse = aiColor3D(l.color[0], l.color[1], l.color[2]);
        model.mLights[i] = light;
        aiNode* node = new aiNode(name);
        aiMatrix4x4::Translation(vec(l.position), node->mTransformation);
        addChild(model.mRootNode, node);
        if (animate && l.hasTrack == 1 && l.keys.size() == frames) {
            aiNodeAnim* channel = channelFor(channels, name, frames);
            for (std::size_t k = 0; k < frames; ++k) {
                channel->mPositionKeys[k].mValue = vec(l.keys[k].position);
                channel->mRotationKeys[k].mValue = aiQuaternion();
            }
        }
    }
}

void addAnimation(aiScene& model, const std::vector<aiNodeAnim*>& channels, std::int32_t endFrame)
{
    if (channels.empty()) return;
    aiAnimation* animation = new aiAnimation;
    animation->mName = aiString("h3d");
    animation->mTicksPerSecond = SceneExporter::framesPerSecond;
    animation->mDuration = double(endFrame);
    animation->mNumChannels = unsigned(channels.size());
    animation->mChannels = new aiNodeAnim*[channels.size()];
    std::copy(channels.begin(), channels.end(), animation->mChannels);
    model.mNumAnimations = 1;
    model.mAnimations = new aiAnimation*[1]{animation};
}

std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, "..")) names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    return names;
}

// The main file last, so that it never stands without its companions.
bool moveInto(const std::string& work, const Output& out, std::string& why)
{
    std::vector<std::string> written = filesIn(work);
    std::sort(written.begin(), written.end(),
              [&](const std::string& a, const std::string& b) { return (a == out.file) < (b == out.file); });
    for (const std::string& entry : written) {
        if (std::rename((work + "/" + entry).c_str(), (out.folder + "/" + entry).c_str()) != 0) {
            why = "cannot write " + out.folder + "/" + entry;
            return false;
        }
    }
    return true;
}

// Everything is written into a fresh folder beside the target, then moved into place.
bool writeModel(const aiScene& model, const Scene3D& scene, const Output& out, const Pictures& pictures,
                std::string& why)
{
    std::string pattern = out.folder + "/.durvo-export-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    if (!mkdtemp(name.data())) {
        why = "cannot create a temporary folder in " + out.folder;
        return false;
    }
    const std::string work = name.data();
    Assimp::Exporter exporter;
    bool fine = exporter.Export(&model, out.format, work + "/" + out.file) == AI_SUCCESS;
    if (!fine) why = std::string("assimp cannot write the model: ") + exporter.GetErrorString();
    if (fine && !out.obj) fine = patchGltf(work + "/" + out.file, out.binary, scene, why);
    for (const auto& picture : pictures) {
        if (fine && !writeAll(work + "/" + picture.first, picture.second.data(), picture.second.size())) {
            why = "cannot write " + picture.first;
            fine = false;
        }
    }
    if (fine) fine = moveInto(work, out, why);
    for (const std::string& left : filesIn(work)) std::remove((work + "/" + left).c_str());
    rmdir(work.c_str());
    return fine;
}
}

SceneExporter::~SceneExporter() = default;

bool SceneExporter::exportFile(const Scene3D& scene, const std::string& path, std::string& why)
{
    notes.clear();
    Output out;
    if (!outputFor(path, out)) {
        why = "the output must end in .gltf, .glb or .obj";
        return false;
    }
    auto model = std::make_unique<aiScene>();
    model->mRootNode = new aiNode("root");
    model->mNumMaterials = unsigned(std::max<std::size_t>(1, scene.materials.size()));
    Pictures pictures;
    addMaterials(*model, scene, out, pictures);

    std::vector<aiNodeAnim*> channels;
    const bool animate = !out.obj && scene.endFrame > 0;
    addObjects(*model, scene, out.obj, animate, channels);
    if (out.obj) {
        if (!scene.cameras.empty() || !scene.lights.empty() || scene.endFrame > 0)
            notes.push_back("an OBJ file holds meshes and materials only: the cameras, lights and tracks are left out");
    } else {
        addCameras(*model, scene, animate, channels);
        addLights(*model, scene, animate, channels);
    }
    addAnimation(*model, channels, scene.endFrame);
    return writeModel(*model, scene, out, pictures, why);
}
