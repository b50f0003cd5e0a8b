// Importing a 100,000-triangle glTF model (with a 512 x 512 picture) against reading it
// with assimp alone, with the same steps. Counters of BM_ImportAgainstRead, measured in one
// run: "ratio" is the import into the scene model (assimp's read, the mapping, the picture)
// over assimp's read; "fileRatio" adds what the tool does after it: the scene file's bytes
// and reading them back with the player's reader.
// The costs that grow with a model's counts, each on a model written as text: 60,000 nodes
// of one name (BM_NodesOfOneName: naming is one pass), 100 materials sharing one 4096 x 4096
// picture (BM_PictureOfManyMaterials: it is decoded once) and an OBJ of a million triangles
// without area around one that has (BM_TrianglesWithoutArea: they are left out).
#include "image/PngWriter.h"
#include "import/SceneImporter.h"
#include "platform/MessageBox.h"
#include "scene3d/Scene3D.h"
#include "scene3d/SceneWriter.h"

#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {
constexpr unsigned side = 225;  // 224 x 224 quads: 100,352 triangles
constexpr int textureSide = 512;

struct Model {
    std::string folder;
    std::string path;
};

// A rolling terrain with a picture, a camera and a light, written as a GLB by assimp.
const Model& model()
{
    static Model made = [] {
        Model m;
        char pattern[] = "/tmp/durvo-bench-import-XXXXXX";
        m.folder = mkdtemp(pattern);
        m.path = m.folder + "/terrain.glb";
        std::vector<std::uint8_t> rgb(std::size_t(textureSide) * textureSide * 3);
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 31) ^ (i >> 9));
        PngWriter png;
        png.write((m.folder + "/t.png").c_str(), rgb.data(), textureSide, textureSide);
        std::FILE* file = std::fopen((m.folder + "/t.png").c_str(), "rb");
        std::vector<std::uint8_t> pngBytes;
        std::uint8_t buffer[65536];
        std::size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) pngBytes.insert(pngBytes.end(), buffer, buffer + got);
        std::fclose(file);

        auto scene = std::make_unique<aiScene>();
        scene->mRootNode = new aiNode("root");
        scene->mNumMaterials = 1;
        scene->mMaterials = new aiMaterial*[1]{new aiMaterial};
        aiString texturePath("*0");
        scene->mMaterials[0]->AddProperty(&texturePath, AI_MATKEY_TEXTURE_DIFFUSE(0));
        aiTexture* texture = new aiTexture;
        texture->mWidth = unsigned(pngBytes.size());
        std::strcpy(texture->achFormatHint, "png");
        texture->pcData = new aiTexel[pngBytes.size() / 4 + 1];
        std::memcpy(texture->pcData, pngBytes.data(), pngBytes.size());
        scene->mNumTextures = 1;
        scene->mTextures = new aiTexture*[1]{texture};
        aiMesh* mesh = new aiMesh;
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = side * side;
        mesh->mVertices = new aiVector3D[side * side];
        mesh->mTextureCoords[0] = new aiVector3D[side * side];
        mesh->mNumUVComponents[0] = 2;
        for (unsigned y = 0; y < side; ++y) {
            for (unsigned x = 0; x < side; ++x) {
                float h = 10.0f * std::sin(x * 0.1f) * std::cos(y * 0.07f);
                mesh->mVertices[y * side + x] = aiVector3D(float(x) * 4, h, float(y) * 4);
                mesh->mTextureCoords[0][y * side + x] = aiVector3D(x / float(side - 1), y / float(side - 1), 0);
            }
        }
        mesh->mNumFaces = 2 * (side - 1) * (side - 1);
        mesh->mFaces = new aiFace[mesh->mNumFaces];
        for (unsigned y = 0, f = 0; y + 1 < side; ++y) {
            for (unsigned x = 0; x + 1 < side; ++x) {
                unsigned a = y * side + x;
                mesh->mFaces[f].mNumIndices = 3;
                mesh->mFaces[f++].mIndices = new unsigned[3]{a, a + side + 1, a + 1};
                mesh->mFaces[f].mNumIndices = 3;
                mesh->mFaces[f++].mIndices = new unsigned[3]{a, a + side, a + side + 1};
            }
        }
        scene->mNumMeshes = 1;
        scene->mMeshes = new aiMesh*[1]{mesh};
        aiNode* node = new aiNode("terrain");
        node->mNumMeshes = 1;
        node->mMeshes = new unsigned[1]{0};
        scene->mRootNode->addChildren(1, &node);
        Assimp::Exporter exporter;
        if (exporter.Export(scene.get(), "glb2", m.path) != AI_SUCCESS) {
            std::fprintf(stderr, "bench_import: %s\n", exporter.GetErrorString());
            std::abort();
        }
        return m;
    }();
    return made;
}

// A model file written beside the terrain, once.
const std::string& textModel(const char* name, const std::function<std::string()>& text)
{
    static std::map<std::string, std::string> written;
    auto [at, fresh] = written.try_emplace(name, model().folder + "/" + name);
    if (fresh) std::ofstream(at->second, std::ios::binary) << text();
    return at->second;
}

std::string nodesOfOneName()
{
    std::string nodes, roots;
    for (int i = 0; i < 60000; ++i) {
        nodes += std::string(i ? "," : "") + "{\"name\":\"part\",\"mesh\":0}";
        roots += (i ? "," : "") + std::to_string(i);
    }
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots + "]}],\"nodes\":[" + nodes +
           "],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0}}]}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":3,\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteLength\":36}],\"buffers\":[{\"byteLength\":36,"
           "\"uri\":\"data:application/octet-stream;base64,AAAAAAAAAAAAAAAAAACAPwAAAAAAAAAAAAAAAAAAgD8AAAAA\"}]}";
}

std::string pictureOfManyMaterials()
{
    constexpr int big = 4096;
    std::vector<std::uint8_t> rgb(std::size_t(big) * big * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 13) ^ (i >> 11));
    PngWriter png;
    png.write((model().folder + "/big.png").c_str(), rgb.data(), big, big);
    std::string mtl, obj = "mtllib many.mtl\n";
    for (int i = 0; i < 100; ++i) {
        mtl += "newmtl m" + std::to_string(i) + "\nKd 1 1 1\nmap_Kd big.png\n";
        obj += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + " 1 0\nv " + std::to_string(i) +
               " 0 1\nusemtl m" + std::to_string(i) + "\nf -3 -2 -1\n";
    }
    std::ofstream(model().folder + "/many.mtl") << mtl;
    return obj;
}

std::string trianglesWithoutArea()
{
    std::string obj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (int i = 0; i < 1000000; ++i) obj += "f 1 1 1\n";
    return obj;
}

void importOnce(const std::string& path, Scene3D& scene)
{
    SceneImporter importer;
    std::string why;
    if (!importer.importFile(path, ImportOptions{}, scene, why)) {
        std::fprintf(stderr, "bench_import: %s\n", why.c_str());
        std::abort();
    }
}

void mapOnce(const Model& m, Scene3D& scene)
{
    SceneImporter importer;
    std::string why;
    if (!importer.importFile(m.path, ImportOptions{}, scene, why)) {
        std::fprintf(stderr, "bench_import: %s\n", why.c_str());
        std::abort();
    }
}

void writeAndCheckOnce(const Scene3D& scene)
{
    std::string why;
    std::vector<std::uint8_t> bytes = SceneWriter::toBytes(scene, &why);
    std::FILE* memory = fmemopen(bytes.data(), bytes.size(), "rb");
    static Scene3D check;
    check.loadH3DStream(memory, "bench");
    std::fclose(memory);
    if (check.loadStatus != 0) std::abort();
    benchmark::DoNotOptimize(check.objects.data());
}

void readOnce(const Model& m)
{
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(m.path, SceneImporter::readFlags());
    if (!scene) std::abort();
    benchmark::DoNotOptimize(scene->mMeshes);
}

void BM_Import(benchmark::State& state)
{
    const Model& m = model();
    static Scene3D scene;
    for (auto _ : state) {
        mapOnce(m, scene);
        writeAndCheckOnce(scene);
    }
}

void BM_AssimpRead(benchmark::State& state)
{
    const Model& m = model();
    for (auto _ : state) readOnce(m);
}

void BM_ImportAgainstRead(benchmark::State& state)
{
    const Model& m = model();
    static Scene3D scene;
    using Clock = std::chrono::steady_clock;
    double map = 0, file = 0, read = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        mapOnce(m, scene);
        auto t1 = Clock::now();
        writeAndCheckOnce(scene);
        auto t2 = Clock::now();
        readOnce(m);
        auto t3 = Clock::now();
        map += std::chrono::duration<double>(t1 - t0).count();
        file += std::chrono::duration<double>(t2 - t1).count();
        read += std::chrono::duration<double>(t3 - t2).count();
    }
    double n = double(state.iterations());
    state.counters["ratio"] = read > 0 ? map / read : 0;
    state.counters["fileRatio"] = read > 0 ? (map + file) / read : 0;
    state.counters["import_ms"] = benchmark::Counter(map * 1e3 / n);
    state.counters["file_ms"] = benchmark::Counter(file * 1e3 / n);
    state.counters["read_ms"] = benchmark::Counter(read * 1e3 / n);
}
}

void BM_NodesOfOneName(benchmark::State& state)
{
    const std::string& path = textModel("parts.gltf", nodesOfOneName);
    static Scene3D scene;
    for (auto _ : state) importOnce(path, scene);
}

void BM_PictureOfManyMaterials(benchmark::State& state)
{
    const std::string& path = textModel("many.obj", pictureOfManyMaterials);
    static Scene3D scene;
    for (auto _ : state) importOnce(path, scene);
}

void BM_TrianglesWithoutArea(benchmark::State& state)
{
    const std::string& path = textModel("empty.obj", trianglesWithoutArea);
    static Scene3D scene;
    for (auto _ : state) importOnce(path, scene);
}

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodesOfOneName)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PictureOfManyMaterials)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrianglesWithoutArea)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AssimpRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportAgainstRead)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    MessageBox::setMode(MessageBox::Mode::Stderr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::error_code ignored;
    std::filesystem::remove_all(model().folder, ignored);
    return 0;
}
