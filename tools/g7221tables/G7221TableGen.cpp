// Build-time generator of the wideband codec's constant tables. Reads table
// files (a "# title -- dims AxB -- role" line, then whitespace-separated
// integers in row-major order) and writes a header of declarations and a
// source file of definitions, one array per file, named after the file.
//
// Usage: G7221TableGen <header out> <source out> <table file>...
#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Table {
    std::string name;
    std::vector<long> dims;
    std::vector<long> values;
    bool isUnsigned;
};

[[noreturn]] void Fail(const std::string &file, const std::string &why) {
    fprintf(stderr, "G7221TableGen: %s: %s\n", file.c_str(), why.c_str());
    exit(1);
}

Table Read(const std::string &path) {
    std::ifstream in(path);
    if (!in) Fail(path, "cannot open");
    Table t;
    size_t slash = path.find_last_of('/');
    std::string base = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (base.size() < 5 || base.substr(base.size() - 4) != ".txt") Fail(path, "not a .txt file");
    t.name = base.substr(0, base.size() - 4);
    for (char c : t.name) {
        if (!(isalnum((unsigned char)c) || c == '_')) Fail(path, "file name is not an identifier");
    }
    t.isUnsigned = t.name == "envelope_codes" || t.name.rfind("vq_codes_", 0) == 0;

    std::string header;
    std::getline(in, header);
    if (header.rfind("# ", 0) != 0) Fail(path, "first line is not a comment");
    size_t at = header.find(" -- dims ");
    if (at == std::string::npos) Fail(path, "no dimensions in the first line");
    std::string dims = header.substr(at + 9);
    dims = dims.substr(0, dims.find(' '));
    std::stringstream ds(dims);
    std::string part;
    long count = 1;
    while (std::getline(ds, part, 'x')) {
        long d = strtol(part.c_str(), nullptr, 10);
        if (d <= 0 || d > 4096) Fail(path, "bad dimension " + part);
        t.dims.push_back(d);
        count *= d;
    }
    long v;
    while (in >> v) {
        long lo = t.isUnsigned ? 0 : -32768, hi = t.isUnsigned ? 65535 : 32767;
        if (v < lo || v > hi) Fail(path, "value out of 16-bit range: " + std::to_string(v));
        t.values.push_back(v);
    }
    if (!in.eof()) Fail(path, "a value is not a number");
    if ((long)t.values.size() != count) {
        Fail(path, "holds " + std::to_string(t.values.size()) + " values, dims say " + std::to_string(count));
    }
    return t;
}

std::string Declarator(const Table &t) {
    std::string s = std::string("const ") + (t.isUnsigned ? "uint16_t " : "int16_t ") + "g7221_" + t.name;
    for (long d : t.dims) s += "[" + std::to_string(d) + "]";
    return s;
}

void WriteValues(std::ostream &out, const Table &t, size_t dim, size_t &pos) {
    out << "{";
    for (long i = 0; i < t.dims[dim]; ++i) {
        if (i) out << ",";
        if (dim + 1 == t.dims.size()) {
            out << t.values[pos++];
        } else {
            WriteValues(out, t, dim + 1, pos);
        }
    }
    out << "}";
    if (dim + 1 < t.dims.size() || dim == 0) out << (dim == 0 ? "" : "\n");
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: G7221TableGen <header out> <source out> <table file>...\n");
        return 2;
    }
    std::vector<Table> tables;
    for (int i = 3; i < argc; ++i) tables.push_back(Read(argv[i]));

    std::ostringstream h;
    h << "// Generated from the codec's table files; do not edit.\n#ifndef G7221_TABLES_H\n#define G7221_TABLES_H\n\n"
      << "#include <stdint.h>\n\n";
    for (const Table &t : tables) h << "extern " << Declarator(t) << ";\n";
    h << "\n#endif  // G7221_TABLES_H\n";

    std::ostringstream c;
    c << "// Generated from the codec's table files; do not edit.\n#include \"G7221Tables.h\"\n\n";
    for (const Table &t : tables) {
        size_t pos = 0;
        c << Declarator(t) << " = ";
        WriteValues(c, t, 0, pos);
        c << ";\n\n";
    }

    for (int k = 0; k < 2; ++k) {
        std::string path = argv[1 + k];
        std::string text = k == 0 ? h.str() : c.str();
        std::ifstream old(path);
        std::stringstream oldText;
        oldText << old.rdbuf();
        if (old && oldText.str() == text) continue;  // unchanged: keep the time stamp
        std::ofstream out(path);
        out << text;
        if (!out) Fail(path, "cannot write");
    }
    return 0;
}
