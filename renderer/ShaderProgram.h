// A port's pixel program on one device: made from the process-wide cache
// (compiled there on first use under the compile lock), with its constants and
// samplers looked up by name.
#pragma once

#include "GpuDevice.h"
#include "ShaderSource.h"

#include <cstdint>
#include <memory>

namespace glimra {

// Constant indices, in the order of their names.
enum ConstantIndex {
    kHAngleCos = 0,
    kHAngleSin,
    kVAngleCos,
    kVAngleSin,
    kZoom,
    kAngle,
    kRX1,
    kRX2,
    kRY1,
    kRY2,
    kConstantCount
};
extern const char *const kConstantNames[kConstantCount];

class ShaderProgram {
public:
    ShaderProgram() = default;
    ShaderProgram(const ShaderProgram &) = delete;
    ShaderProgram &operator=(const ShaderProgram &) = delete;

    // 1 when the program is ready on the device, 0 otherwise (no device, format
    // 0, no program for the format, compilation or creation failed).
    int Prepare(vvgpu::GpuDevice *device, int planeCount, uint32_t frameFormat, int32_t viewKind);
    // Makes the program anew on a device that replaced the program's own; 1, or 0 on failure.
    int Rebind(vvgpu::GpuDevice *device);
    // Drops the program object of a device that is going away; Rebind makes it anew.
    void ReleaseDeviceObject() {
        program_.reset();
        deviceSerial_ = 0;
    }
    // Uses the program and binds the plane textures to their samplers.
    void Apply(const vvgpu::GpuTexture *const *planes);
    // Sets a float constant by index; always 1.
    int SetConstant(float value, int index);

    bool Prepared() const { return prepared_; }
    ProgramId Program() const { return ChooseProgram(frameFormat_, viewKind_); }

private:
    bool MakeOnDevice();

    int planeCount_ = 0;
    uint32_t frameFormat_ = 0;
    int32_t viewKind_ = 0;
    vvgpu::GpuDevice *device_ = nullptr;
    uint64_t deviceSerial_ = 0;
    std::unique_ptr<vvgpu::GpuProgram> program_;
    int samplers_[16] = {};      // texture unit of each plane's sampler, -1 when absent
    int constants_[16] = {};     // constant locations, -1 when absent
    bool prepared_ = false;
};

}  // namespace glimra
