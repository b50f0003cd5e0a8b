#include "scene3d/SceneSlots.h"

float SceneSlots::fieldOfViewFor(const std::string& sceneFile)
{
    std::size_t slash = sceneFile.rfind('/');
    std::string name = sceneFile.substr(slash == std::string::npos ? 0 : slash + 1);
    if (name == "brain.h3d") return brainFieldOfView;
    if (name == "canuto.h3d") return canutoFieldOfView;
    return provaFieldOfView;
}
