#include "import/SceneImporter.h"

#include "import/ModelFolderFiles.h"
#include "import/ModelNesting.h"
#include "import/TextureImage.h"
#include "import/ThreeDsCameras.h"
#include "platform/DataFile.h"
#include "platform/LargeStackThread.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneFileReader.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace {
using Mat3 = std::array<double, 9>;  // row-major
using Vec3 = std::array<double, 3>;

constexpr int maxNodeDepth = 256;
// XML elements or JSON containers around the deepest node tree a scene takes, with room
// for what a format wraps about its nodes.
constexpr int maxTextDepth = maxNodeDepth + 64;
// The import library's work runs on a stack of this size: its recursion per node level is
// bounded by the checks above, and binary formats are not checked ahead.
constexpr std::size_t importStackBytes = std::size_t(512) << 20;
constexpr std::uint32_t maxCount = 0xFFFF;
constexpr double pi = 3.14159265358979323846;
constexpr double frames3ds = 30.0;  // the 3DS keyframer's frames per second

Vec3 transformPoint(const aiMatrix4x4& m, const aiVector3D& v)
{
    return {double(m.a1) * v.x + double(m.a2) * v.y + double(m.a3) * v.z + m.a4,
            double(m.b1) * v.x + double(m.b2) * v.y + double(m.b3) * v.z + m.b4,
            double(m.c1) * v.x + double(m.c2) * v.y + double(m.c3) * v.z + m.c4};
}

Vec3 transformDirection(const aiMatrix4x4& m, const aiVector3D& v)
{
    return {double(m.a1) * v.x + double(m.a2) * v.y + double(m.a3) * v.z,
            double(m.b1) * v.x + double(m.b2) * v.y + double(m.b3) * v.z,
            double(m.c1) * v.x + double(m.c2) * v.y + double(m.c3) * v.z};
}

Vec3 mulVec(const Mat3& m, const Vec3& v)
{
    return {m[0] * v[0] + m[1] * v[1] + m[2] * v[2], m[3] * v[0] + m[4] * v[1] + m[5] * v[2],
            m[6] * v[0] + m[7] * v[1] + m[8] * v[2]};
}

Mat3 transpose(const Mat3& m) { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

Mat3 multiply(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i * 3 + j] += a[i * 3 + k] * b[k * 3 + j];
    return r;
}

double length(const Vec3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 times(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
Vec3 cross(const Vec3& a, const Vec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 normalised(const Vec3& v)
{
    double n = length(v);
    return n > 1e-30 ? times(v, 1.0 / n) : Vec3{0, 0, 0};
}
bool finite(const Vec3& v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }
std::array<float, 3> toFloat(const Vec3& v) { return {float(v[0]), float(v[1]), float(v[2])}; }

bool finiteMatrix(const aiMatrix4x4& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            if (!std::isfinite(m[r][c])) return false;
    return true;
}

// A node transform split into translation, rotation (proper) and per-axis scale.
struct Decomposed {
    Vec3 translation{};
    Mat3 rotation{};
    Vec3 scale{};
};

Decomposed decompose(const aiMatrix4x4& m)
{
    Decomposed d;
    d.translation = {m.a4, m.b4, m.c4};
    Vec3 columns[3] = {{m.a1, m.b1, m.c1}, {m.a2, m.b2, m.c2}, {m.a3, m.b3, m.c3}};
    for (int j = 0; j < 3; ++j) d.scale[j] = length(columns[j]);
    if (dot(cross(columns[0], columns[1]), columns[2]) < 0) d.scale[0] = -d.scale[0];
    for (int j = 0; j < 3; ++j) {
        double s = std::fabs(d.scale[j]) > 1e-30 ? d.scale[j] : 1.0;
        for (int i = 0; i < 3; ++i) d.rotation[i * 3 + j] = columns[j][i] / s;
    }
    return d;
}

// Angles a, b, c (degrees) with R = Rx(a) Ry(b) Rz(c), the order the renderer turns in.
Vec3 eulerXyz(const Mat3& r)
{
    double sb = std::clamp(r[2], -1.0, 1.0);
    double a, b = std::asin(sb), c;
    if (std::fabs(sb) < 0.9999999) {
        a = std::atan2(-r[5], r[8]);
        c = std::atan2(-r[1], r[0]);
    } else {
        a = std::atan2(r[7], r[4]);
        c = 0;
    }
    return {a * 180.0 / pi, b * 180.0 / pi, c * 180.0 / pi};
}

std::string withoutCameraText(std::string name)
{
    // The reader finds the cameras by the first "Camera" in the file.
    for (std::size_t at; (at = name.find("Camera")) != std::string::npos;) name[at] = 'c';
    return name;
}

// The first `limit` bytes of a name, not ending inside a UTF-8 character.
std::string cut(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

// The names given so far, and for each wanted name the next number to try after it: a
// model of thousands of nodes of one name is named in one pass, not one per node.
struct NameBook {
    std::unordered_set<std::string> taken;
    std::unordered_map<std::string, int> next;
};

std::string uniqueName(const std::string& wanted, std::size_t limit, NameBook& book)
{
    std::string base = cut(wanted, limit);
    if (base.empty()) base = "object";
    std::string name = base;
    if (book.taken.count(name)) {
        int& n = book.next.try_emplace(base, 2).first->second;
        do {
            std::string suffix = "_" + std::to_string(n++);
            name = cut(base, limit - std::min(limit, suffix.size())) + suffix;
        } while (book.taken.count(name));
    }
    book.taken.insert(name);
    return name;
}

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    const char* reason = nullptr;
    std::FILE* file = openDataFile(path.c_str(), &reason);
    if (!file) return false;
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        bytes.insert(bytes.end(), buffer, buffer + got);
        if (bytes.size() > (512u << 20)) break;
    }
    std::fclose(file);
    return !bytes.empty();
}

std::string lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The flattened node tree: every node once, parents before children.
struct FlatNode {
    const aiNode* node;
    int parent;
};

// The picture of one model material, made ahead on a worker thread.
struct Picture {
    std::string key;  // "file:...", "embedded:...", "colour:..."
    std::string note;
    SceneMaterial material;  // held by the first material of its key
    std::size_t holder = 0;  // the picture of that first material
};

// Where a material's picture comes from.
struct PictureSource {
    std::string texture;  // as the material names it; empty: none named
    std::string key;      // empty: not found
    const aiTexture* embedded = nullptr;
    std::string file;
    std::string why;      // why it was not found
};

// One object's worth of triangles, before splitting.
struct MeshPart {
    std::vector<std::array<double, 3>> drawn;  // vertex positions as drawn at frame 0 (objects with keys: around 0)
    std::vector<std::array<float, 2>> uv;
    std::vector<std::array<std::uint32_t, 3>> triangles;
};

// One triangle mesh of the model on its way to one or more objects.
struct PendingObject {
    std::string name;
    int node;
    MeshPart part;
    std::uint32_t material;  // the model's material
    bool keyed;
    std::vector<SceneKey> keys;
    std::array<float, 3> pivot;
    bool rotates, scales;
};

// Faces a scene cannot hold or would not draw, counted for the notes.
struct DroppedFaces {
    std::size_t lines = 0, points = 0, degenerate = 0;
};

// How the plain colours are shaded: towards the light (world, unit) and its ambient part.
struct Shading {
    Vec3 towardsLight = normalised({0.3, 0.8, 0.5});
    double ambient = 0.35;
};
constexpr int shadeRows = 16;

// A camera's eye and target at every frame, and its one roll.
struct CameraPath {
    std::string name;
    std::vector<Vec3> eye, target;
    double roll = 0;
};

// One H3D material in the making.
struct MaterialSlot {
    std::string key;
    std::uint32_t picture = 0;
    std::size_t faces = 0;
};

class Mapping {
public:
    Mapping(const aiScene& model, const std::string& folder, const ImportOptions& options,
            std::vector<std::string>& notes)
        : model(model), folder(folder), companions(folder), options(options), notes(notes)
    {
    }

    bool run(Scene3D& scene, const std::string& threeDsPath, std::string& why);

private:
    bool flatten(std::string& why);
    bool readAnimation(std::string& why);
    aiMatrix4x4 localAt(const aiNode* node, double ticks) const;
    void sampleGlobals(const std::vector<int>& wanted);
    int findNode(const std::string& name) const;
    const std::vector<aiMatrix4x4>& globals(int node) const;
    bool animated(int node) const;
    std::uint32_t materialFor(unsigned int modelMaterial);
    bool withinCounts(std::string& why) const;
    bool collectMeshes(std::string& why);
    bool measureVertices(const aiMesh& mesh, const std::vector<std::uint32_t>& used, const aiMatrix4x4& first, bool keyed,
                         const std::string& meshName, MeshPart& part, std::string& why);
    void placeObjects(Scene3D& scene);
    void assignMaterials(Scene3D& scene);
    bool buildCameras(Scene3D& scene, std::string& why);
    bool followCamera(const aiCamera& camera, CameraPath& p, std::string& why) const;
    void fitView(const aiCamera& camera, CameraPath& p);
    void writeCameras(Scene3D& scene, std::vector<CameraPath>& paths);
    void buildLights(Scene3D& scene);
    void makePictures();
    void findShading();
    void shadeFaces(SceneObject& object, int rows) const;
    void locatePicture(const aiMaterial& material, PictureSource& source) const;
    bool decodePicture(const PictureSource& source, TextureImage& image, std::string& why) const;

    const aiScene& model;
    std::string folder;
    ModelFolder companions;
    const ImportOptions& options;
    std::vector<std::string>& notes;

    std::vector<FlatNode> nodes;
    std::unordered_map<std::string, int> nodeByName;
    const aiAnimation* animation = nullptr;
    std::map<std::string, const aiNodeAnim*> channels;
    double ticksPerSecond = 25;
    double durationSeconds = 0;
    std::int32_t endFrame = 0;
    aiMatrix4x4 root;
    std::map<int, std::vector<aiMatrix4x4>> sampled;
    std::vector<PendingObject> pending;
    std::vector<std::uint32_t> objectMaterials;  // the model material of each scene object
    std::vector<Picture> pictures;  // one per model material, then the grey of a missing one
    std::vector<MaterialSlot> slots;
    std::map<unsigned int, std::uint32_t> materialSlotOf;
    std::unordered_map<std::string, std::uint32_t> slotOfKey;
    Shading shading;
    ThreeDsCameras threeDs;
    bool haveThreeDs = false;
    Vec3 boundsLow{1e300, 1e300, 1e300}, boundsHigh{-1e300, -1e300, -1e300};
};

bool Mapping::flatten(std::string& why)
{
    if (!model.mRootNode) {
        why = "the model has no node tree";
        return false;
    }
    std::set<const aiNode*> seen;
    std::vector<std::pair<const aiNode*, std::pair<int, int>>> stack{{model.mRootNode, {-1, 0}}};
    while (!stack.empty()) {
        auto [node, where] = stack.back();
        stack.pop_back();
        if (!node) continue;
        if (!seen.insert(node).second) {
            why = "the node tree is recursive (node \"" + std::string(node->mName.C_Str()) + "\" is its own ancestor or shared)";
            return false;
        }
        if (where.second > maxNodeDepth) {
            why = "the node tree is deeper than " + std::to_string(maxNodeDepth) + " levels";
            return false;
        }
        if (!finiteMatrix(node->mTransformation)) {
            why = "node \"" + std::string(node->mName.C_Str()) + "\" has a transform that is not finite";
            return false;
        }
        int index = int(nodes.size());
        nodes.push_back({node, where.first});
        nodeByName.try_emplace(node->mName.C_Str(), index);  // the first of a name, as the tree is walked
        if (node->mNumChildren && !node->mChildren) {
            why = "node \"" + std::string(node->mName.C_Str()) + "\" lacks its children";
            return false;
        }
        for (unsigned int i = node->mNumChildren; i-- > 0;) stack.push_back({node->mChildren[i], {index, where.second + 1}});
    }
    return true;
}

bool Mapping::readAnimation(std::string& why)
{
    if (model.mNumAnimations > 0 && model.mAnimations) animation = model.mAnimations[0];
    if (model.mNumAnimations > 1)
        notes.push_back("the model has " + std::to_string(model.mNumAnimations) + " animations; the first is used");
    double durationTicks = 0;
    if (animation) {
        // A rate of 0 means the file gives none: 3DS counts keyframer frames (30 a second),
        // the rest take assimp's usual 25.
        ticksPerSecond = animation->mTicksPerSecond > 0 ? animation->mTicksPerSecond : haveThreeDs ? frames3ds : 25.0;
        if (!std::isfinite(ticksPerSecond)) {
            why = "the animation's rate is not finite";
            return false;
        }
        durationTicks = animation->mDuration;
        for (unsigned int c = 0; c < animation->mNumChannels && animation->mChannels; ++c) {
            const aiNodeAnim* channel = animation->mChannels[c];
            if (!channel) continue;
            if ((channel->mNumPositionKeys && !channel->mPositionKeys) ||
                (channel->mNumRotationKeys && !channel->mRotationKeys) ||
                (channel->mNumScalingKeys && !channel->mScalingKeys)) {
                why = "an animation channel lacks its keys";
                return false;
            }
            auto last = [&](double t) { durationTicks = std::max(durationTicks, t); };
            for (unsigned int k = 0; k < channel->mNumPositionKeys; ++k) last(channel->mPositionKeys[k].mTime);
            for (unsigned int k = 0; k < channel->mNumRotationKeys; ++k) last(channel->mRotationKeys[k].mTime);
            for (unsigned int k = 0; k < channel->mNumScalingKeys; ++k) last(channel->mScalingKeys[k].mTime);
            channels.emplace(channel->mNodeName.C_Str(), channel);
        }
        if (!std::isfinite(durationTicks) || durationTicks < 0) {
            why = "the animation's length is not a finite number";
            return false;
        }
        durationSeconds = durationTicks / ticksPerSecond;
    }
    if (haveThreeDs) {
        bool tracks = false;
        for (const ThreeDsCameras::Camera& c : threeDs.cameras)
            tracks = tracks || c.eyeTrack.frames.size() > 1 || c.targetTrack.frames.size() > 1;
        if (tracks) durationSeconds = std::max(durationSeconds, threeDs.lastFrame / frames3ds);
    }
    double frames = std::round(durationSeconds * options.fps);
    if (!std::isfinite(frames) || frames > maxCount) {
        why = "the animation of " + std::to_string(durationSeconds) + " s needs more than the 65535 frames a scene holds at " +
              std::to_string(options.fps) + " fps (try a lower --fps)";
        return false;
    }
    endFrame = std::int32_t(frames);
    return true;
}

template <class Key>
const Key* around(const Key* keys, unsigned int count, double t, double& f)
{
    // The key at or before t; f is the fraction towards the next.
    f = 0;
    if (t <= keys[0].mTime || count == 1) return keys;
    for (unsigned int k = 1; k < count; ++k) {
        if (t < keys[k].mTime) {
            double span = keys[k].mTime - keys[k - 1].mTime;
            f = span > 0 ? (t - keys[k - 1].mTime) / span : 0;
            return keys + k - 1;
        }
    }
    return keys + count - 1;
}

aiMatrix4x4 Mapping::localAt(const aiNode* node, double ticks) const
{
    auto it = channels.find(node->mName.C_Str());
    if (it == channels.end()) return node->mTransformation;
    const aiNodeAnim* channel = it->second;
    aiVector3D position, scaling;
    aiQuaternion rotation;
    node->mTransformation.Decompose(scaling, rotation, position);
    double f;
    if (channel->mNumPositionKeys) {
        const aiVectorKey* k = around(channel->mPositionKeys, channel->mNumPositionKeys, ticks, f);
        position = k->mValue;
        if (f > 0) position += (k[1].mValue - k->mValue) * ai_real(f);
    }
    if (channel->mNumRotationKeys) {
        const aiQuatKey* k = around(channel->mRotationKeys, channel->mNumRotationKeys, ticks, f);
        rotation = k->mValue;
        if (f > 0) aiQuaternion::Interpolate(rotation, k->mValue, k[1].mValue, ai_real(f));
        rotation.Normalize();
    }
    if (channel->mNumScalingKeys) {
        const aiVectorKey* k = around(channel->mScalingKeys, channel->mNumScalingKeys, ticks, f);
        scaling = k->mValue;
        if (f > 0) scaling += (k[1].mValue - k->mValue) * ai_real(f);
    }
    return aiMatrix4x4(scaling, rotation, position);
}

void Mapping::sampleGlobals(const std::vector<int>& wanted)
{
    std::vector<bool> keep(nodes.size(), false);
    for (int i : wanted) {
        if (i >= 0) keep[std::size_t(i)] = true;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (keep[i]) sampled[int(i)].resize(std::size_t(endFrame) + 1);
    }
    std::vector<aiMatrix4x4> global(nodes.size());
    for (std::int32_t k = 0; k <= endFrame; ++k) {
        double ticks = animation ? (double(k) / options.fps) * ticksPerSecond : 0;
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            aiMatrix4x4 local = localAt(nodes[i].node, ticks);
            global[i] = nodes[i].parent < 0 ? root * local : global[std::size_t(nodes[i].parent)] * local;
            if (keep[i]) sampled[int(i)][std::size_t(k)] = global[i];
        }
    }
}

int Mapping::findNode(const std::string& name) const
{
    auto found = nodeByName.find(name);
    return found == nodeByName.end() ? -1 : found->second;
}

const std::vector<aiMatrix4x4>& Mapping::globals(int node) const { return sampled.at(node); }

bool Mapping::animated(int node) const
{
    const std::vector<aiMatrix4x4>& g = globals(node);
    for (std::size_t k = 1; k < g.size(); ++k) {
        if (!g[k].Equal(g[0], 1e-6f)) return true;
    }
    return false;
}

// The texture a material names, found in the model or beside it. Its key names the source,
// so that materials sharing one picture decode it once.
void Mapping::locatePicture(const aiMaterial& material, PictureSource& source) const
{
    aiString path;
    bool textured = material.GetTexture(aiTextureType_BASE_COLOR, 0, &path) == AI_SUCCESS ||
                    material.GetTexture(aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS;
    if (!textured || path.length == 0) return;
    source.texture = path.C_Str();
    source.embedded = model.GetEmbeddedTexture(path.C_Str());
    if (source.embedded) {
        source.key = "embedded:" + source.texture;
        return;
    }
    // Only files inside the model's folder are read: a relative path without "..", or
    // else the bare file name beside the model.
    std::string raw = source.texture;
    std::replace(raw.begin(), raw.end(), '\\', '/');
    if (raw.rfind("file://", 0) == 0) raw = raw.substr(7);
    std::vector<std::string> candidates;
    bool inside = !raw.empty() && raw[0] != '/' && raw.find(':') == std::string::npos &&
                  ("/" + raw + "/").find("/../") == std::string::npos;
    if (inside) candidates.push_back(folder + "/" + raw);
    std::string base = raw.substr(raw.rfind('/') == std::string::npos ? 0 : raw.rfind('/') + 1);
    if (!base.empty() && base != "." && base != "..") candidates.push_back(folder + "/" + base);
    // The first candidate that is there decides; the reason it cannot be read is said.
    source.why = inside ? "no such file beside the model" : "outside the model's folder, and no file of its name beside the model";
    for (const std::string& candidate : candidates) {
        std::string resolved;
        std::string why = companions.refusal(candidate, resolved);
        if (why == "no such file") continue;
        if (!why.empty()) {
            source.why = why;
            return;
        }
        source.file = resolved;
        source.key = "file:" + resolved;
        source.why.clear();
        return;
    }
}

bool Mapping::decodePicture(const PictureSource& source, TextureImage& image, std::string& why) const
{
    if (source.embedded) {
        const aiTexture& embedded = *source.embedded;
        if (embedded.mHeight == 0)
            return image.decode(reinterpret_cast<const std::uint8_t*>(embedded.pcData), embedded.mWidth, why);
        return image.fromBgra(reinterpret_cast<const std::uint8_t*>(embedded.pcData), int(embedded.mWidth),
                              int(embedded.mHeight), why);
    }
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(source.file, bytes)) {
        why = "cannot be read";
        return false;
    }
    return image.decode(bytes.data(), bytes.size(), why);
}

// The engine draws every texel times a vertex colour of 0.5 (more only near a light), so a
// material's texels are stored doubled to show the colours the model's viewers show.
constexpr float engineGrey = 0.5f;

std::uint8_t drawnAs(float value) { return std::uint8_t(std::clamp(value / engineGrey, 0.0f, 1.0f) * 255.0f + 0.5f); }

// glTF's base colour factor multiplies its texture; other formats' diffuse colour stands
// for the texture where there is one, so it does not.
std::array<float, 3> textureTint(const aiMaterial& material)
{
    aiColor4D factor(1, 1, 1, 1);
    std::array<float, 3> tint{1, 1, 1};
    if (material.Get(AI_MATKEY_BASE_COLOR, factor) == AI_SUCCESS) {
        tint = {factor.r, factor.g, factor.b};
        for (float& v : tint) v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 1.0f;
    }
    return tint;
}

void tintPicture(TextureImage& image, const std::array<float, 3>& tint)
{
    for (std::size_t i = 0; i < image.rgb.size(); ++i) image.rgb[i] = drawnAs(image.rgb[i] / 255.0f * tint[i % 3]);
}

// A plain colour as a column of shades, darkest at the top: faces take the row their
// normal's light gives (see shadeFaces), the flat shading a viewer of the model shows.
void colourPicture(const aiMaterial& material, const Shading& shading, int rows, TextureImage& image, std::string& key)
{
    aiColor4D colour(0.8f, 0.8f, 0.8f, 1.0f);
    if (material.Get(AI_MATKEY_BASE_COLOR, colour) != AI_SUCCESS) material.Get(AI_MATKEY_COLOR_DIFFUSE, colour);
    float c[3] = {colour.r, colour.g, colour.b};
    for (float& v : c) v = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.8f;
    char text[64];
    std::snprintf(text, sizeof text, "colour:%d,%d,%d", int(c[0] * 255 + 0.5f), int(c[1] * 255 + 0.5f),
                  int(c[2] * 255 + 0.5f));
    key = text;
    image.fill(4, rows, c[0], c[1], c[2]);
    for (int row = 0; row < rows; ++row) {
        float light = float(shading.ambient + (1.0 - shading.ambient) * (rows > 1 ? double(row) / (rows - 1) : 1.0));
        for (int x = 0; x < 4; ++x) {
            for (int k = 0; k < 3; ++k) image.rgb[(std::size_t(row) * 4 + x) * 3 + k] = drawnAs(c[k] * light);
        }
    }
}

void Mapping::makePictures()
{
    pictures.resize(std::size_t(model.mMaterials ? model.mNumMaterials : 0) + 1);
    std::unordered_map<std::string, std::size_t> holder;  // key -> the picture that holds it
    std::unordered_map<std::string, TextureImage> fitted;  // source key -> its picture, decoded and fitted
    std::unordered_map<std::string, std::string> failed;   // source key -> why it did not decode
    const int rows = std::min(shadeRows, options.maxTexture);
    aiMaterial none;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const aiMaterial* given = i + 1 < pictures.size() ? model.mMaterials[i] : nullptr;
        const aiMaterial& material = given ? *given : none;
        Picture& picture = pictures[i];
        picture.holder = i;
        PictureSource source;
        locatePicture(material, source);
        TextureImage image;
        bool decoded = false;
        if (!source.key.empty()) {
            std::array<float, 3> tint = textureTint(material);
            char tintText[64];
            std::snprintf(tintText, sizeof tintText, "*%.3f,%.3f,%.3f", tint[0], tint[1], tint[2]);
            picture.key = source.key + tintText;
            auto held = holder.find(picture.key);
            if (held != holder.end()) {
                picture.holder = held->second;
                continue;
            }
            auto known = failed.find(source.key);
            auto done = fitted.find(source.key);
            if (done != fitted.end()) {
                image = done->second;
                decoded = true;
            } else if (known != failed.end()) {
                source.why = known->second;
            } else if ((decoded = decodePicture(source, image, source.why))) {
                image.fitPowerOfTwo(options.maxTexture);
                fitted[source.key] = image;
            } else {
                failed[source.key] = source.why;
            }
            if (decoded) tintPicture(image, tint);
        }
        if (!source.texture.empty() && !decoded)
            picture.note = "texture \"" + source.texture + "\": " + source.why + "; its colour is used";
        if (!decoded) {
            colourPicture(material, shading, rows, image, picture.key);
            auto held = holder.find(picture.key);
            if (held != holder.end()) {
                picture.holder = held->second;
                continue;
            }
        }
        holder[picture.key] = i;
        image.fitPowerOfTwo(options.maxTexture);
        // The scene keeps the picture as encoded for the file and, in memory, as it was
        // before encoding (decoding it again would only add the encoder's small losses).
        picture.material.jpegData = image.encodeJpeg();
        picture.material.imageWidth = image.width;
        picture.material.imageHeight = image.height;
        picture.material.pixels = std::move(image.rgb);
    }
}

// The light the plain colours are shaded by: the model's first directional light, or one
// from above and in front of the model as viewers give; its ambient light, or 0.35.
void Mapping::findShading()
{
    bool directional = false, ambient = false;
    for (unsigned int i = 0; i < model.mNumLights && model.mLights; ++i) {
        const aiLight* light = model.mLights[i];
        if (!light) continue;
        int node = findNode(light->mName.C_Str());
        aiMatrix4x4 g = node >= 0 ? globals(node)[0] : root;
        Vec3 towards = normalised(times(transformDirection(g, light->mDirection), -1.0));
        if (light->mType == aiLightSource_DIRECTIONAL && !directional && finite(towards) && length(towards) > 0.5) {
            shading.towardsLight = towards;
            directional = true;
        }
        if (light->mType == aiLightSource_AMBIENT && !ambient) {
            float level = std::max({light->mColorAmbient.r, light->mColorAmbient.g, light->mColorAmbient.b,
                                    light->mColorDiffuse.r, light->mColorDiffuse.g, light->mColorDiffuse.b});
            if (std::isfinite(level)) shading.ambient = std::clamp(double(level), 0.0, 1.0);
            ambient = true;
        }
    }
}

// Each face of a plain-coloured object takes the row of its material's column of shades that
// its normal's light gives (the picture's rows run from the ambient light to full light).
void Mapping::shadeFaces(SceneObject& object, int rows) const
{
    if (rows < 1) return;
    object.texU.assign(std::size_t(rows), 0.5f);
    object.texV.resize(std::size_t(rows));
    for (int row = 0; row < rows; ++row) object.texV[std::size_t(row)] = (float(row) + 0.5f) / float(rows);
    for (std::size_t f = 0; f < object.faces.size(); ++f) {
        const SceneFace& face = object.faces[f];
        double light = std::max(0.0, dot({face.nx, face.ny, face.nz}, shading.towardsLight));
        std::uint32_t row = std::uint32_t(std::min(double(rows - 1), std::floor(light * rows)));
        object.faceTexA[f] = object.faceTexB[f] = object.faceTexC[f] = row;
    }
}

std::uint32_t Mapping::materialFor(unsigned int modelMaterial)
{
    auto found = materialSlotOf.find(modelMaterial);
    if (found != materialSlotOf.end()) return found->second;
    std::uint32_t picture = std::uint32_t(pictures[modelMaterial + 1 < pictures.size() && model.mMaterials[modelMaterial]
                                                        ? modelMaterial
                                                        : pictures.size() - 1]
                                                   .holder);
    const std::string& key = pictures[picture].key;
    auto [known, fresh] = slotOfKey.try_emplace(key, std::uint32_t(slots.size()));
    if (fresh) slots.push_back({key, picture, 0});
    materialSlotOf[modelMaterial] = known->second;
    return known->second;
}


// Open addressing over the bits of position and texture coordinate: no allocation per
// vertex, which matters for models of a few hundred thousand vertices.
void joinSameVertices(MeshPart& part)
{
    std::size_t n = part.drawn.size();
    std::vector<std::array<std::uint32_t, 5>> keys(n);
    std::size_t size = 16;
    while (size < 2 * n) size *= 2;
    std::vector<std::uint32_t> table(size, UINT32_MAX);
    std::vector<std::uint32_t> same(n);
    for (std::size_t v = 0; v < n; ++v) {
        float values[5] = {float(part.drawn[v][0]), float(part.drawn[v][1]), float(part.drawn[v][2]), part.uv[v][0],
                           part.uv[v][1]};
        std::memcpy(keys[v].data(), values, sizeof values);
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t word : keys[v]) h = (h ^ word) * 1099511628211ull;
        std::size_t slot = std::size_t(h ^ (h >> 29)) & (size - 1);
        while (table[slot] != UINT32_MAX && keys[table[slot]] != keys[v]) slot = (slot + 1) & (size - 1);
        if (table[slot] == UINT32_MAX) table[slot] = std::uint32_t(v);
        same[v] = table[slot];
    }
    for (auto& t : part.triangles) {
        for (std::uint32_t& corner : t) corner = same[corner];
    }
}

// The mesh's triangles that have an area, numbered over the vertices they use (`used`: the
// mesh's vertex for each number). A triangle whose corners coincide or lie on one line
// draws nothing; it is counted, not kept.
bool readTriangles(const aiMesh& mesh, const std::string& meshName, MeshPart& part, std::vector<std::uint32_t>& used,
                   DroppedFaces& dropped, std::string& why)
{
    std::vector<std::uint32_t> number(mesh.mNumVertices, UINT32_MAX);
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const aiFace& face = mesh.mFaces[f];
        if (face.mNumIndices == 1) ++dropped.points;
        if (face.mNumIndices == 2) ++dropped.lines;
        if (face.mNumIndices != 3) continue;
        if (!face.mIndices) {
            why = "mesh \"" + meshName + "\" lacks the indices of face " + std::to_string(f);
            return false;
        }
        for (int c = 0; c < 3; ++c) {
            if (face.mIndices[c] >= mesh.mNumVertices) {
                why = "mesh \"" + meshName + "\": face " + std::to_string(f) + " uses vertex " +
                      std::to_string(face.mIndices[c]) + " of " + std::to_string(mesh.mNumVertices);
                return false;
            }
        }
        const aiVector3D &a = mesh.mVertices[face.mIndices[0]], &b = mesh.mVertices[face.mIndices[1]],
                         &c = mesh.mVertices[face.mIndices[2]];
        if (cross(Vec3{b.x - a.x, b.y - a.y, b.z - a.z}, Vec3{c.x - a.x, c.y - a.y, c.z - a.z}) == Vec3{0, 0, 0}) {
            ++dropped.degenerate;
            continue;
        }
        std::array<std::uint32_t, 3> corners;
        for (int k = 0; k < 3; ++k) {
            std::uint32_t& n = number[face.mIndices[k]];
            if (n == UINT32_MAX) {
                n = std::uint32_t(used.size());
                used.push_back(face.mIndices[k]);
            }
            corners[k] = n;
        }
        part.triangles.push_back(corners);
    }
    return true;
}

// A mesh that stays where it is: drawn as placed at frame 0. True when the placement
// mirrors it (the triangles then turn the other way round).
bool placeStill(const aiMesh& mesh, const std::vector<std::uint32_t>& used, const aiMatrix4x4& g, PendingObject& p,
                MeshPart& part)
{
    for (std::size_t v = 0; v < used.size(); ++v) part.drawn[v] = transformPoint(g, mesh.mVertices[used[v]]);
    p.pivot = toFloat(decompose(g).translation);
    return g.Determinant() < 0;
}

// A mesh whose node moves: keys move the pivot, turn about the world origin and scale
// there; the mesh is kept as drawn at frame 0 about its pivot (see the H3D animation model).
bool placeKeyed(const aiMesh& mesh, const std::vector<std::uint32_t>& used, const std::vector<aiMatrix4x4>& g,
                PendingObject& p, MeshPart& part)
{
    std::vector<Decomposed> d(g.size());
    for (std::size_t k = 0; k < g.size(); ++k) d[k] = decompose(g[k]);
    for (std::size_t k = 1; k < g.size() && !p.scales; ++k) {
        for (int a = 0; a < 3; ++a) {
            if (std::fabs(d[k].scale[a] - d[0].scale[a]) > 1e-6 * std::max(1.0, std::fabs(d[0].scale[a]))) p.scales = true;
        }
    }
    Mat3 base = d[0].rotation;
    if (!p.scales) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) base[i * 3 + j] *= d[0].scale[j];
    }
    for (std::size_t v = 0; v < used.size(); ++v) {
        const aiVector3D& x = mesh.mVertices[used[v]];
        part.drawn[v] = mulVec(base, {x.x, x.y, x.z});
    }
    Mat3 firstInverse = transpose(d[0].rotation);
    p.keys.resize(g.size());
    std::vector<Vec3> euler(g.size());
    for (std::size_t k = 0; k < g.size(); ++k) {
        Mat3 relative = multiply(d[k].rotation, firstInverse);
        euler[k] = k ? eulerXyz(relative) : Vec3{0, 0, 0};
        for (int a = 0; a < 3 && k; ++a) euler[k][a] += 360.0 * std::round((euler[k - 1][a] - euler[k][a]) / 360.0);
        Vec3 position = mulVec(transpose(relative), d[k].translation);
        if (p.scales) {
            for (int a = 0; a < 3; ++a) position[a] /= std::fabs(d[k].scale[a]) > 1e-12 ? d[k].scale[a] : 1e-12;
        }
        p.keys[k].position = toFloat(position);
        p.keys[k].scale = p.scales ? toFloat(d[k].scale) : std::array<float, 3>{1, 1, 1};
    }
    // Rotation keys are added up frame by frame, and frame 0 follows endFrame.
    for (std::size_t k = 0; k < g.size(); ++k) {
        const Vec3& before = euler[k ? k - 1 : g.size() - 1];
        p.keys[k].rotation = toFloat(sub(euler[k], before));
        if (p.keys[k].rotation != std::array<float, 3>{0, 0, 0}) p.rotates = true;
    }
    p.pivot = p.keys[0].position;
    return (d[0].scale[0] * d[0].scale[1] * d[0].scale[2]) < 0;
}

// The part's vertices are finite, widen the model's bounds (as placed at frame 0) and take
// their texture coordinates.
bool Mapping::measureVertices(const aiMesh& mesh, const std::vector<std::uint32_t>& used, const aiMatrix4x4& first,
                              bool keyed, const std::string& meshName, MeshPart& part, std::string& why)
{
    for (std::size_t v = 0; v < used.size(); ++v) {
        Vec3 world = keyed ? transformPoint(first, mesh.mVertices[used[v]]) : part.drawn[v];
        if (!finite(world) || !finite(part.drawn[v])) {
            why = "mesh \"" + meshName + "\" has a vertex that is not a finite number";
            return false;
        }
        for (int a = 0; a < 3; ++a) {
            boundsLow[a] = std::min(boundsLow[a], world[a]);
            boundsHigh[a] = std::max(boundsHigh[a], world[a]);
        }
        if (mesh.mTextureCoords[0]) {
            float u = mesh.mTextureCoords[0][used[v]].x, w = mesh.mTextureCoords[0][used[v]].y;
            // Rows are uploaded top first, so v runs down the picture.
            part.uv[v] = {std::isfinite(u) ? u : 0.0f, std::isfinite(w) ? 1.0f - w : 0.0f};
        }
    }
    return true;
}

// Counted before any mesh is mapped: a model with more meshes, cameras or lights than a
// scene holds is refused at once, not after the work.
bool Mapping::withinCounts(std::string& why) const
{
    std::uint64_t meshes = 0;
    for (const FlatNode& flat : nodes) {
        for (unsigned int m = 0; m < flat.node->mNumMeshes && flat.node->mMeshes; ++m) {
            unsigned int i = flat.node->mMeshes[m];
            const aiMesh* mesh = i < model.mNumMeshes && model.mMeshes ? model.mMeshes[i] : nullptr;
            if (mesh && mesh->mNumFaces && (!mesh->mPrimitiveTypes || (mesh->mPrimitiveTypes & aiPrimitiveType_TRIANGLE)))
                ++meshes;
        }
    }
    const std::pair<std::uint64_t, const char*> counts[] = {
        {meshes, "triangle meshes in its node tree, more than the 65535 objects"},
        {model.mCameras ? model.mNumCameras : 0, "cameras, more than the 65535"},
        {model.mLights ? model.mNumLights : 0, "lights, more than the 65535"}};
    for (const auto& [count, what] : counts) {
        if (count > maxCount) {
            why = "the model has " + std::to_string(count) + " " + what + " a scene holds";
            return false;
        }
    }
    return true;
}

bool Mapping::collectMeshes(std::string& why)
{
    DroppedFaces dropped;
    std::uint64_t fileBytes = 0;  // what the scene file will take, at most
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const aiNode* node = nodes[n].node;
        if (node->mNumMeshes && !node->mMeshes) {
            why = "node \"" + std::string(node->mName.C_Str()) + "\" lacks its mesh list";
            return false;
        }
        for (unsigned int m = 0; m < node->mNumMeshes; ++m) {
            unsigned int meshIndex = node->mMeshes[m];
            if (meshIndex >= model.mNumMeshes || !model.mMeshes || !model.mMeshes[meshIndex]) {
                why = "node \"" + std::string(node->mName.C_Str()) + "\" uses mesh " + std::to_string(meshIndex) +
                      " of " + std::to_string(model.mNumMeshes);
                return false;
            }
            const aiMesh& mesh = *model.mMeshes[meshIndex];
            std::string meshName = node->mName.length ? node->mName.C_Str() : mesh.mName.C_Str();
            if (!mesh.mVertices || (mesh.mNumFaces && !mesh.mFaces)) {
                why = "mesh \"" + meshName + "\" lacks its vertex or face data";
                return false;
            }
            MeshPart part;
            std::vector<std::uint32_t> used;
            if (!readTriangles(mesh, meshName, part, used, dropped, why)) return false;
            if (part.triangles.empty()) continue;
            // Memory follows what the output can hold: past the largest file the player
            // reads, the import stops before taking more.
            fileBytes += 64 + std::uint64_t(used.size()) * 20 + std::uint64_t(part.triangles.size()) * 26;
            if (fileBytes > SceneFileReader::maxFileBytes) {
                why = "the model's triangles need more than the " + std::to_string(SceneFileReader::maxFileBytes >> 20) +
                      " MB a scene file may take";
                return false;
            }
            const std::vector<aiMatrix4x4>& g = globals(int(n));
            bool keyed = animated(int(n));
            PendingObject p{meshName, int(n), {}, mesh.mMaterialIndex, keyed, {}, {}, false, false};
            part.drawn.resize(used.size());
            part.uv.assign(used.size(), {0.0f, 0.0f});
            bool flip = keyed ? placeKeyed(mesh, used, g, p, part) : placeStill(mesh, used, g[0], p, part);
            if (flip) {
                for (auto& t : part.triangles) std::swap(t[1], t[2]);
            }
            if (!measureVertices(mesh, used, g[0], keyed, meshName, part, why)) return false;
            // A scene vertex is a position and, through the face, a texture coordinate: the
            // model's vertices that differ only in what the format drops become one.
            joinSameVertices(part);
            p.part = std::move(part);
            pending.push_back(std::move(p));
        }
    }
    if (dropped.lines || dropped.points)
        notes.push_back("dropped " + std::to_string(dropped.lines) + " line and " + std::to_string(dropped.points) +
                        " point elements (a scene holds triangles only)");
    if (dropped.degenerate)
        notes.push_back("dropped " + std::to_string(dropped.degenerate) +
                        " triangles without area (corners that coincide or lie on one line)");
    if (pending.empty()) {
        auto counted = [](unsigned int n, const char* what) {
            return n ? std::to_string(n) + " " + what + (n == 1 ? "" : "s") : std::string();
        };
        std::string cameras = counted(model.mNumCameras, "camera"), lights = counted(model.mNumLights, "light");
        why = "the model has no triangle mesh";
        if (!cameras.empty() || !lights.empty())
            why += " (it holds only " + cameras + (cameras.empty() || lights.empty() ? "" : " and ") + lights + ")";
        return false;
    }
    return true;
}

// The pictures are ready: the model's materials become at most 10 scene materials.
void Mapping::assignMaterials(Scene3D& scene)
{
    for (PendingObject& p : pending) slots[materialFor(p.material)].faces += p.part.triangles.size();

    // At most 10 materials: the same picture is one material already; past 10 the
    // plain colours become one, then the least used pictures join the tenth.
    std::vector<std::uint32_t> remap(slots.size());
    for (std::uint32_t i = 0; i < slots.size(); ++i) remap[i] = i;
    if (slots.size() > Scene3D::maxMaterials) {
        std::size_t before = slots.size();
        std::vector<std::uint32_t> order(slots.size());
        for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            bool colourA = slots[a].key.rfind("colour:", 0) == 0, colourB = slots[b].key.rfind("colour:", 0) == 0;
            if (colourA != colourB) return !colourA;
            return slots[a].faces > slots[b].faces;
        });
        std::vector<MaterialSlot> kept;
        for (std::size_t r = 0; r < order.size(); ++r) {
            std::uint32_t from = order[r];
            if (kept.size() < Scene3D::maxMaterials) {
                remap[from] = std::uint32_t(kept.size());
                kept.push_back(std::move(slots[from]));
            } else {
                remap[from] = Scene3D::maxMaterials - 1;
            }
        }
        slots = std::move(kept);
        notes.push_back(std::to_string(before) + " different materials merged into 10 (the most used pictures kept)");
    }
    for (const MaterialSlot& slot : slots) {
        const Picture& picture = pictures[slot.picture];
        if (!picture.note.empty()) notes.push_back(picture.note);
        scene.materials.push_back(picture.material);
    }
    scene.materialCount = std::uint32_t(scene.materials.size());
    for (std::size_t i = 0; i < scene.objects.size(); ++i) {
        std::uint32_t slot = remap[materialFor(objectMaterials[i])];
        scene.objects[i].materialIndex = slot;
        if (slots[slot].key.rfind("colour:", 0) == 0) shadeFaces(scene.objects[i], scene.materials[slot].imageHeight);
    }
}

void Mapping::placeObjects(Scene3D& scene)
{
    NameBook taken;
    for (PendingObject& p : pending) {
        // Split into objects of at most 65535 vertices and faces.
        const MeshPart& part = p.part;
        std::vector<std::int64_t> local(part.drawn.size(), -1);
        std::vector<std::uint32_t> used;
        std::vector<std::array<std::uint32_t, 3>> faces;
        int pieces = 0;
        auto flush = [&]() {
            if (faces.empty()) return;
            std::string name = uniqueName(withoutCameraText(p.name) + (pieces ? "_" + std::to_string(pieces) : ""), 11, taken);
            ++pieces;
            SceneObject& object = scene.addObject(name.c_str());
            object.position = p.pivot;
            object.vertices.reserve(used.size());
            object.texU.reserve(used.size());
            object.texV.reserve(used.size());
            object.faces.reserve(faces.size());
            object.faceTexA.reserve(faces.size());
            object.faceTexB.reserve(faces.size());
            object.faceTexC.reserve(faces.size());
            for (std::uint32_t v : used) {
                Vec3 x = part.drawn[v];
                if (p.keyed) x = sub({p.pivot[0], p.pivot[1], p.pivot[2]}, x);
                object.vertices.push_back(SceneVertex{float(x[0]), float(x[1]), float(x[2])});
                object.texU.push_back(part.uv[v][0]);
                object.texV.push_back(part.uv[v][1]);
            }
            for (const auto& t : faces) {
                Vec3 a = part.drawn[used[t[0]]], b = part.drawn[used[t[1]]], c = part.drawn[used[t[2]]];
                Vec3 normal = normalised(cross(sub(b, a), sub(c, a)));
                object.faces.push_back(
                    SceneFace{t[0], t[1], t[2], float(normal[0]), float(normal[1]), float(normal[2])});
                object.faceTexA.push_back(t[0]);
                object.faceTexB.push_back(t[1]);
                object.faceTexC.push_back(t[2]);
            }
            objectMaterials.push_back(p.material);
            if (p.keyed) {
                object.keys = p.keys;
                object.hasPositionTrack = 1;
                object.hasRotationTrack = p.rotates ? 1 : 0;
                object.hasScaleTrack = p.scales ? 1 : 0;
            }
            object.finishMesh();
            for (std::uint32_t v : used) local[v] = -1;
            used.clear();
            faces.clear();
        };
        for (const auto& t : part.triangles) {
            std::size_t fresh = 0;
            for (std::uint32_t v : t) fresh += local[v] < 0;
            if (used.size() + fresh > maxCount || faces.size() + 1 > maxCount) flush();
            std::array<std::uint32_t, 3> mapped;
            for (int c = 0; c < 3; ++c) {
                if (local[t[c]] < 0) {
                    local[t[c]] = std::int64_t(used.size());
                    used.push_back(t[c]);
                }
                mapped[c] = std::uint32_t(local[t[c]]);
            }
            faces.push_back(mapped);
        }
        flush();
        if (pieces > 1) notes.push_back("mesh \"" + p.name + "\" split into " + std::to_string(pieces) + " objects of at most 65535 vertices and faces");
    }
}

// The eye and target of a model camera at every frame, and its roll.
bool Mapping::followCamera(const aiCamera& camera, CameraPath& p, std::string& why) const
{
    std::size_t frames = std::size_t(endFrame) + 1;
    Vec3 centre = times(add(boundsLow, boundsHigh), 0.5);
    double radius = 0.5 * length(sub(boundsHigh, boundsLow));
    p.name = camera.mName.C_Str();
    int node = findNode(p.name);
    int targetNode = findNode(p.name + ".Target");
    const ThreeDsCameras::Camera* raw = nullptr;
    if (haveThreeDs) {
        for (const ThreeDsCameras::Camera& c : threeDs.cameras) {
            if (c.name == p.name) raw = &c;
        }
    }
    std::vector<Vec3> ups;
    std::vector<double> rolls;
    for (std::size_t k = 0; k < frames; ++k) {
        Vec3 eye, target;
        if (raw) {
            // Stored z up: as the model reader turns the 3DS root, then as the options say.
            double at = double(k) / options.fps * frames3ds;
            auto convert = [&](const std::array<float, 3>& v) { return transformPoint(root, aiVector3D(v[0], v[2], -v[1])); };
            eye = convert(ThreeDsCameras::sample(raw->eyeTrack, at, raw->position));
            target = convert(ThreeDsCameras::sample(raw->targetTrack, at, raw->target));
            rolls.push_back(ThreeDsCameras::sample(raw->rollTrack, at, {raw->bank, 0, 0})[0]);
        } else {
            aiMatrix4x4 g = node >= 0 ? globals(node)[k] : root;
            // A glTF camera sits at its node's origin; assimp also copies the node's
            // translation into the camera's own position, which would count it twice.
            eye = transformPoint(g, options.cameraAtNode ? aiVector3D(0, 0, 0) : camera.mPosition);
            Vec3 direction = normalised(transformDirection(g, camera.mLookAt));
            ups.push_back(normalised(transformDirection(g, camera.mUp)));
            if (targetNode >= 0) {
                target = transformPoint(globals(targetNode)[k], aiVector3D(0, 0, 0));
            } else {
                double reach = std::max(2.0, length(sub(centre, eye)) + radius);
                target = add(eye, times(direction, reach));
            }
        }
        if (!finite(eye) || !finite(target)) {
            why = "camera \"" + p.name + "\" has a position that is not a finite number";
            return false;
        }
        p.eye.push_back(eye);
        p.target.push_back(target);
    }
    for (std::size_t k = 0; k < ups.size(); ++k) {
        // The roll turns the picture from "+y up" to the camera's own up.
        Vec3 forward = normalised(sub(p.target[k], p.eye[k]));
        Vec3 side = normalised(cross(forward, {0, 1, 0}));
        Vec3 lookUp = cross(side, forward);
        bool defined = length(side) > 0.5 && finite(ups[k]);
        rolls.push_back(defined ? std::atan2(dot(ups[k], side), dot(ups[k], lookUp)) * 180.0 / pi : 0.0);
    }
    p.roll = rolls.empty() ? 0.0 : rolls[0];
    for (double roll : rolls) {
        if (std::fabs(std::remainder(roll - p.roll, 360.0)) > 0.01) {
            notes.push_back("camera \"" + p.name + "\": its roll changes over the animation; a scene camera has one roll, the first frame's is kept");
            break;
        }
    }
    return true;
}

// A scene is drawn at the field of view of the slot that shows it, and its cameras are
// perspective ones: a camera of another field of view, or an orthographic one, moves along
// its line of sight until the plane through the model's centre shows as much as the model's
// camera shows there.
void Mapping::fitView(const aiCamera& camera, CameraPath& p)
{
    double aspect = camera.mAspect > 0 && std::isfinite(camera.mAspect) ? camera.mAspect : 4.0 / 3.0;
    double drawn = options.fieldOfView * pi / 180.0;
    bool orthographic = camera.mOrthographicWidth > 0 && std::isfinite(camera.mOrthographicWidth);
    // assimp gives the whole horizontal angle; its glTF reader gives the vertical angle
    // times the aspect instead (or alone, when the file states no aspect).
    double wide = camera.mHorizontalFOV;
    double tall = !options.cameraAtNode ? 2.0 * std::atan(std::tan(wide / 2.0) / aspect)
                  : camera.mAspect > 0      ? wide / camera.mAspect
                                            : wide;
    if (!orthographic && !(tall > 1e-4 && tall < pi - 1e-4)) return;
    if (!orthographic && std::fabs(tall - drawn) < 1e-3) return;
    Vec3 centre = times(add(boundsLow, boundsHigh), 0.5);
    for (std::size_t k = 0; k < p.eye.size(); ++k) {
        Vec3 line = sub(p.target[k], p.eye[k]);
        Vec3 direction = normalised(line);
        double depth = dot(sub(centre, p.eye[k]), direction);
        if (!(depth > 1e-6)) depth = length(line);
        double half = orthographic ? camera.mOrthographicWidth / aspect : depth * std::tan(tall / 2.0);
        Vec3 shift = times(direction, depth - half / std::tan(drawn / 2.0));
        p.eye[k] = add(p.eye[k], shift);
        p.target[k] = add(p.target[k], shift);
    }
    char text[320];
    if (orthographic)
        std::snprintf(text, sizeof text,
                      "camera \"%s\" is orthographic, a scene camera has perspective: it is placed to show the same %g "
                      "units across at the model's centre, drawn at %g degrees",
                      p.name.c_str(), 2.0 * camera.mOrthographicWidth, double(options.fieldOfView));
    else
        std::snprintf(text, sizeof text,
                      "camera \"%s\": its field of view of %.1f degrees is shown at the %g degrees the scene is drawn "
                      "at, by moving it along its line of sight",
                      p.name.c_str(), tall * 180.0 / pi, double(options.fieldOfView));
    notes.push_back(text);
}

void Mapping::writeCameras(Scene3D& scene, std::vector<CameraPath>& paths)
{
    std::size_t frames = std::size_t(endFrame) + 1;
    NameBook taken;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        CameraPath& p = paths[i];
        // The reader finds the first camera by the text "Camera" its name begins with.
        std::string name = p.name;
        if (i == 0 && name.rfind("Camera", 0) != 0) {
            name = "Camera" + name;
            notes.push_back("camera \"" + p.name + "\" is named \"" + cut(name, 23) + "\": the first camera's name begins with \"Camera\"");
        }
        name = uniqueName(name, 23, taken);
        SceneCamera& camera = scene.addCamera(name.c_str());
        camera.eye = toFloat(p.eye[0]);
        camera.target = toFloat(p.target[0]);
        camera.setRoll(float(p.roll));
        bool eyeMoves = false, targetMoves = false;
        for (std::size_t k = 1; k < frames; ++k) {
            eyeMoves = eyeMoves || toFloat(p.eye[k]) != camera.eye;
            targetMoves = targetMoves || toFloat(p.target[k]) != camera.target;
        }
        // The engine applies a camera's keys only when it has an eye track.
        if (eyeMoves || targetMoves) {
            camera.hasEyeTrack = 1;
            camera.eyeKeys.resize(frames);
            for (std::size_t k = 0; k < frames; ++k) camera.eyeKeys[k].position = toFloat(p.eye[k]);
        }
        if (targetMoves) {
            camera.hasTargetTrack = 1;
            camera.targetKeys.resize(frames);
            for (std::size_t k = 0; k < frames; ++k) camera.targetKeys[k].position = toFloat(p.target[k]);
        }
    }
}

bool Mapping::buildCameras(Scene3D& scene, std::string& why)
{
    std::vector<CameraPath> paths;
    for (unsigned int i = 0; i < model.mNumCameras && model.mCameras; ++i) {
        const aiCamera* camera = model.mCameras[i];
        if (!camera) continue;
        CameraPath p;
        if (!followCamera(*camera, p, why)) return false;
        fitView(*camera, p);
        paths.push_back(std::move(p));
    }
    if (paths.empty()) {
        // Far enough back that the model's bounds fill the picture at the scene's field of view.
        std::size_t frames = std::size_t(endFrame) + 1;
        Vec3 centre = times(add(boundsLow, boundsHigh), 0.5);
        double radius = std::max(1.0, 0.5 * length(sub(boundsHigh, boundsLow)));
        double distance = std::max(2.0, 1.1 * radius / std::sin(options.fieldOfView * pi / 360.0));
        CameraPath p;
        p.name = "Camera01";
        p.eye.assign(frames, add(centre, times(normalised({0, 0.35, 1}), distance)));
        p.target.assign(frames, centre);
        paths.push_back(std::move(p));
        notes.push_back("the model has no camera: Camera01 frames its bounds");
    }
    if (!options.camera.empty()) {
        auto it = std::find_if(paths.begin(), paths.end(), [&](const CameraPath& p) { return p.name == options.camera; });
        if (it == paths.end()) {
            why = "no camera named \"" + options.camera + "\" (the model has";
            for (const CameraPath& p : paths) why += " \"" + p.name + "\"";
            why += ")";
            return false;
        }
        std::rotate(paths.begin(), it, it + 1);
    }
    writeCameras(scene, paths);
    return true;
}

// A scene light is a point that glows on the vertices within its radius and draws a flare.
// A point light is one; a spot or area light becomes one at its place; a directional or
// ambient light has no place to stand and shades the plain colours instead (see the
// material pictures).
void Mapping::buildLights(Scene3D& scene)
{
    std::size_t frames = std::size_t(endFrame) + 1;
    for (unsigned int i = 0; i < model.mNumLights && model.mLights; ++i) {
        const aiLight* source = model.mLights[i];
        if (!source) continue;
        std::string name = source->mName.C_Str();
        if (source->mType == aiLightSource_DIRECTIONAL || source->mType == aiLightSource_AMBIENT) {
            notes.push_back("light \"" + name + "\" is " +
                            (source->mType == aiLightSource_AMBIENT ? "ambient" : "directional") +
                            ": a scene's lights are points that glow within 120 units, so it is left out (it shades the "
                            "plain colours instead)");
            continue;
        }
        if (source->mType == aiLightSource_SPOT || source->mType == aiLightSource_AREA)
            notes.push_back("light \"" + name + "\" is a " + (source->mType == aiLightSource_SPOT ? "spot" : "area") +
                            " light: a scene light shines all round, from its place");
        int node = findNode(name);
        std::vector<Vec3> positions;
        for (std::size_t k = 0; k < frames; ++k) {
            aiMatrix4x4 g = node >= 0 ? globals(node)[k] : root;
            positions.push_back(transformPoint(g, source->mPosition));
        }
        if (!finite(positions[0])) {
            notes.push_back("light \"" + name + "\" has a position that is not a finite number: left out");
            continue;
        }
        SceneLight& light = scene.addLight();
        light.position = toFloat(positions[0]);
        float c[3] = {source->mColorDiffuse.r, source->mColorDiffuse.g, source->mColorDiffuse.b};
        float most = 0;
        for (float& v : c) {
            v = std::isfinite(v) ? std::max(0.0f, v) : 0.0f;
            most = std::max(most, v);
        }
        // Light units differ between formats; the glow takes colours from 0 to 1.
        if (most > 1) {
            for (float& v : c) v /= most;
        }
        if (most == 0) c[0] = c[1] = c[2] = 1;
        light.color = {c[0], c[1], c[2]};
        bool moves = false;
        for (std::size_t k = 1; k < frames; ++k) moves = moves || toFloat(positions[k]) != light.position;
        if (moves) {
            light.hasTrack = 1;
            light.keys.resize(frames);
            for (std::size_t k = 0; k < frames; ++k)
                light.keys[k].position = finite(positions[k]) ? toFloat(positions[k]) : light.position;
        }
    }
}

bool Mapping::run(Scene3D& scene, const std::string& threeDsPath, std::string& why)
{
    if (!(options.fps >= 1 && options.fps <= 1000) || !(options.scale > 0 && std::isfinite(options.scale))) {
        why = "--fps must lie in 1 ... 1000 and --scale be a positive number";
        return false;
    }
    haveThreeDs = !threeDsPath.empty() && threeDs.read(threeDsPath);
    aiMatrix4x4 scaling;
    aiMatrix4x4::Scaling(aiVector3D(options.scale, options.scale, options.scale), scaling);
    // z up to y up: (x, y, z) -> (x, z, -y).
    aiMatrix4x4 axes(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    root = options.zUp ? scaling * axes : scaling;
    if (!flatten(why) || !withinCounts(why) || !readAnimation(why)) return false;

    std::vector<int> wanted;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].node->mNumMeshes) wanted.push_back(int(i));
    }
    for (unsigned int i = 0; i < model.mNumCameras && model.mCameras; ++i) {
        if (!model.mCameras[i]) continue;
        wanted.push_back(findNode(model.mCameras[i]->mName.C_Str()));
        wanted.push_back(findNode(std::string(model.mCameras[i]->mName.C_Str()) + ".Target"));
    }
    for (unsigned int i = 0; i < model.mNumLights && model.mLights; ++i) {
        if (model.mLights[i]) wanted.push_back(findNode(model.mLights[i]->mName.C_Str()));
    }
    std::uint64_t keys = std::uint64_t(wanted.size()) * (std::uint64_t(endFrame) + 1);
    if (keys > Scene3D::maxSceneKeys) {
        why = "the animation needs " + std::to_string(keys) + " keys, more than a scene holds (try a lower --fps)";
        return false;
    }
    sampleGlobals(wanted);
    findShading();

    scene.beginBuild(endFrame, std::uint32_t(endFrame) + 1);
    // Pictures are decoded, resized and encoded while the meshes are mapped.
    std::thread painter([this] { makePictures(); });
    bool meshes = collectMeshes(why);
    if (meshes) placeObjects(scene);
    painter.join();
    if (!meshes) return false;
    assignMaterials(scene);
    if (!buildCameras(scene, why)) return false;
    buildLights(scene);
    double size = length(sub(boundsHigh, boundsLow));
    if (size < 20)
        notes.push_back("the model is " + std::to_string(size) +
                        " units across, small beside the flares (20 to 120 units) and the near plane (0.1): consider --scale");
    return true;
}
}

SceneImporter::~SceneImporter() = default;

unsigned int SceneImporter::readFlags()
{
    return aiProcess_Triangulate | aiProcess_SortByPType | aiProcess_ValidateDataStructure;
}

bool SceneImporter::importFile(const std::string& path, const ImportOptions& options, Scene3D& scene, std::string& why)
{
    const char* reason = nullptr;
    std::FILE* probe = openDataFile(path.c_str(), &reason);
    if (!probe) {
        why = "cannot read " + path + ": " + (reason ? reason : "cannot open it");
        return false;
    }
    std::fclose(probe);
    if (!ModelNesting::checkFile(path, maxTextDepth, maxNodeDepth, why)) return false;
    bool fine = false;
    // The library recurses per node while it reads and while its scene is destroyed: both
    // happen on the large stack.
    if (!runOnLargeStack(importStackBytes, [&] { fine = readAndImport(path, options, scene, why); })) {
        why = "cannot start the import's thread (" + std::to_string(importStackBytes >> 20) + " MB of stack)";
        return false;
    }
    return fine;
}

bool SceneImporter::readAndImport(const std::string& path, const ImportOptions& options, Scene3D& scene, std::string& why)
{
    Assimp::Importer importer;
    ModelFolderFiles* files = new ModelFolderFiles(path);
    importer.SetIOHandler(files);  // the importer owns it
    // A reader that finds no mesh may draw the node tree as one instead: that is no part of
    // the model.
    importer.SetPropertyBool(AI_CONFIG_IMPORT_NO_SKELETON_MESHES, true);
    const aiScene* model = importer.ReadFile(path, readFlags());
    // What the reader was refused goes first among the notes (a mapping starts them anew).
    std::vector<std::string> refusals;
    for (const std::string& refusal : files->refusals()) refusals.push_back("companion file " + refusal);
    notes = refusals;
    if (!model) {
        why = std::string("cannot read ") + path + ": " + importer.GetErrorString();
        return false;
    }
    // The reader marks a model incomplete when a part it holds is missing or beyond it (a
    // file of only cameras and lights, a mesh it could not read): what is there is mapped.
    bool incomplete = model->mFlags & AI_SCENE_FLAGS_INCOMPLETE;
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string extension = lower(path.substr(path.rfind('.') == std::string::npos ? path.size() : path.rfind('.')));
    // 3DS files are told by their first chunk, whatever their name.
    threeDsPath = path;
    ImportOptions adjusted = options;
    adjusted.cameraAtNode = extension == ".gltf" || extension == ".glb";
    bool fine = importScene(*model, folder, adjusted, scene, why);
    threeDsPath.clear();
    if (incomplete && fine)
        refusals.push_back("the model's reader marks it incomplete (a part is missing or not read): what it holds is imported");
    notes.insert(notes.begin(), refusals.begin(), refusals.end());
    return fine;
}

bool SceneImporter::importScene(const aiScene& model, const std::string& folder, const ImportOptions& options,
                                Scene3D& scene, std::string& why)
{
    notes.clear();
    Mapping mapping(model, folder, options, notes);
    if (!mapping.run(scene, threeDsPath, why)) {
        scene.clear();
        return false;
    }
    return true;
}
