#pragma once

// The commands of durvo-tool. Each takes the arguments after its name and returns the exit
// code: 0 done, 2 bad arguments or a file that cannot be read or is not of its format.
int runMarks(int argc, char** argv);
int runMarksBuild(int argc, char** argv);
int runEvents(int argc, char** argv);
int runTracks(int argc, char** argv);
int runRocketExport(int argc, char** argv);
int runRocketImport(int argc, char** argv);
// Exit code 1 when the demo folder has a problem.
int runCheck(int argc, char** argv);
int runJpeg(int argc, char** argv);
int runH2d(int argc, char** argv);
int runH2dPack(int argc, char** argv);
int runH2dExtract(int argc, char** argv);
int runH3d(int argc, char** argv);
int runH3dImport(int argc, char** argv);
int runH3dExport(int argc, char** argv);
int runH3dEdit(int argc, char** argv);
int runH3dExtract(int argc, char** argv);
