// Pixel programs compiled at run time. Each program pairs the shared vertex
// stage (position in device coordinates, texture coordinate "uvCoords0") with
// a fragment text. The process-wide cache compiles each text once and keeps
// its linked binary, from which every context makes its own program object
// cheaply; constants and samplers are looked up by name.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vvgpu {

// The vertex stage of every program: attribute 0 position (device coordinates),
// attribute 1 texture coordinate, handed on as "uvCoords0".
extern const char *const kVertexStageText;

class ProgramCache {
public:
    struct Entry {
        std::string fragmentText;
        GLenum binaryFormat = 0;
        std::vector<uint8_t> binary;  // empty when the device offers no binary format
    };

    static ProgramCache &Instance();

    // The process-wide compile lock; Find and Compile take it themselves, callers
    // hold it around a find-then-compile sequence.
    std::recursive_mutex &Lock() { return mutex_; }

    const Entry *Find(const std::string &key);
    // Compiles and links the text in the current context and caches the result
    // under the key. Null on failure, with the compiler's text in *log.
    const Entry *Compile(const std::string &key, const std::string &fragmentText, std::string *log);
    // Number of successful compilations since the process started.
    int CompileCount();

private:
    std::recursive_mutex mutex_;
    std::map<std::string, std::unique_ptr<Entry>> entries_;
    int compiles_ = 0;
};

class GpuProgram {
public:
    // Makes a program object in the current context from a cache entry; null on failure.
    static std::unique_ptr<GpuProgram> Create(const ProgramCache::Entry &entry);
    ~GpuProgram();
    GpuProgram(const GpuProgram &) = delete;
    GpuProgram &operator=(const GpuProgram &) = delete;

    GLuint Id() const { return id_; }
    // Location of a constant or sampler by its name; -1 when the program has none.
    GLint Constant(const char *name) const { return glGetUniformLocation(id_, name); }
    void Use() const { glUseProgram(id_); }
    // Sets a float constant of the program in use; an absent constant (-1) is ignored.
    static void SetFloat(GLint location, float value) {
        if (location >= 0) glUniform1f(location, value);
    }
    static void SetSampler(GLint location, int unit) {
        if (location >= 0) glUniform1i(location, unit);
    }

private:
    GpuProgram() = default;
    GLuint id_ = 0;
};

}  // namespace vvgpu
