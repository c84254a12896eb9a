/*
 * Turns fragment text into linked programs and shares the result between contexts.
 * ProgramCache::Compile links once in the current context, stores the text and, where the driver
 * offers one, the linked binary, then deletes its program object. GpuProgram::Create later builds
 * an object for whichever context is current, first from the binary and otherwise by linking the
 * text again. One mutex guards the entries and the compile count.
 */
#include "GpuProgram.h"

namespace vvgpu {

const char *const kVertexStageText =
    "#version 300 es\n"
    "layout(location = 0) in vec2 aPosition;\n"
    "layout(location = 1) in vec2 aTexCoord;\n"
    "out vec2 uvCoords0;\n"
    "void main() {\n"
    "    uvCoords0 = aTexCoord;\n"
    "    gl_Position = vec4(aPosition, 0.0, 1.0);\n"
    "}\n";

namespace {

GLuint CompileShader(GLenum stage, const std::string &text, std::string *log) {
    GLuint shader = glCreateShader(stage);
    const char *src = text.c_str();
    glShaderSource(shader, 1, &src, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        if (log) {
            GLint length = 0;
            glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
            std::string text2(size_t(length > 0 ? length : 1), '\0');
            glGetShaderInfoLog(shader, GLsizei(text2.size()), nullptr, text2.data());
            *log = text2;
        }
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// Links a program from source; 0 on failure.
GLuint LinkFromText(const std::string &fragmentText, bool retrievable, std::string *log) {
    // The same log serves both stages and the link; whichever step fails first writes it, since
    // the function returns there.
    GLuint vs = CompileShader(GL_VERTEX_SHADER, kVertexStageText, log);
    if (!vs) return 0;
    GLuint fs = CompileShader(GL_FRAGMENT_SHADER, fragmentText, log);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    // The hint has to be set before linking to have an effect on the binary fetched later.
    if (retrievable) glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, GL_TRUE);
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // A deleted shader lives on while attached, so detaching first lets both be freed here; the
    // linked program no longer needs them.
    glDetachShader(program, vs);
    glDetachShader(program, fs);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        if (log) {
            GLint length = 0;
            glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
            std::string text(size_t(length > 0 ? length : 1), '\0');
            glGetProgramInfoLog(program, GLsizei(text.size()), nullptr, text.data());
            *log = text;
        }
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace

ProgramCache &ProgramCache::Instance() {
    static ProgramCache cache;
    return cache;
}

const ProgramCache::Entry *ProgramCache::Find(const std::string &key) {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : it->second.get();
}

const ProgramCache::Entry *ProgramCache::Compile(const std::string &key, const std::string &fragmentText,
                                                 std::string *log) {
    // Held through the whole compilation, so other threads wait here and in Find; the mutex is
    // recursive because callers may already hold it through Lock().
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    GLint formats = 0;
    glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &formats);
    GLuint program = LinkFromText(fragmentText, formats > 0, log);
    if (!program) return nullptr;
    auto entry = std::make_unique<Entry>();
    // The text is kept beside the binary because Create falls back on it.
    entry->fragmentText = fragmentText;
    if (formats > 0) {
        GLint length = 0;
        glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
        if (length > 0) {
            entry->binary.resize(size_t(length));
            GLsizei written = 0;
            glGetProgramBinary(program, length, &written, &entry->binaryFormat, entry->binary.data());
            // Trimmed to what the driver wrote; if that is zero, the binary counts as absent and
            // Create links from text.
            entry->binary.resize(size_t(written));
        }
    }
    glDeleteProgram(program);
    ++compiles_;
    const Entry *result = entry.get();
    // An existing entry under this key would be destroyed here along with pointers handed out for
    // it, so call Find first.
    entries_[key] = std::move(entry);
    return result;
}

int ProgramCache::CompileCount() {
    std::lock_guard<std::recursive_mutex> guard(mutex_);
    return compiles_;
}

std::unique_ptr<GpuProgram> GpuProgram::Create(const ProgramCache::Entry &entry) {
    std::unique_ptr<GpuProgram> p(new GpuProgram());
    if (!entry.binary.empty()) {
        p->id_ = glCreateProgram();
        glProgramBinary(p->id_, entry.binaryFormat, entry.binary.data(), GLsizei(entry.binary.size()));
        GLint ok = GL_FALSE;
        glGetProgramiv(p->id_, GL_LINK_STATUS, &ok);
        if (ok) return p;
        glDeleteProgram(p->id_);  // a binary the driver no longer takes: link from the text
        p->id_ = 0;
    }
    // No binary is wanted from this object and no log is kept, as the text already linked once in
    // Compile.
    p->id_ = LinkFromText(entry.fragmentText, false, nullptr);
    if (!p->id_) return nullptr;
    return p;
}

GpuProgram::~GpuProgram() {
    // The context that made the program, or one sharing with it, must be current here.
    if (id_) glDeleteProgram(id_);
}

}  // namespace vvgpu
