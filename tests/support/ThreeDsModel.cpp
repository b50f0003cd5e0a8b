#include "support/ThreeDsModel.h"

Chunk positionTrack(std::uint16_t id, const std::vector<std::pair<std::uint32_t, std::array<float, 3>>>& keys, int values)
{
    Chunk track(id);
    track.u16(0).u32(0).u32(0).u32(std::uint32_t(keys.size()));
    for (const auto& [frame, v] : keys) {
        track.u32(frame).u16(0);
        for (int i = 0; i < values; ++i) track.f32(v[i]);
    }
    return track;
}

Chunk nodeHeader(const std::string& name) { return Chunk(0xB010).text(name).u16(0).u16(0).u16(0xFFFF); }

Chunk cameraObject(const std::string& name, float bank)
{
    // 106.26 degrees across a 4:3 picture: 90 degrees high, as a scene is drawn.
    return Chunk(0x4000).text(name).add(
        Chunk(0x4700).f32(0).f32(-100).f32(20).f32(0).f32(0).f32(0).f32(bank).f32(106.260205f));
}

std::vector<std::uint8_t> make3ds(float bank, bool moving, bool strayCamera)
{
    Chunk points(0x4110);
    points.u16(4);
    for (float v : {-10.f, 0.f, -10.f, 10.f, 0.f, -10.f, 10.f, 0.f, 10.f, -10.f, 0.f, 10.f}) points.f32(v);
    Chunk faces(0x4120);
    faces.u16(2).u16(0).u16(1).u16(2).u16(0).u16(0).u16(2).u16(3).u16(0);
    Chunk box(0x4000);
    box.text("box").add(Chunk(0x4100).add(points).add(faces));
    Chunk editor(0x3D3D);
    editor.add(box).add(cameraObject("Camera01", bank));
    Chunk main(0x4D4D);
    main.add(Chunk(0x0002).u32(3)).add(editor);
    if (moving) {
        Chunk keys(0xB000);
        keys.add(Chunk(0xB008).u32(0).u32(30));
        keys.add(Chunk(0xB002).add(nodeHeader("box")).add(positionTrack(0xB020, {{0, {0, 0, 0}}})));
        Chunk eyeNode(0xB003);
        eyeNode.add(nodeHeader("Camera01"));
        if (strayCamera) eyeNode.add(cameraObject("Stray", 0));
        keys.add(eyeNode.add(positionTrack(0xB020, {{0, {0, -100, 20}}, {30, {30, -100, 20}}})));
        keys.add(Chunk(0xB004).add(nodeHeader("Camera01")).add(positionTrack(0xB020, {{0, {0, 0, 0}}, {30, {0, 0, 15}}})));
        main.add(keys);
    }
    return main.bytes();
}
