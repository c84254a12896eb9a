/*
 * Takes frames and draws them per port along one of two routes. UpdateFrameData makes the device
 * when there is none, then puts the frame into textures or, when UsesCpuPath holds, into
 * cpuFrame_; Display draws that frame with a shader program or a remap table and shows it in the
 * window. Pictures drawn on the processor bypass the device's back buffer, so cpuImagePending_
 * marks it as stale until SyncBackBuffer or a GPU draw settles it. Init must come first, because
 * frames are refused without port 0, and Display returns 0 until a frame has brought the device
 * into being.
 */
#include "D3D9Renderer.h"

#include "CpuSampler.h"
#include "FecGeometry.h"
#include "VvWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace glimra {
namespace {

using vvgpu::CurrentScope;
using vvgpu::DeviceState;
using vvgpu::GpuDevice;

// Texture coordinates (u, v) of the top-left, top-right, bottom-left and
// bottom-right corners for transforms 1 to 6.
const float kTransforms[6][8] = {
    {0, 0, 1, 0, 0, 1, 1, 1},  // unchanged
    {0, 1, 0, 0, 1, 1, 1, 0},  // turned a quarter clockwise
    {1, 1, 0, 1, 1, 0, 0, 0},  // turned a half
    {1, 0, 1, 1, 0, 0, 0, 1},  // turned a quarter counter-clockwise
    {0, 1, 1, 1, 0, 0, 1, 0},  // upside down
    {1, 0, 0, 0, 1, 1, 0, 1},  // mirrored left to right
};

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// A fortieth of a full turn in radians: 40 steps of 0.15707964 make 6.2831856, which closes the
// ellipse in DrawCircle.
constexpr double kEllipseStep = 0.15707964;

// Swaps the lowest and third bytes and forces the top one to 0xFF, whatever the caller had there:
// 0x000000FF becomes 0xFFFF0000. A null colour gives opaque white.
uint32_t OverlayColour(const DWORD *colour) {
    if (!colour) return 0xFFFFFFFFu;
    const uint32_t c = *colour;
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

bool InPortRange(LONG port) { return port >= 0 && port < kPortCount; }

// Gives an empty pointer instead of throwing when memory is short, so callers test the result
// before they replace anything.
std::unique_ptr<RenderPort> NewPort(float zoom, int32_t kind) {
    std::unique_ptr<RenderPort> p(new (std::nothrow) RenderPort());
    if (p) {
        p->fZoom = zoom;
        p->kind = kind;
    }
    return p;
}

// Stores x, y, width, height as left, top, right, bottom (64-bit sums, clamped).
RECT ToRect(const GLM_AREA &a) {
    auto clamp = [](int64_t v) {
        return LONG(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
    };
    // The sums are made in 64 bits because x + width can pass the 32-bit range: x = 2147483647
    // with width 1 gives right = 2147483647 instead of wrapping to a negative edge.
    return RECT{a.x, a.y, clamp(int64_t(a.x) + a.width), clamp(int64_t(a.y) + a.height)};
}

}  // namespace

// An unset variable and any word other than the exact lower-case "gpu" or "cpu" both mean Auto,
// where UsesCpuPath decides by the device.
RenderPath RenderPathSetting() {
    const char *value = std::getenv("GLIMRA_RENDER_PATH");
    if (value && std::strcmp(value, "gpu") == 0) return RenderPath::Gpu;
    if (value && std::strcmp(value, "cpu") == 0) return RenderPath::Cpu;
    return RenderPath::Auto;
}

D3D9Renderer::D3D9Renderer() = default;

D3D9Renderer::~D3D9Renderer() {
    // The handle calls Fini first; this only makes sure no GPU object outlives its context.
    if (device_) Fini();
}

// An index out of range and an unused slot both give null, so callers need one test for both.
RenderPort *D3D9Renderer::FindPort(LONG port) const { return InPortRange(port) ? ports_[port].get() : nullptr; }

const RenderPort *D3D9Renderer::Port(LONG port) const { return FindPort(port); }

// False when there is no device yet. Init and Fini ignore the result because they must also work
// without one; code that draws must not go on after false.
bool D3D9Renderer::BindBackBufferScope(CurrentScope &scope) { return device_ && scope.Bind(device_->Context()); }

// ---------------------------------------------------------------- lifecycle

LONG D3D9Renderer::Init(uint32_t frameFormat) {
    // Returns GLM_ERR_NO_DEVICE without a GPU, 0 when the port cannot be allocated, else 1. The
    // new port is allocated before anything old is dropped, so a failure leaves the renderer as it
    // was.
    if (!vvgpu::GpuAvailable()) return GLM_ERR_NO_DEVICE;
    CurrentScope scope;
    BindBackBufferScope(scope);
    std::unique_ptr<RenderPort> port = NewPort(0.0f, 0);
    if (!port) return 0;
    // A new format needs other textures and programs: drop those of the old one,
    // so that no plane is uploaded into a texture of another layout.
    if (frameFormat_ != 0 && frameFormat != frameFormat_) {
        ReleaseTextures();
        for (auto &p : ports_) {
            if (!p) continue;
            p->program.reset();
            p->prepared = false;
        }
    }
    ports_[0] = std::move(port);
    // The table and the lent view belong to the port just replaced; sub-ports keep theirs.
    cpuTables_[0].reset();
    ForgetLentView(0);
    frameFormat_ = frameFormat;
    return 1;
}

// The order matters: programs and textures are released while the device's context is bound, and
// the device goes last. The frame format and texture coordinates are kept.
BOOL D3D9Renderer::Fini() {
    CurrentScope scope;
    BindBackBufferScope(scope);
    for (auto &p : ports_) {
        if (p) {
            p->program.reset();
            p->prepared = false;
        }
        p.reset();
    }
    convert_.clear();
    // clear() alone would keep the memory of the largest frame converted so far.
    convert_.shrink_to_fit();
    for (auto &t : cpuTables_) t.reset();
    for (LentView &v : lent_) v = LentView{};
    windowDrawnTable_.reset();
    cpuFrame_.Clear();
    cpuImagePending_ = false;
    ReleaseTextures();
    device_.reset();
    return 1;
}

void D3D9Renderer::ReleaseTextures() {
    for (auto &t : planes_) t.reset();
}

// Fills only the empty slots, so calling it for every frame is cheap and a call that failed half
// way is completed by the next. A texture already held is not checked for size or format, so
// whoever changes either must call ReleaseTextures first.
bool D3D9Renderer::MakeTextures() {
    const FrameFormatInfo *info = FindFrameFormat(frameFormat_);
    if (!info || frameWidth_ == 0 || frameHeight_ == 0) return false;
    for (int i = 0; i < info->planeCount; ++i) {
        if (planes_[i]) continue;
        const PlaneLayout &plane = info->planes[i];
        planes_[i] = vvgpu::GpuTexture::Create(plane.texture, PlaneWidth(plane, frameWidth_),
                                                PlaneHeight(plane, frameHeight_));
        if (!planes_[i]) return false;
    }
    // Set only once every plane exists; ProgramFor hands this count to Prepare.
    planeCount_ = info->planeCount;
    return true;
}

bool D3D9Renderer::MakeQuad() {
    if (!device_) return false;
    // Counts attempts made with a device, whether or not SetQuad succeeds.
    ++quadBuilds_;
    return device_->SetQuad(texCoords_);
}

// The device has to exist before MakeFrameObjects runs, because in Auto mode the choice between
// textures and processor memory asks the device whether it is software.
bool D3D9Renderer::MakeDeviceObjects(CurrentScope &scope) {
    if (!device_) {
        device_ = GpuDevice::Create(scope, kBackBufferWidth, kBackBufferHeight);
        if (!device_) return false;
    }
    if (!MakeQuad()) return false;
    return MakeFrameObjects();
}

// CpuFrame holds separate Y, U and V input planes, hence the test for three. In Auto mode the
// answer is false while there is no device, so ask after PrepareDevice when a frame arrives.
bool D3D9Renderer::UsesCpuPath() const {
    const FrameFormatInfo *info = FindFrameFormat(frameFormat_);
    if (!info || !info->fisheye || info->planeCount != 3) return false;
    return path_ == RenderPath::Cpu || (path_ == RenderPath::Auto && device_ && device_->IsSoftware());
}

// Frames drawn on the processor keep their planes in memory, not in textures.
bool D3D9Renderer::MakeFrameObjects() { return UsesCpuPath() ? true : MakeTextures(); }

void D3D9Renderer::ReleaseDeviceObjects() {
    // Called with the old device's context current: its objects go with it.
    ReleaseTextures();
    // The program objects stay with their ports and give up just their device part; ProgramFor
    // calls Rebind with the current device before each use.
    for (auto &p : ports_)
        if (p && p->program) p->program->ReleaseDeviceObject();
    device_.reset();
}

// Brings the device into a usable state before an upload. A device that must be replaced is
// released and rebuilt whole, and MakeDeviceObjects then also makes the frame objects; in the
// other cases only missing textures are added, for instance after a change of frame size.
bool D3D9Renderer::PrepareDevice(CurrentScope &scope) {
    if (device_) {
        switch (device_->TestState()) {
            case DeviceState::Lost:
                device_->Reset();  // whatever it gives, the frame goes on to the upload
                break;
            case DeviceState::NotReset:
                ReleaseDeviceObjects();
                return MakeDeviceObjects(scope);
            case DeviceState::Ok:
                break;
        }
        return MakeFrameObjects();
    }
    return MakeDeviceObjects(scope);
}

void D3D9Renderer::ForceDeviceState(DeviceState state) {
    if (device_) device_->ForceState(state);
}

bool D3D9Renderer::ReadPlane(int plane, std::vector<uint8_t> &rgba, uint32_t &width, uint32_t &height) {
    // An empty slot gives false, as when no texture has been made for that plane.
    if (plane < 0 || plane >= 16 || !planes_[plane] || !device_) return false;
    CurrentScope scope;
    if (!BindBackBufferScope(scope)) return false;
    return planes_[plane]->ReadBack(rgba, width, height);
}

// ---------------------------------------------------------------- frames

BOOL D3D9Renderer::UpdateFrameData(const BYTE *data, uint32_t width, uint32_t height) {
    // All checks on the arguments come before any member changes, so a refused frame leaves the
    // previous one in place. The data comes without a length: it must hold a whole frame of this
    // size in the current format.
    if (width == 0 || height == 0 || !data || !ports_[0]) return 0;
    const FrameFormatInfo *info = FindFrameFormat(frameFormat_);
    if (!info || width > kMaxFrameSide || height > kMaxFrameSide) return 0;
    for (int i = 0; i < info->planeCount; ++i) {
        const PlaneLayout &plane = info->planes[i];
        if (PlaneWidth(plane, width) == 0 || PlaneHeight(plane, height) == 0) return 0;
    }

    CurrentScope scope;
    BindBackBufferScope(scope);
    // MakeTextures keeps the textures it finds, so those of the old size have to go before it
    // runs.
    if ((frameWidth_ != 0 || frameHeight_ != 0) && (width != frameWidth_ || height != frameHeight_))
        ReleaseTextures();
    // Stored before PrepareDevice, which sizes the textures from these members.
    frameWidth_ = width;
    frameHeight_ = height;
    if (!PrepareDevice(scope)) return 0;

    if (UsesCpuPath()) {
        if (!cpuFrame_.Load(*info, data, width, height)) return 0;
        // The serial moves on only for a frame that was really loaded. Views drawn ahead show the
        // previous frame, so their marks are cleared, and the next display may draw a group again.
        ++frameSerial_;
        groupDrawn_ = false;
        for (LentView &v : lent_) v.drawnAhead = false;
        return 1;
    }

    const BYTE *source = data;
    if (info->bottomUp24) {
        // Computed in 64 bits so that large sides cannot overflow. The buffer only grows, so
        // frames of a steady size reuse it.
        const uint64_t bytes = uint64_t(width) * height * 4;
        try {
            if (convert_.size() < bytes) convert_.resize(bytes);
        } catch (const std::bad_alloc &) {
            return 0;
        }
        const uint64_t inRow = uint64_t(width) * 3, outRow = uint64_t(width) * 4;
        for (uint64_t r = 0; r < height; ++r) {
            // Turns the picture upright while widening three bytes to four: with height 4, output
            // row 0 is read from input row 3. Input rows are taken as width * 3 bytes with no
            // padding, so at width 1920 rows lie 5760 bytes apart going in and 7680 coming out.
            const BYTE *in = data + (height - 1 - r) * inRow;
            BYTE *out = convert_.data() + r * outRow;
            for (uint64_t x = 0; x < width; ++x) {
                out[x * 4 + 0] = in[x * 3 + 0];
                out[x * 4 + 1] = in[x * 3 + 1];
                out[x * 4 + 2] = in[x * 3 + 2];
                out[x * 4 + 3] = 0xFF;
            }
        }
        source = convert_.data();
    }
    for (int i = 0; i < info->planeCount; ++i) {
        if (!planes_[i]) continue;
        // A plane that cannot be written is skipped; the frame still counts as taken.
        planes_[i]->Upload(source + PlaneOffsetBytes(info->planes[i].offset, width, height));
    }
    return 1;
}

// ---------------------------------------------------------------- display

ShaderProgram *D3D9Renderer::ProgramFor(LONG portIndex, RenderPort &port) {
    // Sub-ports of kind 0 show port 0's program; port 0's is prepared here when it
    // has not been displayed yet.
    RenderPort *owner = (portIndex != 0 && port.kind == 0) ? ports_[0].get() : &port;
    if (!owner) return nullptr;
    if (!owner->program) {
        owner->program.reset(new (std::nothrow) ShaderProgram());
        if (!owner->program) return nullptr;
    }
    // A program that fails to prepare stays in its port unprepared, so the next display tries
    // again. The owner's kind selects the program, not that of the port being shown.
    if (!owner->program->Prepared() &&
        !owner->program->Prepare(device_.get(), planeCount_, frameFormat_, owner->kind))
        return nullptr;
    owner->prepared = true;
    if (!owner->program->Rebind(device_.get())) return nullptr;
    return owner->program.get();
}

BOOL D3D9Renderer::Display(LONG portIndex, HWND window, const RECT *source, const RECT *destination) {
    RenderPort *port = FindPort(portIndex);
    if (!port || !device_ || !window) return 0;
    CurrentScope scope;
    if (!BindBackBufferScope(scope)) return 0;

    // Rectangles passed here replace the stored ones for this call alone; the port's own stay
    // unchanged.
    std::optional<RECT> src = source ? std::optional<RECT>(*source) : port->source;
    std::optional<RECT> dst = port->destination;
    if (destination) {
        dst = *destination;
        // A destination whose right or bottom is 0 also asks for the window to be cleared first.
        if (destination->right == 0 || destination->bottom == 0) port->clearNeeded = true;
    }
    // Cleared before drawing, since a picture shown in part of the window would leave older pixels
    // around it.
    if (port->clearNeeded) {
        ClearWindow(window);
        port->clearNeeded = false;
    }
    // Remembered so that SetDisplayRect's clear command and DelSubPort can blank the window later.
    port->lastWindow = window;

    // Frames drawn on the processor leave the device's back buffer as it was;
    // it is brought up to date when something uses it. A whole view shown
    // unscaled, with no drawing callback, goes straight into the window when
    // the window lends its memory.
    if (UsesCpuPath() && !port->callback && !src && !dst) {
        const int drawn = DrawOnCpuIntoWindow(portIndex, *port, window);
        // 1 is drawn and 0 is a failure that ends the display; a negative value means the window
        // did not lend its memory, and the picture is then drawn into cpuPixels_ and presented
        // below.
        if (drawn >= 0) return drawn;
    }
    VV_DC *image = UsesCpuPath() ? DrawOnCpu(portIndex, *port) : DrawOnGpu(portIndex, *port);
    if (!image) return 0;
    if (port->callback) {
        // Copied out first because the callback may delete or change the port.
        GLM_DRAW_CALLBACK callback = port->callback;
        void *user = port->callbackUser;
        void *value = port->callbackValue;
        // The callback may itself call Display. Only the outermost call empties the lists and
        // draws from them, so lines queued by an inner call are kept until the outer callback
        // returns.
        if (callbackDepth_++ == 0) {
            pendingPoints_.clear();
            pendingLines_.clear();
        }
        callback(user, portIndex, value, image, LONG(kBackBufferWidth), LONG(kBackBufferHeight));
        // The port may be gone now; only the device and the image are used below.
        if (--callbackDepth_ == 0 && !pendingLines_.empty() && device_) {
            // The lines are drawn on the back buffer, so the image goes there first: the callback
            // may have changed its pixels, a nested display may have drawn over the buffer, and a
            // processor-drawn image was never in it. The result is then read back for presenting.
            device_->WriteBackBuffer(*image);
            cpuImagePending_ = false;
            for (const PendingLine &line : pendingLines_)
                device_->DrawLineStrip(pendingPoints_.data() + line.first, line.count, line.width, line.argb);
            pendingLines_.clear();
            image = device_->ReadBackBuffer();
            if (!image) return 0;
        }
    }
    GpuDevice::PresentImage(window, *image, src ? &*src : nullptr, dst ? &*dst : nullptr);
    return 1;
}

// Needs the device's context bound by the caller. The program is obtained before BeginScene, so a
// failure there leaves no scene open.
VV_DC *D3D9Renderer::DrawOnGpu(LONG portIndex, RenderPort &port) {
    const FrameFormatInfo *info = FindFrameFormat(frameFormat_);
    ShaderProgram *program = nullptr;
    if (info && info->needsProgram) {
        program = ProgramFor(portIndex, port);
        if (!program) return nullptr;
    }

    if (!device_->BeginScene()) return nullptr;
    device_->Clear(kOpaqueBlack, 1.0f, 0);
    if (program) {
        const vvgpu::GpuTexture *planes[16];
        for (int i = 0; i < 16; ++i) planes[i] = planes_[i].get();
        program->Apply(planes);
        // A sub-port of kind 0 borrows port 0's program, so it must not write its own constants
        // into it.
        const bool ownProgram = portIndex == 0 || port.kind != 0;
        if (ownProgram) {
            if (IsPtzKind(port.kind)) {
                program->SetConstant(port.fHAngleCos, kHAngleCos);
                program->SetConstant(port.fHAngleSin, kHAngleSin);
                program->SetConstant(port.fVAngleCos, kVAngleCos);
                program->SetConstant(port.fVAngleSin, kVAngleSin);
                program->SetConstant(port.fZoom, kZoom);
            } else if (IsPanoramaKind(port.kind)) {
                program->SetConstant(port.fAngle, kAngle);
            }
            if (const RenderPort *main = ports_[0].get()) {
                program->SetConstant(main->fRX1, kRX1);
                program->SetConstant(main->fRX2, kRX2);
                program->SetConstant(main->fRY1, kRY1);
                program->SetConstant(main->fRY2, kRY2);
            }
        }
        device_->DrawQuad();
    } else if (planes_[0] && device_->UseTextureStage(*planes_[0])) {
        device_->DrawQuad();
    }
    device_->EndScene();
    // The back buffer now holds a newer picture; a pending processor image must not be copied over
    // it by SyncBackBuffer.
    cpuImagePending_ = false;
    return device_->ReadBackBuffer();
}

std::shared_ptr<const RemapTable> D3D9Renderer::CpuTableFor(LONG portIndex, const RenderPort &port) {
    if (cpuFrame_.Empty()) return nullptr;
    // The slot is made on first use and emptied whenever its port is replaced or deleted, so a
    // table never passes to another port.
    std::unique_ptr<CpuViewTable> &slot = cpuTables_[portIndex];
    if (!slot) {
        slot.reset(new (std::nothrow) CpuViewTable());
        if (!slot) return nullptr;
    }
    // Changed() is the permission to defer: with moving pictures a moved view may still get its
    // old table for now, with a still one the new table is built before this returns.
    return slot->Get(GeometryFor(port), cpuFrame_.Changed());
}

bool D3D9Renderer::MakeCpuImage() {
    // Allocated once at a fixed size; later calls stop here, so the pixel pointer kept in
    // cpuImage_ stays valid.
    if (!cpuPixels_.empty()) return true;
    try {
        cpuPixels_.resize(size_t(kBackBufferWidth) * kBackBufferHeight * 4);
    } catch (const std::bad_alloc &) {
        return false;
    }
    cpuImage_ = VV_DC{cpuPixels_.data(), int32_t(kBackBufferWidth * 4), int32_t(kBackBufferWidth),
                      int32_t(kBackBufferHeight)};
    return true;
}

VV_DC *D3D9Renderer::DrawOnCpu(LONG portIndex, const RenderPort &port) {
    const std::shared_ptr<const RemapTable> table = CpuTableFor(portIndex, port);
    if (!table || !MakeCpuImage()) return nullptr;
    SampleView(*table, cpuFrame_, cpuPixels_.data(), size_t(cpuImage_.pitch), ViewStore::Cached);
    cpuImagePending_ = true;
    // cpuPixels_ now holds the picture itself, so SyncBackBuffer can copy it without drawing
    // again.
    windowDrawnTable_.reset();
    return &cpuImage_;
}

// Returns 1 when the window shows the view, 0 when there is no table and -1 when the window does
// not lend its memory.
int D3D9Renderer::DrawOnCpuIntoWindow(LONG portIndex, const RenderPort &port, HWND window) {
    std::shared_ptr<const RemapTable> table = CpuTableFor(portIndex, port);
    if (!table) return 0;
    LentView &mine = lent_[portIndex];
    // Work done ahead counts only if window and table are still the same. A view moved since then
    // may have another table, and is drawn again.
    const bool drawnAhead = mine.drawnAhead && mine.window == window && mine.table == table;
    // Cleared on use, so a second display of the same frame draws again.
    mine.drawnAhead = false;
    if (!drawnAhead) {
        // The first display of a frame that finds nothing drawn ahead draws the whole group; later
        // ones for that frame draw their own view alone.
        const int drawn = groupDrawn_ ? DrawIntoWindow(window, *table) : DrawPortGroup(portIndex, window, *table);
        if (drawn <= 0) {
            // Takes the port out of later groups until it has been drawn into a window again.
            ForgetLentView(portIndex);
            return drawn;
        }
    }
    mine.window = window;
    mine.table = table;
    mine.displayedFrame = frameSerial_;
    cpuImagePending_ = true;
    // Together with cpuImagePending_ this tells SyncBackBuffer that no copy of the picture exists
    // in cpuPixels_, and which table would draw it again.
    windowDrawnTable_ = std::move(table);
    return 1;
}

int D3D9Renderer::DrawIntoWindow(HWND window, const RemapTable &table) {
    VV_DRAW_SURFACE surface{};
    if (!VvWindow_BeginDraw(window, LONG(kBackBufferWidth), LONG(kBackBufferHeight), &surface)) return -1;
    // Nothing reads the window's memory soon: the rows bypass the caches.
    SampleView(table, cpuFrame_, surface.image.pixels, size_t(surface.image.pitch), ViewStore::Streamed);
    VvWindow_EndDraw(&surface);
    return 1;
}

// Draws the asking port together with those expected to be displayed next. With ports 0 to 3 shown
// on every frame, port 0's display draws all four, and the other three find drawnAhead set and
// return without drawing.
int D3D9Renderer::DrawPortGroup(LONG portIndex, HWND window, const RemapTable &table) {
    // Set before any window is asked for, so a group that fails is not tried again for the same
    // frame.
    groupDrawn_ = true;
    struct Member {
        LONG port;
        HWND window;
        const RemapTable *table;
        VV_DRAW_SURFACE surface;
    };
    Member members[kPortCount];
    size_t count = 0;
    // The asking port goes in first, so its window wins over another port showing the same one.
    // Table pointers stay good because the caller holds this table and lent_ holds the others.
    members[count++] = Member{portIndex, window, &table, {}};
    for (LONG q = 0; q < kPortCount; ++q) {
        const LentView &v = lent_[q];
        const RenderPort *p = ports_[q].get();
        // Joins only if shown on the frame just before: a port last displayed on frame 7 joins the
        // group of frame 8 but not that of frame 9. Serial 0 means not displayed, and needs its
        // own test because 0 + 1 would match frame 1. Ports with a callback or rectangles cannot
        // go straight into a window.
        if (q == portIndex || !p || !v.table || v.displayedFrame == 0 || v.displayedFrame + 1 != frameSerial_ ||
            p->callback || p->source || p->destination || v.table->geometry.frameWidth != cpuFrame_.Width() ||
            v.table->geometry.frameHeight != cpuFrame_.Height())
            continue;
        // A window that two ports show is drawn by its displays only.
        bool shared = false;
        for (size_t i = 0; i < count && !shared; ++i) shared = members[i].window == v.window;
        if (!shared) members[count++] = Member{q, v.window, v.table.get(), {}};
    }
    // Windows are lent in the order of their handles: a thread that holds
    // several at once never waits for one that another such thread holds while
    // that one waits for a window it holds.
    std::sort(members, members + count, [](const Member &a, const Member &b) {
        return reinterpret_cast<uintptr_t>(a.window) < reinterpret_cast<uintptr_t>(b.window);
    });
    // SampleViews draws nothing when given more than 32 views, so kPortCount must stay within that
    // limit.
    ViewTarget targets[kPortCount];
    size_t lent = 0;
    for (size_t i = 0; i < count; ++i) {
        Member &m = members[i];
        if (VvWindow_BeginDraw(m.window, LONG(kBackBufferWidth), LONG(kBackBufferHeight), &m.surface))
            targets[lent++] = ViewTarget{m.table, m.surface.image.pixels, size_t(m.surface.image.pitch)};
    }
    // Nothing reads the windows' memory soon: the rows bypass the caches.
    if (lent > 0) SampleViews(targets, lent, cpuFrame_, ViewStore::Streamed);
    // Stays -1 if the asking port's own window was not lent, even when others were drawn; the
    // caller then falls back to presenting an image.
    int result = -1;
    for (size_t i = 0; i < count; ++i) {
        Member &m = members[i];
        // Surfaces start out empty, and a set lender marks those that were lent and must be given
        // back with VvWindow_EndDraw.
        if (!m.surface.lender) continue;
        VvWindow_EndDraw(&m.surface);
        if (m.port == portIndex)
            result = 1;
        else
            lent_[m.port].drawnAhead = true;
    }
    return result;
}

void D3D9Renderer::ForgetLentView(LONG portIndex) {
    if (InPortRange(portIndex)) lent_[portIndex] = LentView{};
}

// The geometry of the program that the port's display would run: sub-ports of
// kind 0 show port 0's plain program; the circle is port 0's for every port.
ViewGeometry D3D9Renderer::GeometryFor(const RenderPort &port) const {
    ViewGeometry g;
    g.program = ChooseProgram(frameFormat_, port.kind);
    if (IsPtzKind(port.kind)) {
        g.constants[kHAngleCos] = port.fHAngleCos;
        g.constants[kHAngleSin] = port.fHAngleSin;
        g.constants[kVAngleCos] = port.fVAngleCos;
        g.constants[kVAngleSin] = port.fVAngleSin;
        g.constants[kZoom] = port.fZoom;
    } else if (IsPanoramaKind(port.kind)) {
        g.constants[kAngle] = port.fAngle;
    }
    // The plain program gets no circle here, so a change of circle does not alter its geometry and
    // costs it no new table.
    if (g.program != ProgramId::PlainPlanar) {
        if (const RenderPort *main = ports_[0].get()) {
            g.constants[kRX1] = main->fRX1;
            g.constants[kRX2] = main->fRX2;
            g.constants[kRY1] = main->fRY1;
            g.constants[kRY2] = main->fRY2;
        }
    }
    std::memcpy(g.texCoords, texCoords_, sizeof texCoords_);
    g.frameWidth = cpuFrame_.Width();
    g.frameHeight = cpuFrame_.Height();
    g.viewWidth = kBackBufferWidth;
    g.viewHeight = kBackBufferHeight;
    return g;
}

// Call with the device's context bound, before anything reads or draws on the back buffer. It does
// nothing when the buffer is already current.
void D3D9Renderer::SyncBackBuffer() {
    if (!cpuImagePending_ || !device_) return;
    if (windowDrawnTable_) {
        // The view went into a window only: draw it again, from the frame held
        // now (a table made for other frame sizes is not used on it).
        const std::shared_ptr<const RemapTable> table = std::move(windowDrawnTable_);
        // Cleared ahead of the early return: if the view cannot be drawn again, the back buffer
        // keeps what it held and no later call retries.
        cpuImagePending_ = false;
        if (table->geometry.frameWidth != cpuFrame_.Width() || table->geometry.frameHeight != cpuFrame_.Height() ||
            !MakeCpuImage())
            return;
        SampleView(*table, cpuFrame_, cpuPixels_.data(), size_t(cpuImage_.pitch), ViewStore::Cached);
    }
    device_->WriteBackBuffer(cpuImage_);
    cpuImagePending_ = false;
}

void D3D9Renderer::WaitForTableBuilds() {
    for (auto &t : cpuTables_)
        if (t) t->WaitForBuild();
}

int D3D9Renderer::TableBuilds(LONG port) const {
    // The count belongs to the slot's table object, so it starts again from 0 after the port is
    // replaced or deleted.
    return InPortRange(port) && cpuTables_[port] ? cpuTables_[port]->Builds() : 0;
}

void D3D9Renderer::ClearWindow(HWND window) {
    if (!device_ || !window || !device_->BeginScene()) return;
    // Clearing goes through the back buffer, which is now black; a pending older picture must not
    // be copied over it. The caller has to have bound the context.
    cpuImagePending_ = false;
    device_->Clear(kOpaqueBlack, 1.0f, 0);
    device_->EndScene();
    if (VV_DC *image = device_->ReadBackBuffer()) GpuDevice::PresentImage(window, *image, nullptr, nullptr);
}

BOOL D3D9Renderer::SetCallBack(LONG portIndex, void *value, GLM_DRAW_CALLBACK callback, void *user) {
    RenderPort *port = FindPort(portIndex);
    if (!port) return 0;
    port->callbackValue = value;
    port->callback = callback;
    port->callbackUser = user;
    // A view drawn ahead would lack what the callback adds, so the port leaves the group.
    ForgetLentView(portIndex);
    return 1;
}

BOOL D3D9Renderer::SetDisplayRect(LONG portIndex, const GLM_AREA *source, const GLM_AREA *destination) {
    RenderPort *port = FindPort(portIndex);
    if (!port) return 0;
    if (source && source->width == 0 && source->height != 0) {
        // A command, not a rectangle: height 255 clears the port's last window.
        ForgetLentView(portIndex);
        // Other heights with width 0 are accepted and clear nothing. The stored rectangles stay as
        // they were, and a source with both sides 0 is not a command but is stored below.
        if (source->height == 255 && port->lastWindow) {
            CurrentScope scope;
            if (BindBackBufferScope(scope)) ClearWindow(port->lastWindow);
        }
        return 1;
    }
    ForgetLentView(portIndex);
    // A null argument removes the stored rectangle.
    port->source = source ? std::optional<RECT>(ToRect(*source)) : std::nullopt;
    port->destination = destination ? std::optional<RECT>(ToRect(*destination)) : std::nullopt;
    port->clearNeeded = true;
    return 1;
}

// ---------------------------------------------------------------- ports

BOOL D3D9Renderer::AddSubPort(LONG portIndex, LONG kind) {
    // Slot 0 belongs to Init, and a slot in use is refused until DelSubPort has emptied it.
    if (portIndex <= 0 || portIndex >= kPortCount || ports_[portIndex]) return 0;
    std::unique_ptr<RenderPort> port = NewPort(4.5f, kind);
    if (!port) return 0;
    ports_[portIndex] = std::move(port);
    cpuTables_[portIndex].reset();
    ForgetLentView(portIndex);
    return 1;
}

// Also accepts port 0; frames are then refused until Init makes it anew. The window is blanked and
// the program released while the context is bound.
BOOL D3D9Renderer::DelSubPort(LONG portIndex) {
    RenderPort *port = FindPort(portIndex);
    if (!port) return 0;
    CurrentScope scope;
    if (BindBackBufferScope(scope) && port->lastWindow) ClearWindow(port->lastWindow);
    port->kind = 0;
    port->program.reset();
    ports_[portIndex].reset();
    cpuTables_[portIndex].reset();
    ForgetLentView(portIndex);
    return 1;
}

BOOL D3D9Renderer::SetTransform(LONG transform) {
    if (transform == transform_) return 1;
    transform_ = transform;
    // Transform 3 takes row 2 of the table. Other numbers are remembered but leave the coordinates
    // alone. The processor path needs no quad: GeometryFor copies the coordinates, so the next
    // display asks for a matching table.
    if (transform >= 1 && transform <= 6)
        for (int i = 0; i < 8; ++i) texCoords_[i] = kTransforms[transform - 1][i];
    CurrentScope scope;
    if (!BindBackBufferScope(scope)) return 0;  // takes effect when the device is made
    return MakeQuad() ? 1 : 0;
}

LONG D3D9Renderer::SnapShot(const char *fileName, LONG bmp) {
    snapshotFormat_ = bmp;
    CurrentScope scope;
    if (!fileName || !BindBackBufferScope(scope)) return 0;
    // A picture drawn on the processor is not in the back buffer yet and would be missing from the
    // file.
    SyncBackBuffer();
    return device_->SaveBackBuffer(fileName, bmp != 0) ? 1 : 0;
}

// ---------------------------------------------------------------- overlays

BOOL D3D9Renderer::DrawOverlay(const float *points, size_t count, const DWORD *colour, DWORD width) {
    // Takes count points as x, y pairs. Inside a callback the line is only queued, for Display to
    // draw after the callback returns; outside one it goes onto the back buffer at once and is not
    // presented here.
    if (!device_) return 0;
    const float lineWidth = width == 0 ? 2.0f : float(width);
    const uint32_t argb = OverlayColour(colour);
    if (callbackDepth_ > 0) {
        // Must come before the insert, as the list's size is where this line's points will start:
        // after one two-point line the next starts at 4. An index is kept rather than a pointer
        // because the list may move as it grows.
        pendingLines_.push_back(PendingLine{pendingPoints_.size(), count, lineWidth, argb});
        pendingPoints_.insert(pendingPoints_.end(), points, points + count * 2);
        return 1;
    }
    CurrentScope scope;
    if (!BindBackBufferScope(scope)) return 0;
    SyncBackBuffer();
    return device_->DrawLineStrip(points, count, lineWidth, argb) ? 1 : 0;
}

BOOL D3D9Renderer::DrawLine(const GLM_POINT *start, const GLM_POINT *end, const DWORD *colour, DWORD width) {
    if (!start || !end) return 0;
    const float points[4] = {float(start->x), float(start->y), float(end->x), float(end->y)};
    return DrawOverlay(points, 2, colour, width);
}

BOOL D3D9Renderer::DrawRect(const GLM_AREA *rect, const DWORD *colour, DWORD width) {
    if (!rect) return 0;
    const float x = float(rect->x), y = float(rect->y);
    // Summed in 64 bits, as x + width may exceed 32.
    const float r = float(int64_t(rect->x) + rect->width), b = float(int64_t(rect->y) + rect->height);
    // The first corner is repeated as the fifth point to close the strip.
    const float points[10] = {x, y, r, y, r, b, x, b, x, y};
    return DrawOverlay(points, 5, colour, width);
}

BOOL D3D9Renderer::DrawCircle(const GLM_POINT *centre, LONG radiusX, LONG radiusY, const DWORD *colour,
                              DWORD width) {
    if (!centre) return 0;
    float points[41 * 2];
    // Runs to 40 inclusive, so the last point falls on the first again. With centre (100, 100) and
    // both radii 50, i = 0 gives (150, 100) and i = 10 gives (100, 150).
    for (int i = 0; i <= 40; ++i) {
        points[i * 2] = float(double(centre->x) + double(radiusX) * std::cos(i * kEllipseStep));
        points[i * 2 + 1] = float(double(centre->y) + double(radiusY) * std::sin(i * kEllipseStep));
    }
    return DrawOverlay(points, 41, colour, width);
}

// ---------------------------------------------------------------- fisheye updates

BOOL D3D9Renderer::FEC_UpDatePTZPosition(LONG portIndex, float x, float y) {
    RenderPort *port = FindPort(portIndex);
    if (!port || !IsPtzKind(port->kind)) return 0;
    PtzDirection d;
    if (!PtzCandidate(port->kind, x, y, &d)) return 0;
    // Tested at the port's current zoom. The four values are stored only after both checks pass,
    // so a refused position leaves the old direction whole.
    if (!EdgeTest(port->kind, d, port->fZoom, x, y)) return 0;
    port->fHAngleCos = d.hCos;
    port->fHAngleSin = d.hSin;
    port->fVAngleCos = d.vCos;
    port->fVAngleSin = d.vSin;
    return 1;
}

BOOL D3D9Renderer::FEC_UpDateRangeParam(LONG portIndex, float x) {
    RenderPort *port = FindPort(portIndex);
    if (!port || !IsPtzKind(port->kind)) return 0;
    return ZoomFromRange(x, &port->fZoom) ? 1 : 0;
}

BOOL D3D9Renderer::FEC_UpDateWideScanAngle(LONG portIndex, float angle) {
    RenderPort *port = FindPort(portIndex);
    // NaN and infinity are refused before they can reach the shader constant or the table's
    // geometry.
    if (!port || !IsPanoramaKind(port->kind) || !std::isfinite(angle)) return 0;
    port->fAngle = angle;
    return 1;
}

BOOL D3D9Renderer::FEC_UpDateCircyeParam(float left, float right, float top, float bottom) {
    // Port 0 holds the circle for all ports. Init replaces that port, so the circle has to be set
    // again afterwards; without port 0 the values are dropped and the call still returns 1.
    if (RenderPort *main = ports_[0].get()) {
        main->fRX1 = left;
        main->fRX2 = right;
        main->fRY1 = top;
        main->fRY2 = bottom;
    }
    return 1;
}

}  // namespace glimra
