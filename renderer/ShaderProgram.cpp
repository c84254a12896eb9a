/*
 * Turns a frame format and a view kind into a GL program with its sampler units and constant
 * locations. Prepare has the program compiled into the process-wide cache if it is not there yet,
 * then MakeOnDevice builds the device's own object from the cache entry. Rebind repeats just that
 * second step after a device change. Apply makes the program current, so it comes before
 * SetConstant, which passes a location but no program.
 */
#include "ShaderProgram.h"

#include <mutex>
#include <string>

namespace glimra {

const char *const kConstantNames[kConstantCount] = {"fHAngleCos", "fHAngleSin", "fVAngleCos", "fVAngleSin",
                                                    "fZoom",      "fAngle",     "fRX1",       "fRX2",
                                                    "fRY1",       "fRY2"};

int ShaderProgram::Prepare(vvgpu::GpuDevice *device, int planeCount, uint32_t frameFormat, int32_t viewKind) {
    vvgpu::ProgramCache &cache = vvgpu::ProgramCache::Instance();
    // Recursive because MakeOnDevice takes the same lock again on this thread.
    std::lock_guard<std::recursive_mutex> guard(cache.Lock());
    if (!device || frameFormat == 0) return 0;
    device_ = device;
    planeCount_ = planeCount;
    frameFormat_ = frameFormat;
    viewKind_ = viewKind;
    if (prepared_) return 1;

    const ProgramId id = ChooseProgram(frameFormat, viewKind);
    if (id == ProgramId::None) return 0;
    if (!cache.Find(ProgramKey(id))) {
        std::string log;
        if (!cache.Compile(ProgramKey(id), ProgramText(id), &log)) return 0;
    }
    if (!MakeOnDevice()) return 0;
    prepared_ = true;
    return 1;
}

bool ShaderProgram::MakeOnDevice() {
    vvgpu::ProgramCache &cache = vvgpu::ProgramCache::Instance();
    std::lock_guard<std::recursive_mutex> guard(cache.Lock());
    const vvgpu::ProgramCache::Entry *entry = cache.Find(ProgramKey(ChooseProgram(frameFormat_, viewKind_)));
    if (!entry) return false;
    program_ = vvgpu::GpuProgram::Create(*entry);
    deviceSerial_ = device_->Serial();
    if (!program_) return false;
    program_->Use();
    for (int &s : samplers_) s = -1;
    for (int &c : constants_) c = -1;
    for (int i = 0; i < planeCount_ && i < 16; ++i) {
        const std::string name = "Samp" + std::to_string(i);
        const GLint location = program_->Constant(name.c_str());
        if (location < 0) continue;
        vvgpu::GpuProgram::SetSampler(location, i);  // plane i on texture unit i
        samplers_[i] = i;
    }
    const bool direction = viewKind_ >= 1 && viewKind_ <= 3;
    const bool angle = viewKind_ >= 4 && viewKind_ <= 7;
    for (int i = 0; i < kConstantCount; ++i) {
        // Kind 2 looks up indices 0 to 4 and 6 to 9, kind 5 looks up 5 to 9. The rest stay -1, a
        // location GL ignores when a value is set.
        const bool wanted = (i <= kZoom && direction) || (i == kAngle && angle) || i >= kRX1;
        if (wanted) constants_[i] = program_->Constant(kConstantNames[i]);
    }
    glUseProgram(0);
    return true;
}

int ShaderProgram::Rebind(vvgpu::GpuDevice *device) {
    // The serial tells devices apart. After ReleaseDeviceObject there is no program, so the next
    // call builds one even on the same device. A null device counts as success and changes
    // nothing.
    if (!device || (program_ && device->Serial() == deviceSerial_)) return 1;
    device_ = device;
    program_.reset();
    if (!MakeOnDevice()) {
        // Lets a later Prepare run in full instead of returning early.
        prepared_ = false;
        return 0;
    }
    return 1;
}

void ShaderProgram::Apply(const vvgpu::GpuTexture *const *planes) {
    if (!program_) return;
    program_->Use();
    for (int i = 0; i < planeCount_ && i < 16; ++i) {
        if (planes[i] && prepared_ && samplers_[i] >= 0) vvgpu::GpuDevice::BindTexture(samplers_[i], planes[i]);
    }
}

int ShaderProgram::SetConstant(float value, int index) {
    if (program_ && device_ && index >= 0 && index < 16) vvgpu::GpuProgram::SetFloat(constants_[index], value);
    return 1;
}

}  // namespace glimra
