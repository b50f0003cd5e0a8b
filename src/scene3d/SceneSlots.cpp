#include "scene3d/SceneSlots.h"

SceneSlots::Slot SceneSlots::named(const std::string& name)
{
    if (name == "prova") return Slot::prova;
    if (name == "brain") return Slot::brain;
    if (name == "canuto") return Slot::canuto;
    return Slot::none;
}

SceneSlots::Slot SceneSlots::ofFile(const std::string& sceneFile)
{
    std::size_t slash = sceneFile.rfind('/');
    std::string name = sceneFile.substr(slash == std::string::npos ? 0 : slash + 1);
    std::size_t dot = name.rfind(".h3d");
    return dot != std::string::npos && dot + 4 == name.size() ? named(name.substr(0, dot)) : Slot::none;
}

float SceneSlots::fieldOfView(Slot slot)
{
    if (slot == Slot::brain) return brainFieldOfView;
    if (slot == Slot::canuto) return canutoFieldOfView;
    return provaFieldOfView;
}
