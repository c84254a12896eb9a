// Packs the ability templates into a zip file:
//   xmlpack OUT.zip SOURCE_DIR
// Every *.xml file directly in SOURCE_DIR becomes a member of the same name.
// Every folder NAME in SOURCE_DIR becomes the member NAME.xml: the *.xml
// files of the folder, in file-name order, inside one DecviceAbility root.
// Members are written in name order with fixed dates, so the same sources
// give the same package.
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <zip.h>

namespace fs = std::filesystem;

namespace {

bool ReadFile(const fs::path &path, std::string *out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    *out = text.str();
    return true;
}

std::vector<fs::path> SortedEntries(const fs::path &dir) {
    std::vector<fs::path> entries;
    for (const fs::directory_entry &e : fs::directory_iterator(dir)) entries.push_back(e.path());
    std::sort(entries.begin(), entries.end());
    return entries;
}

bool AddMember(zipFile zip, const std::string &name, const std::string &content) {
    zip_fileinfo info;
    memset(&info, 0, sizeof info);
    info.tmz_date.tm_year = 2000;
    info.tmz_date.tm_mday = 1;
    if (zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_DEFAULT_COMPRESSION) != ZIP_OK)
        return false;
    const bool written = zipWriteInFileInZip(zip, content.data(), (unsigned)content.size()) == ZIP_OK;
    return zipCloseFileInZip(zip) == ZIP_OK && written;
}

// The member of a folder: its chapter files inside the template root.
bool FolderMember(const fs::path &dir, std::string *content) {
    *content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DecviceAbility version=\"2.0\">\n";
    for (const fs::path &part : SortedEntries(dir)) {
        if (part.extension() != ".xml" || !fs::is_regular_file(part)) continue;
        std::string text;
        if (!ReadFile(part, &text)) {
            fprintf(stderr, "xmlpack: cannot read %s\n", part.c_str());
            return false;
        }
        *content += text;
        if (!text.empty() && text.back() != '\n') *content += '\n';
    }
    *content += "</DecviceAbility>\n";
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: xmlpack OUT.zip SOURCE_DIR\n");
        return 2;
    }
    const fs::path out = argv[1];
    const fs::path source = argv[2];
    std::error_code error;
    if (!fs::is_directory(source, error)) {
        fprintf(stderr, "xmlpack: %s is not a folder\n", source.c_str());
        return 1;
    }
    const fs::path partial = out.string() + ".part";
    zipFile zip = zipOpen(partial.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        fprintf(stderr, "xmlpack: cannot create %s\n", partial.c_str());
        return 1;
    }
    bool ok = true;
    for (const fs::path &entry : SortedEntries(source)) {
        std::string name, content;
        if (fs::is_directory(entry)) {
            name = entry.filename().string() + ".xml";
            ok = FolderMember(entry, &content);
        } else if (entry.extension() == ".xml") {
            name = entry.filename().string();
            ok = ReadFile(entry, &content);
        } else {
            continue;
        }
        if (ok && !AddMember(zip, name, content)) {
            fprintf(stderr, "xmlpack: cannot add %s\n", name.c_str());
            ok = false;
        }
        if (!ok) break;
    }
    if (zipClose(zip, nullptr) != ZIP_OK) ok = false;
    if (ok) fs::rename(partial, out, error);
    if (!ok || error) {
        fs::remove(partial, error);
        fprintf(stderr, "xmlpack: packing %s failed\n", out.c_str());
        return 1;
    }
    return 0;
}
