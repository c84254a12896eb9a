// The renderer over the GPU device layer: one device with an 800 x 640 back
// buffer, the plane textures of the current frame, the screen quad with its
// transform, and up to 32 ports drawn through their pixel programs.
#pragma once

#include "CpuFrame.h"
#include "CpuViewTable.h"
#include "DewarpMap.h"
#include "FrameFormat.h"
#include "GpuDevice.h"
#include "RenderPort.h"
#include "VideoRenderer.h"

#include <memory>
#include <vector>

namespace glimra {

// Where the views of planar 4:2:0 frames are drawn: by the pixel programs on
// the GPU device, or from remap tables on the processor. Automatic: on the
// processor when the device is a software rasterizer. The environment
// variable GLIMRA_RENDER_PATH ("gpu", "cpu", anything else automatic) sets the
// choice of new renderers.
enum class RenderPath { Auto, Gpu, Cpu };
RenderPath RenderPathSetting();

class D3D9Renderer final : public VideoRenderer {
public:
    static constexpr uint32_t kBackBufferWidth = GLM_BACKBUFFER_WIDTH;
    static constexpr uint32_t kBackBufferHeight = GLM_BACKBUFFER_HEIGHT;

    D3D9Renderer();
    ~D3D9Renderer() override;

    LONG Init(uint32_t frameFormat) override;
    BOOL Fini() override;
    BOOL UpdateFrameData(const BYTE *data, uint32_t width, uint32_t height) override;
    BOOL Display(LONG port, HWND window, const RECT *source, const RECT *destination) override;
    BOOL SetCallBack(LONG port, void *value, GLM_DRAW_CALLBACK callback, void *user) override;
    LONG Reset() override { return 0; }
    BOOL DrawLine(const GLM_POINT *start, const GLM_POINT *end, const DWORD *colour, DWORD width) override;
    BOOL DrawRect(const GLM_AREA *rect, const DWORD *colour, DWORD width) override;
    BOOL DrawCircle(const GLM_POINT *centre, LONG radiusX, LONG radiusY, const DWORD *colour,
                    DWORD width) override;
    BOOL SetDisplayRect(LONG port, const GLM_AREA *source, const GLM_AREA *destination) override;
    BOOL AddSubPort(LONG port, LONG kind) override;
    BOOL DelSubPort(LONG port) override;
    LONG SnapShot(const char *fileName, LONG bmp) override;
    BOOL SetTransform(LONG transform) override;
    BOOL FEC_UpDatePTZPosition(LONG port, float x, float y) override;
    BOOL FEC_UpDateCircyeParam(float left, float right, float top, float bottom) override;
    BOOL FEC_UpDateWideScanAngle(LONG port, float angle) override;
    BOOL FEC_UpDateRangeParam(LONG port, float zoom) override;

    // ---- inspection and test hooks (not exported) ----
    const RenderPort *Port(LONG port) const;
    bool HasDevice() const { return device_ != nullptr; }
    uint64_t DeviceSerial() const { return device_ ? device_->Serial() : 0; }
    // The next frame's device preparation sees this state (lost or not reset).
    void ForceDeviceState(vvgpu::DeviceState state);
    // Reads plane texture i back (RGBA per texel); false when it does not exist.
    bool ReadPlane(int plane, std::vector<uint8_t> &rgba, uint32_t &width, uint32_t &height);
    const float *TexCoords() const { return texCoords_; }
    int QuadBuilds() const { return quadBuilds_; }
    // The path choice (RenderPath); takes effect with the next frame.
    void SetRenderPath(RenderPath path) { path_ = path; }
    // True when frames of the current format and device are drawn on the processor.
    bool UsesCpuPath() const;
    // Waits for the background table builds of every port and takes their tables.
    void WaitForTableBuilds();
    // Tables built for a port so far (0 without processor path).
    int TableBuilds(LONG port) const;

private:
    struct PendingLine {
        size_t first, count;
        float width;
        uint32_t argb;
    };

    RenderPort *FindPort(LONG port) const;
    bool PrepareDevice(vvgpu::CurrentScope &scope);
    bool MakeDeviceObjects(vvgpu::CurrentScope &scope);
    void ReleaseDeviceObjects();
    bool MakeTextures();
    void ReleaseTextures();
    bool MakeQuad();
    void ClearWindow(HWND window);
    bool BindBackBufferScope(vvgpu::CurrentScope &scope);
    ShaderProgram *ProgramFor(LONG portIndex, RenderPort &port);
    BOOL DrawOverlay(const float *points, size_t count, const DWORD *colour, DWORD width);
    bool MakeFrameObjects();
    ViewGeometry GeometryFor(const RenderPort &port) const;
    std::shared_ptr<const RemapTable> CpuTableFor(LONG portIndex, const RenderPort &port);
    bool MakeCpuImage();
    VV_DC *DrawOnCpu(LONG portIndex, const RenderPort &port);
    // 1 when the view was drawn straight into the window's own memory, 0 when
    // it cannot be drawn, -1 when the window lends no memory of the view's size.
    int DrawOnCpuIntoWindow(LONG portIndex, const RenderPort &port, HWND window);
    // The first such view of a frame, drawn together with the views the other
    // ports showed in lent windows with the frame before (see LentView).
    int DrawPortGroup(LONG portIndex, HWND window, const RemapTable &table);
    int DrawIntoWindow(HWND window, const RemapTable &table);
    void ForgetLentView(LONG portIndex);
    VV_DC *DrawOnGpu(LONG portIndex, RenderPort &port);
    // Puts the last view drawn on the processor into the device's back buffer,
    // before something reads or draws on the back buffer itself.
    void SyncBackBuffer();

    LONG snapshotFormat_ = 0;
    int planeCount_ = 1;
    std::unique_ptr<RenderPort> ports_[kPortCount];
    uint32_t frameFormat_ = 0;
    uint32_t frameWidth_ = 0, frameHeight_ = 0;
    std::unique_ptr<vvgpu::GpuDevice> device_;
    std::unique_ptr<vvgpu::GpuTexture> planes_[16];
    std::vector<uint8_t> convert_;  // 24-bit frames converted to 32-bit
    float texCoords_[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    LONG transform_ = 1;
    int quadBuilds_ = 0;
    // Overlays drawn from inside a draw callback wait until it returns.
    int callbackDepth_ = 0;
    std::vector<float> pendingPoints_;
    std::vector<PendingLine> pendingLines_;
    // Processor path: the frame's planes, each port's table and the drawn view.
    RenderPath path_ = RenderPathSetting();
    CpuFrame cpuFrame_;
    std::unique_ptr<CpuViewTable> cpuTables_[kPortCount];
    std::vector<uint8_t> cpuPixels_;
    VV_DC cpuImage_{};
    bool cpuImagePending_ = false;  // the back buffer does not hold the last view yet
    // Set when the last view went straight into a window: the table it was
    // drawn with, to draw it again when the back buffer is needed.
    std::shared_ptr<const RemapTable> windowDrawnTable_;
    // The port group: the views that one frame feeds into lent windows. The
    // first of them that a frame displays draws the others too, as the frame
    // before showed them (window and table), so that the row workers are
    // woken once per frame; each of those ports' display then finds its view
    // in its window already, when it asks for the same window and table.
    struct LentView {
        HWND window = nullptr;
        std::shared_ptr<const RemapTable> table;
        uint64_t displayedFrame = 0;  // frameSerial_ of its last display into the window
        bool drawnAhead = false;      // the current frame's view is in the window
    };
    LentView lent_[kPortCount];
    uint64_t frameSerial_ = 0;  // frames loaded for the processor's path
    bool groupDrawn_ = false;   // the current frame's port group is drawn
};

}  // namespace glimra
