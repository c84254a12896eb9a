/*
 * Draws into an off-screen framebuffer and copies the result to an image in main memory for
 * showing or saving. Create makes the context current through the caller's CurrentScope, and the
 * other drawing calls expect it to be current already. A frame runs from BeginScene and Clear
 * through a program, textures and DrawQuad or DrawLineStrip to EndScene, after which
 * ReadBackBuffer fills pixels_. The flag alphaWritten_ links Clear, WriteBackBuffer and
 * ReadBackBuffer: it tells whether the read-back has to force the alpha bytes.
 */
#include "GpuDevice.h"

#include "GpuInfo.h"
#include "ImageFile.h"
#include "VvWindow.h"

#include <GLES2/gl2ext.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace vvgpu {
namespace {

// These values index kStageKeys, kStageTexts and stage_, so all of them must keep the same order.
enum StageProgramIndex { kStageCopy = 0, kStagePacked422 = 1, kStageSolid = 2 };

const char *const kStageKeys[3] = {"stage.copy", "stage.uyvy", "stage.solid"};

// Frames without a program of their own: the texture's colour as it is.
const char *const kStageCopyText =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform sampler2D Samp0;\n"
    "in vec2 uvCoords0;\n"
    "layout(location = 0) out vec4 Color;\n"
    "void main() {\n"
    "    Color = vec4(texture(Samp0, uvCoords0).rgb, 1.0);\n"
    "}\n";

// Packed 4:2:2 (U, Y0, V, Y1 per texel): each pixel takes its own Y and the pair's
// U and V; the four nearest pixels are blended (bilinear, edges clamped) and the
// result converted with the BT.601 coefficients of the frame programs.
const char *const kStagePacked422Text =
    "#version 300 es\n"
    "precision highp float;\n"
    "precision highp int;\n"
    "uniform highp sampler2D Samp0;\n"
    "in vec2 uvCoords0;\n"
    "layout(location = 0) out vec4 Color;\n"
    "vec3 YuvAt(ivec2 p, ivec2 size) {\n"
    "    p = clamp(p, ivec2(0), size - 1);\n"
    "    vec4 t = texelFetch(Samp0, ivec2(p.x / 2, p.y), 0);\n"
    "    return vec3((p.x % 2 == 0) ? t.g : t.a, t.r, t.b);\n"
    "}\n"
    "void main() {\n"
    "    ivec2 texels = textureSize(Samp0, 0);\n"
    "    ivec2 size = ivec2(texels.x * 2, texels.y);\n"
    "    vec2 p = uvCoords0 * vec2(size) - 0.5;\n"
    "    vec2 base = floor(p);\n"
    "    vec2 f = p - base;\n"
    "    ivec2 i = ivec2(base);\n"
    "    vec3 top = mix(YuvAt(i, size), YuvAt(i + ivec2(1, 0), size), f.x);\n"
    "    vec3 bottom = mix(YuvAt(i + ivec2(0, 1), size), YuvAt(i + ivec2(1, 1), size), f.x);\n"
    "    vec3 s = mix(top, bottom, f.y);\n"
    "    float y = 1.1643 * (s.x - 0.0625);\n"
    "    float u = s.y - 0.5;\n"
    "    float v = s.z - 0.5;\n"
    "    Color = vec4(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u, 1.0);\n"
    "}\n";

const char *const kStageSolidText =
    "#version 300 es\n"
    "precision highp float;\n"
    "uniform vec4 vvColour;\n"
    "in vec2 uvCoords0;\n"
    "layout(location = 0) out vec4 Color;\n"
    "void main() {\n"
    "    Color = vvColour;\n"
    "}\n";

const char *const kStageTexts[3] = {kStageCopyText, kStagePacked422Text, kStageSolidText};

// Each vertex is four floats, 16 bytes: position in attribute 0, texture coordinate in attribute
// 1. The target vertex array and buffer must be bound first, because the pointers are offsets into
// the bound buffer and are recorded in the bound array.
void SetVertexLayout() {
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(float),
                          reinterpret_cast<const void *>(2 * sizeof(float)));
}

}  // namespace

std::unique_ptr<GpuDevice> GpuDevice::Create(CurrentScope &scope, uint32_t width, uint32_t height) {
    if (width == 0 || height == 0) return nullptr;
    std::unique_ptr<GpuDevice> device(new GpuDevice());
    device->context_ = GpuContext::Create();
    // Binding goes through the caller's scope, so the context stays current after return, until
    // that scope ends or switches. Every GL call below depends on it.
    if (!device->context_ || !scope.Bind(*device->context_)) return nullptr;
    // Serials start at 1 and are not reused, which tells apart devices that happen to occupy the
    // same address.
    static std::atomic<uint64_t> serials{0};
    device->serial_ = ++serials;
    device->width_ = width;
    device->height_ = height;
    // The cast makes the product size_t, so large sizes do not wrap in 32 bits.
    device->pixels_.resize(size_t(width) * height * 4);
    // image_ points into pixels_, so the vector must not be resized afterwards. Rows are packed
    // without padding: a width of 640 gives a pitch of 2560.
    device->image_ = VV_DC{device->pixels_.data(), int32_t(width * 4), int32_t(width), int32_t(height)};
    if (!device->MakeBackBuffer()) return nullptr;
    const char *renderer = reinterpret_cast<const char *>(glGetString(GL_RENDERER));
    device->rendererName_ = renderer ? renderer : "";
    device->software_ = IsSoftwareRendererName(renderer);
    device->readBgra_ = ListHasExtension(reinterpret_cast<const char *>(glGetString(GL_EXTENSIONS)),
                                         "GL_EXT_read_format_bgra");
    glGenVertexArrays(1, &device->quadArray_);
    glGenVertexArrays(1, &device->lineArray_);
    glGenBuffers(1, &device->lineBuffer_);
    // The line array records lineBuffer_ once here, so DrawLineStrip only has to refill the
    // buffer. The quad array is set up in SetQuad instead, where its buffer is replaced on each
    // call.
    glBindVertexArray(device->lineArray_);
    glBindBuffer(GL_ARRAY_BUFFER, device->lineBuffer_);
    SetVertexLayout();
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    // GL keeps an error until it is asked for, so this one check covers the calls above it.
    if (glGetError() != GL_NO_ERROR) return nullptr;
    return device;
}

GpuDevice::~GpuDevice() {
    if (!context_) return;
    // Delete the objects with this context current, then leave the thread as it
    // was (or with no context, when this one was current).
    const EGLDisplay prevDisplay = eglGetCurrentDisplay();
    const EGLSurface prevDraw = eglGetCurrentSurface(EGL_DRAW), prevRead = eglGetCurrentSurface(EGL_READ);
    const EGLContext prevContext = eglGetCurrentContext();
    const bool ours = prevContext == context_->Handle();
    // If the context cannot be made current, the GL deletes are skipped, as they would act on
    // another context or none.
    if (ours || eglMakeCurrent(context_->Display(), context_->Surface(), context_->Surface(),
                               context_->Handle())) {
        // The programs are GL objects as well, so they go while their context is current and not
        // later with the members.
        for (auto &p : stage_) p.reset();
        ReleaseBackBuffer();
        if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
        if (lineBuffer_) glDeleteBuffers(1, &lineBuffer_);
        if (quadArray_) glDeleteVertexArrays(1, &quadArray_);
        if (lineArray_) glDeleteVertexArrays(1, &lineArray_);
    }
    if (ours || prevContext == EGL_NO_CONTEXT || prevDisplay == EGL_NO_DISPLAY)
        eglMakeCurrent(context_->Display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    else
        eglMakeCurrent(prevDisplay, prevDraw, prevRead, prevContext);
    // Comes last, since the calls above still need the context's handles.
    context_.reset();
}

// Replaces the colour texture, depth buffer and framebuffer at the stored size, discarding the old
// contents. The new framebuffer stays bound with a matching viewport, even when the completeness
// check fails.
bool GpuDevice::MakeBackBuffer() {
    ReleaseBackBuffer();
    glGenTextures(1, &colour_);
    glBindTexture(GL_TEXTURE_2D, colour_);
    // Storage made this way is immutable, so a rebuild needs a new texture name.
    glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, GLsizei(width_), GLsizei(height_));
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, GLsizei(width_), GLsizei(height_));
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    const bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    alphaWritten_ = true;  // the new buffer's alpha is not known until the next clear
    return ok;
}

void GpuDevice::ReleaseBackBuffer() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (colour_) glDeleteTextures(1, &colour_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    // Zeroed names make a second call harmless and let BeginScene and the read and line calls see
    // that no buffer exists.
    framebuffer_ = colour_ = depth_ = 0;
}

DeviceState GpuDevice::TestState() {
    const DeviceState state = forcedState_;
    // A forced state is reported once; the next call returns Ok again.
    forcedState_ = DeviceState::Ok;
    return state;
}

// The size does not change, but the picture is lost, so a Clear or a full redraw has to follow.
bool GpuDevice::Reset() { return MakeBackBuffer(); }

bool GpuDevice::BeginScene() {
    if (!framebuffer_) return false;
    // Bound anew for each scene, because other code may have changed the framebuffer or viewport
    // in between.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    return true;
}

void GpuDevice::EndScene() { glUseProgram(0); }

// The colour is packed as alpha, red, green, blue from the top byte down: 0xFF800000 clears to red
// 128 / 255, about 0.502, with alpha 1.
void GpuDevice::Clear(uint32_t argb, float depth, int stencil) {
    glClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                 float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    glClearDepthf(depth);
    glClearStencil(stencil);
    // glClear obeys the colour mask, and the previous Clear left alpha masked off; without this
    // line the new alpha would not be stored.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Drawing keeps the cleared alpha: the back buffer is shown opaque whatever
    // alpha the programs write, so the read-back needs no per-pixel fix.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    // With a cleared alpha of 0xFF and alpha writes masked, the read-back finds opaque pixels and
    // can skip its loop.
    alphaWritten_ = (argb >> 24) != 0xFF;
}

// Takes four (u, v) pairs in the corner order given below and keeps them for later DrawQuad calls.
// The buffer is made anew each time, so the vertex array must record it again.
bool GpuDevice::SetQuad(const float texCoords[8]) {
    if (quadBuffer_) glDeleteBuffers(1, &quadBuffer_);
    quadBuffer_ = 0;
    // Corners top-left, top-right, bottom-left, bottom-right as a triangle strip.
    // Back-buffer row 0 is the top row, so y grows with device y.
    const float x[4] = {-1.0f, 1.0f, -1.0f, 1.0f};
    const float y[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    float vertices[16];
    for (int i = 0; i < 4; ++i) {
        vertices[i * 4 + 0] = x[i];
        vertices[i * 4 + 1] = y[i];
        vertices[i * 4 + 2] = texCoords[i * 2];
        vertices[i * 4 + 3] = texCoords[i * 2 + 1];
    }
    glGenBuffers(1, &quadBuffer_);
    glBindVertexArray(quadArray_);
    glBindBuffer(GL_ARRAY_BUFFER, quadBuffer_);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    SetVertexLayout();
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

// Draws with whatever program and textures the caller has set; before the first SetQuad it does
// nothing.
void GpuDevice::DrawQuad() {
    if (!quadBuffer_) return;
    glBindVertexArray(quadArray_);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    glBindVertexArray(0);
}

// A null texture unbinds the unit. Unit 0 is made active again because the other binds here, such
// as those in MakeBackBuffer, do not choose a unit themselves.
void GpuDevice::BindTexture(int unit, const GpuTexture *texture) {
    glActiveTexture(GLenum(GL_TEXTURE0 + unit));
    glBindTexture(GL_TEXTURE_2D, texture ? texture->Id() : 0);
    glActiveTexture(GL_TEXTURE0);
}

// Builds the program on first use and keeps it for this device. Only that first call leaves the
// program in use, so callers call Use themselves.
const GpuProgram *GpuDevice::StageProgram(int which) {
    if (stage_[which]) return stage_[which].get();
    ProgramCache &cache = ProgramCache::Instance();
    // Held until return, so looking up, compiling and reading the entry happen as one step for
    // other users of the cache.
    std::lock_guard<std::recursive_mutex> guard(cache.Lock());
    const ProgramCache::Entry *entry = cache.Find(kStageKeys[which]);
    if (!entry) entry = cache.Compile(kStageKeys[which], kStageTexts[which], nullptr);
    if (!entry) return nullptr;
    stage_[which] = GpuProgram::Create(*entry);
    if (!stage_[which]) return nullptr;
    // Uniforms are set on the program in use, so this must come before the sampler is assigned.
    stage_[which]->Use();
    if (which == kStageSolid) {
        solidColour_ = stage_[which]->Constant("vvColour");
    } else {
        GpuProgram::SetSampler(stage_[which]->Constant("Samp0"), 0);
    }
    return stage_[which].get();
}

bool GpuDevice::UseTextureStage(const GpuTexture &texture) {
    // UYVY texels each hold two pixels and need the unpacking program; other formats are drawn as
    // sampled.
    const GpuProgram *program =
        StageProgram(texture.Format() == TexFormat::UYVY ? kStagePacked422 : kStageCopy);
    if (!program) return false;
    program->Use();
    BindTexture(0, &texture);
    return true;
}

// Points are (x, y) pairs in back-buffer pixels, with row 0 at the top. Fewer than two points is a
// failure, while a strip whose points all coincide succeeds without drawing.
bool GpuDevice::DrawLineStrip(const float *points, size_t count, float width, uint32_t argb) {
    if (!points || count < 2 || !framebuffer_) return false;
    const GpuProgram *program = StageProgram(kStageSolid);
    if (!program) return false;
    // Each segment becomes a band of the given width around it (two triangles).
    lineVertices_.clear();
    const float half = width / 2.0f;
    // Scales pixels to device coordinates: at a width of 800, x = 0 becomes -1, 400 becomes 0 and
    // 800 becomes 1.
    const float sx = 2.0f / float(width_), sy = 2.0f / float(height_);
    auto push = [&](float px, float py) {
        lineVertices_.push_back(px * sx - 1.0f);
        lineVertices_.push_back(py * sy - 1.0f);
        // The solid program ignores texture coordinates, but the shared layout still expects two
        // floats in their place.
        lineVertices_.push_back(0.0f);
        lineVertices_.push_back(0.0f);
    };
    for (size_t i = 0; i + 1 < count; ++i) {
        const float x0 = points[i * 2], y0 = points[i * 2 + 1];
        const float x1 = points[i * 2 + 2], y1 = points[i * 2 + 3];
        float dx = x1 - x0, dy = y1 - y0;
        const float length = std::sqrt(dx * dx + dy * dy);
        // Repeated points have no direction, and dividing by their zero length would give NaN
        // vertices.
        if (length <= 0.0f) continue;
        dx /= length;
        dy /= length;
        // Extend the band by half the width at both ends so that corners close.
        const float ax = x0 - dx * half, ay = y0 - dy * half;
        const float bx = x1 + dx * half, by = y1 + dy * half;
        // Half the width along the segment's normal. For (10, 20) to (30, 20) at width 4, the ends
        // move to x = 8 and x = 32 and the normal is (0, 2), so the band covers y from 18 to 22.
        const float nx = -dy * half, ny = dx * half;
        push(ax + nx, ay + ny);
        push(ax - nx, ay - ny);
        push(bx + nx, by + ny);
        push(ax - nx, ay - ny);
        push(bx - nx, by - ny);
        push(bx + nx, by + ny);
    }
    if (lineVertices_.empty()) return true;
    program->Use();
    glUniform4f(solidColour_, float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glViewport(0, 0, GLsizei(width_), GLsizei(height_));
    glBindVertexArray(lineArray_);
    glBindBuffer(GL_ARRAY_BUFFER, lineBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(lineVertices_.size() * sizeof(float)), lineVertices_.data(),
                 GL_STREAM_DRAW);
    // Four floats make a vertex, so each segment adds 24 floats, or six vertices.
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(lineVertices_.size() / 4));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glUseProgram(0);
    // An error left pending by an earlier GL call would also show up here.
    return glGetError() == GL_NO_ERROR;
}

// Returns the device's own image, which the next read overwrites, so callers must not free it.
// Rows arrive top first without a flip, because SetQuad and DrawLineStrip place row 0 at device y
// = -1.
VV_DC *GpuDevice::ReadBackBuffer() {
    if (!framebuffer_) return nullptr;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // Read in the window layer's BGRA order when the driver can; else swap red and blue here.
    glReadPixels(0, 0, GLsizei(width_), GLsizei(height_), readBgra_ ? GL_BGRA_EXT : GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels_.data());
    if (glGetError() != GL_NO_ERROR) return nullptr;
    // With BGRA reading and a known opaque alpha the bytes are already right, and the pass over
    // all pixels is skipped.
    if (!readBgra_ || alphaWritten_) {
        uint8_t *p = pixels_.data();
        const bool swap = !readBgra_;
        for (size_t i = 0, n = pixels_.size(); i < n; i += 4) {
            if (swap) std::swap(p[i], p[i + 2]);
            p[i + 3] = 0xFF;
        }
    }
    return &image_;
}

// The size must equal the back buffer's and the rows must be packed, since the upload uses no row
// length. The pixels must be writable and unused by other threads meanwhile, as they are swapped
// in place.
bool GpuDevice::WriteBackBuffer(const VV_DC &image) {
    if (!colour_ || !image.pixels || image.width != int32_t(width_) || image.height != int32_t(height_) ||
        image.pitch != int32_t(width_ * 4))
        return false;
    // BGRA to RGBA in place, upload, and back, so the caller's image is unchanged.
    auto swap = [&] {
        for (int32_t y = 0; y < image.height; ++y) {
            uint8_t *row = image.pixels + size_t(y) * size_t(image.pitch);
            for (int32_t x = 0; x < image.width; ++x) std::swap(row[x * 4], row[x * 4 + 2]);
        }
    };
    swap();
    glBindTexture(GL_TEXTURE_2D, colour_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, GLsizei(width_), GLsizei(height_), GL_RGBA, GL_UNSIGNED_BYTE,
                    image.pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Swapping red and blue a second time restores the original bytes.
    swap();
    // The uploaded alpha can be anything, so the next ReadBackBuffer has to force it to 0xFF.
    alphaWritten_ = true;
    return glGetError() == GL_NO_ERROR;
}

bool GpuDevice::PresentImage(HWND window, const VV_DC &image, const RECT *source, const RECT *destination) {
    return VvWindow_Present(window, &image, source, destination) != 0;
}

// Goes through ReadBackBuffer, so the file gets opaque pixels and the image from an earlier read
// is overwritten, even when path is null.
bool GpuDevice::SaveBackBuffer(const char *path, bool bmp) {
    VV_DC *image = ReadBackBuffer();
    if (!image || !path) return false;
    return bmp ? WriteBmp(path, *image) : WriteJpeg(path, *image, 90);
}

}  // namespace vvgpu
