// The GPU device: one context with an off-screen back buffer (colour and
// 16-bit depth), the screen quad, the texture stage for frames drawn without
// a program of their own, line drawing, and presentation into windows of the
// window layer by reading the back buffer back.
#pragma once

#include "GpuContext.h"
#include "GpuProgram.h"
#include "GpuTexture.h"
#include "PlatformTypes.h"

#include <GLES3/gl3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vvgpu {

// What a device reports before each frame (the cooperative level).
enum class DeviceState { Ok, Lost, NotReset };

class GpuDevice {
public:
    // Makes a context and a width x height back buffer; null on failure. The
    // caller's scope is left with the new context current.
    static std::unique_ptr<GpuDevice> Create(CurrentScope &scope, uint32_t width, uint32_t height);
    ~GpuDevice();
    GpuDevice(const GpuDevice &) = delete;
    GpuDevice &operator=(const GpuDevice &) = delete;

    const GpuContext &Context() const { return *context_; }
    // Unique for each device made in the process, so a remade device is never
    // mistaken for the one it replaced.
    uint64_t Serial() const { return serial_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    // The rasterizer's name as the driver reports it, and whether it is a
    // software rasterizer (every pixel program then runs on the processor).
    const std::string &RendererName() const { return rendererName_; }
    bool IsSoftware() const { return software_; }

    // The device's state; a state forced by ForceState is reported once.
    DeviceState TestState();
    // Test hook: the next TestState reports this state.
    void ForceState(DeviceState state) { forcedState_ = state; }
    // Makes the back buffer anew after a lost device.
    bool Reset();

    // Directs drawing into the back buffer.
    bool BeginScene();
    void EndScene();
    // Clears colour (0xAARRGGBB), depth and stencil.
    void Clear(uint32_t argb, float depth, int stencil);

    // Sets the quad covering the whole back buffer with the texture coordinates
    // (u, v) of its top-left, top-right, bottom-left and bottom-right corners.
    bool SetQuad(const float texCoords[8]);
    bool HasQuad() const { return quadBuffer_ != 0; }
    // Draws the quad with the program in use.
    void DrawQuad();

    // Binds a texture to a texture unit (null unbinds).
    static void BindTexture(int unit, const GpuTexture *texture);
    // Selects the texture stage for the texture: its colours are drawn as they are
    // (the packed 4:2:2 format converted to RGB on the way). False when its program
    // cannot be made.
    bool UseTextureStage(const GpuTexture &texture);

    // Draws a connected line through count points (x, y in back-buffer pixels).
    bool DrawLineStrip(const float *points, size_t count, float width, uint32_t argb);

    // Reads the back buffer into the device's image (BGRA, opaque, rows top first).
    // The image stays valid until the next read or the device's end.
    VV_DC *ReadBackBuffer();
    // Writes an image of the back buffer's size into the back buffer.
    bool WriteBackBuffer(const VV_DC &image);
    // Hands an image of the back buffer to a window (null rectangles: whole).
    static bool PresentImage(HWND window, const VV_DC &image, const RECT *source, const RECT *destination);
    // Saves the back buffer as BMP (bmp true) or JPEG.
    bool SaveBackBuffer(const char *path, bool bmp);

private:
    GpuDevice() = default;
    bool MakeBackBuffer();
    void ReleaseBackBuffer();
    const GpuProgram *StageProgram(int which);

    std::unique_ptr<GpuContext> context_;
    uint32_t width_ = 0, height_ = 0;
    uint64_t serial_ = 0;
    DeviceState forcedState_ = DeviceState::Ok;
    GLuint framebuffer_ = 0, colour_ = 0, depth_ = 0;
    GLuint quadArray_ = 0, quadBuffer_ = 0;
    GLuint lineArray_ = 0, lineBuffer_ = 0;
    std::unique_ptr<GpuProgram> stage_[3];  // copy, packed 4:2:2, solid colour
    GLint solidColour_ = -1;
    std::vector<float> lineVertices_;
    std::vector<uint8_t> pixels_;
    VV_DC image_{};
    std::string rendererName_;
    bool software_ = false;
    bool readBgra_ = false;     // the driver reads the back buffer in BGRA order
    bool alphaWritten_ = false; // an image with its own alpha was written into the back buffer
};

}  // namespace vvgpu
