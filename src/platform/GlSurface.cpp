#include "platform/GlSurface.h"

#include "platform/Gl.h"

#include <SDL.h>

#include <cstdio>

namespace {
// Framebuffer objects are not OpenGL 1.1; the platform layer loads their entry points.
using GenFn = void (*)(GLsizei, GLuint*);
using BindFn = void (*)(GLenum, GLuint);
using StorageFn = void (*)(GLenum, GLenum, GLsizei, GLsizei);
using AttachFn = void (*)(GLenum, GLenum, GLenum, GLuint);
using StatusFn = GLenum (*)(GLenum);
using DeleteFn = void (*)(GLsizei, const GLuint*);

constexpr GLenum kFramebuffer = 0x8D40;
constexpr GLenum kRenderbuffer = 0x8D41;
constexpr GLenum kColorAttachment0 = 0x8CE0;
constexpr GLenum kDepthAttachment = 0x8D00;
constexpr GLenum kFramebufferComplete = 0x8CD5;
constexpr GLenum kRgb8 = 0x8051;
constexpr GLenum kDepthComponent16 = 0x81A5;

struct FramebufferApi {
    GenFn genFramebuffers = nullptr;
    BindFn bindFramebuffer = nullptr;
    GenFn genRenderbuffers = nullptr;
    BindFn bindRenderbuffer = nullptr;
    StorageFn renderbufferStorage = nullptr;
    AttachFn framebufferRenderbuffer = nullptr;
    StatusFn checkFramebufferStatus = nullptr;
    DeleteFn deleteFramebuffers = nullptr;
    DeleteFn deleteRenderbuffers = nullptr;

    bool load()
    {
        genFramebuffers = reinterpret_cast<GenFn>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        bindFramebuffer = reinterpret_cast<BindFn>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        genRenderbuffers = reinterpret_cast<GenFn>(SDL_GL_GetProcAddress("glGenRenderbuffers"));
        bindRenderbuffer = reinterpret_cast<BindFn>(SDL_GL_GetProcAddress("glBindRenderbuffer"));
        renderbufferStorage = reinterpret_cast<StorageFn>(SDL_GL_GetProcAddress("glRenderbufferStorage"));
        framebufferRenderbuffer =
            reinterpret_cast<AttachFn>(SDL_GL_GetProcAddress("glFramebufferRenderbuffer"));
        checkFramebufferStatus =
            reinterpret_cast<StatusFn>(SDL_GL_GetProcAddress("glCheckFramebufferStatus"));
        deleteFramebuffers = reinterpret_cast<DeleteFn>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
        deleteRenderbuffers = reinterpret_cast<DeleteFn>(SDL_GL_GetProcAddress("glDeleteRenderbuffers"));
        return genFramebuffers && bindFramebuffer && genRenderbuffers && bindRenderbuffer &&
               renderbufferStorage && framebufferRenderbuffer && checkFramebufferStatus &&
               deleteFramebuffers && deleteRenderbuffers;
    }
};

FramebufferApi fbo;
}

GlSurface::~GlSurface() { close(); }

bool GlSurface::openOffscreen(int pictureWidth, int pictureHeight)
{
    close();
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "durvo: no offscreen video: %s\n", SDL_GetError());
        return false;
    }
    sdlVideoStarted = true;
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* sdlWindow = SDL_CreateWindow("DURVO_GL 3D Engine", 0, 0, pictureWidth, pictureHeight,
                                             SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!sdlWindow) {
        std::fprintf(stderr, "durvo: no offscreen window: %s\n", SDL_GetError());
        close();
        return false;
    }
    window = sdlWindow;
    SDL_GLContext glContext = SDL_GL_CreateContext(sdlWindow);
    if (!glContext) {
        std::fprintf(stderr, "durvo: no OpenGL context: %s\n", SDL_GetError());
        close();
        return false;
    }
    context = glContext;
    width = pictureWidth;
    height = pictureHeight;
    if (!createPicture()) {
        close();
        return false;
    }
    bindPicture();
    return true;
}

bool GlSurface::createPicture()
{
    if (!fbo.load()) {
        std::fprintf(stderr, "durvo: the OpenGL driver has no framebuffer objects\n");
        return false;
    }
    fbo.genFramebuffers(1, &framebuffer);
    fbo.bindFramebuffer(kFramebuffer, framebuffer);
    fbo.genRenderbuffers(1, &colourBuffer);
    fbo.bindRenderbuffer(kRenderbuffer, colourBuffer);
    fbo.renderbufferStorage(kRenderbuffer, kRgb8, width, height);
    fbo.framebufferRenderbuffer(kFramebuffer, kColorAttachment0, kRenderbuffer, colourBuffer);
    fbo.genRenderbuffers(1, &depthBuffer);
    fbo.bindRenderbuffer(kRenderbuffer, depthBuffer);
    fbo.renderbufferStorage(kRenderbuffer, kDepthComponent16, width, height);
    fbo.framebufferRenderbuffer(kFramebuffer, kDepthAttachment, kRenderbuffer, depthBuffer);
    if (fbo.checkFramebufferStatus(kFramebuffer) != kFramebufferComplete) {
        std::fprintf(stderr, "durvo: the picture framebuffer is incomplete\n");
        return false;
    }
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return true;
}

void GlSurface::bindPicture()
{
    fbo.bindFramebuffer(kFramebuffer, framebuffer);
    glViewport(0, 0, width, height);
}

void GlSurface::readPicture(std::uint8_t* rgb)
{
    fbo.bindFramebuffer(kFramebuffer, framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb);
}

void GlSurface::close()
{
    if (context) {
        if (framebuffer) {
            fbo.bindFramebuffer(kFramebuffer, 0);
            fbo.deleteFramebuffers(1, &framebuffer);
            fbo.deleteRenderbuffers(1, &colourBuffer);
            fbo.deleteRenderbuffers(1, &depthBuffer);
        }
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    }
    if (window) SDL_DestroyWindow(static_cast<SDL_Window*>(window));
    if (sdlVideoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    framebuffer = colourBuffer = depthBuffer = 0;
    context = nullptr;
    window = nullptr;
    sdlVideoStarted = false;
    width = height = 0;
}
