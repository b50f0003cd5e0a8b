#pragma once

class Scene3D;

// The three scenes of the demo, built in memory from code. Meshes are kept to a few
// thousand faces so that immediate-mode drawing and the per-vertex glow stay smooth on a
// software renderer. Every track loops seamlessly: the last frame leads into frame 0.
namespace scenes {

// "brain_a", "brain_b" (the hemispheres) and "brain_c" (cerebellum and stem): a folded
// organic surface turning slowly, three orbiting cameras from "Camera01", five lights.
void buildBrain(Scene3D& scene);
// A tube along a winding knot; camera 0 flies through it with light 0 travelling ahead,
// camera 1 looks back, camera 2 watches from outside. Four more lights drift against the
// flight.
void buildCanuto(Scene3D& scene);
// "m_trans", a twisted star torus for the sphere-mapped chrome, over a glowing floor; eight
// lights, of which 5 and 6 are the big glows.
void buildProva(Scene3D& scene);

}  // namespace scenes
