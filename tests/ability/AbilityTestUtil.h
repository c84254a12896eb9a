// Shared pieces of the ability tests: reading answers with TinyXML itself,
// template packages in a private folder, and the device record.
#ifndef ABILITY_TEST_UTIL_H
#define ABILITY_TEST_UTIL_H

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ability/DeviceConfigRecord.h"

namespace abilitytest {

// The text of the element at `path` ("A/B/C", from the root element, first
// match per step) in `xml`; "<absent>" when a step is missing.
inline std::string TextAt(const std::string &xml, const std::string &path) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    TiXmlElement *e = doc.RootElement();
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        const std::string step = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (start == 0) {
            if (!e || step != e->Value()) return "<absent>";
        } else {
            e = e->FirstChildElement(step.c_str());
            if (!e) return "<absent>";
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    const char *text = e->GetText();
    return text ? text : "";
}

inline std::string AttributeAt(const std::string &xml, const char *name) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    const char *value = doc.RootElement() ? doc.RootElement()->Attribute(name) : nullptr;
    return value ? value : "<absent>";
}

// A private folder that is removed afterwards.
class TempDir {
public:
    TempDir() {
        char tmpl[] = "/tmp/ability-test-XXXXXX";
        if (mkdtemp(tmpl)) m_path = tmpl;
    }
    ~TempDir() {
        if (!m_path.empty()) {
            const std::string cmd = "rm -rf '" + m_path + "'";
            if (system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << m_path;
        }
    }
    const std::string &Path() const { return m_path; }

    // Adds a member (a relative path, folders allowed) to LocalXml.zip here.
    void AddMember(const std::string &name, const std::string &content) {
        const std::string file = m_path + "/src/" + name;
        const std::string mk = "mkdir -p \"$(dirname '" + file + "')\"";
        ASSERT_EQ(system(mk.c_str()), 0);
        std::ofstream(file, std::ios::binary) << content;
        const std::string cmd = "cd '" + m_path + "/src' && zip -q ../LocalXml.zip '" + name + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }

private:
    std::string m_path;
};

// A device record with the fields the ability builders read.
inline DeviceConfigRecord Record(uint8_t type, uint32_t version, const char *serial = "", uint8_t channels = 0,
                                 uint8_t disks = 0, uint32_t buildDate = 0, uint16_t wideType = 0) {
    DeviceConfigRecord r;
    memset(&r, 0, sizeof r);
    r.bytes[kDevRecDeviceType] = type;
    memcpy(r.bytes + kDevRecVersion, &version, 4);
    memcpy(r.bytes + kDevRecBuildDate, &buildDate, 4);
    strncpy(reinterpret_cast<char *>(r.bytes + kDevRecSerial), serial, kDevRecSerialLen);
    r.bytes[kDevRecChannelCount] = channels;
    r.bytes[kDevRecDiskCount] = disks;
    memcpy(r.bytes + kDevRecWideType, &wideType, 2);
    return r;
}

}  // namespace abilitytest

#endif  // ABILITY_TEST_UTIL_H
