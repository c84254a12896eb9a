// Shared pieces of the device ability tests: one query through the
// dispatcher, element texts at a path (every match), and a template package
// in a private folder whose device list maps device types to templates.
#ifndef DEVICE_ABILITY_TEST_UTIL_H
#define DEVICE_ABILITY_TEST_UTIL_H

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "AbilityTestUtil.h"
#include "ability/AbilityAnalyze.h"

namespace devabilitytest {

using abilitytest::AttributeAt;
using abilitytest::Record;
using abilitytest::TempDir;
using abilitytest::TextAt;

struct Answer {
    int32_t result;
    std::string text;
    bool untouched;
};

struct Query {
    uint32_t type;
    int32_t reason;
    const char *device = nullptr;
    const char *condition = nullptr;
    uint32_t size = 65536;
    bool structFormat = false;
    uint32_t deviceLength = 0;
};

inline Answer Ask(const DeviceConfigRecord &record, const Query &q) {
    std::vector<char> out(q.size, 'Q');
    AbilityQueryParam p;
    memset(&p, 0, sizeof p);
    p.dwAbilityType = q.type;
    p.nReason = q.reason;
    p.pDeviceAnswer = q.device;
    p.pOutput = out.data();
    p.pCondition = q.condition;
    p.byStructFormat = q.structFormat ? 1 : 0;
    p.dwDeviceAnswerLen = q.deviceLength;
    p.dwOutputSize = q.size;
    Answer a;
    a.result = AbilityAnalyze_GetAbility(record, p);
    a.untouched = std::string(out.begin(), out.end()) == std::string(q.size, 'Q');
    a.text.assign(out.data(), strnlen(out.data(), q.size));
    return a;
}

inline void Collect(const TiXmlElement *e, const std::vector<std::string> &steps, size_t i,
                    std::vector<std::string> *out) {
    if (!e || steps[i] != e->Value()) return;
    if (i + 1 == steps.size()) {
        out->push_back(e->GetText() ? e->GetText() : "");
        return;
    }
    for (const TiXmlElement *c = e->FirstChildElement(); c; c = c->NextSiblingElement()) Collect(c, steps, i + 1, out);
}

// The texts of every element at `path` ("A/B/C" from the root), in document order.
inline std::vector<std::string> Texts(const std::string &xml, const std::string &path) {
    std::vector<std::string> steps;
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        steps.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    std::vector<std::string> out;
    Collect(doc.RootElement(), steps, 0, &out);
    return out;
}

inline size_t Count(const std::string &xml, const std::string &path) { return Texts(xml, path).size(); }

using Strings = std::vector<std::string>;

// A package with these device types: 1 a generic template ("DEFAULT"),
// 2 a model template, 3 a template without chapters, 4 a template missing
// from the package; every other type has no template.
class TemplatePackage : public ::testing::Test {
protected:
    void Build(const std::string &chapters) {
        m_dir.AddMember("DeviceList.xml",
                        "<DeviceList><G t=\"1\"><File>DEFAULT_Gen.xml</File></G>"
                        "<G t=\"2\"><File>Model_v31.xml</File></G>"
                        "<G t=\"3\"><File>Bare.xml</File></G>"
                        "<G t=\"4\"><File>Missing.xml</File></G></DeviceList>");
        const std::string full = "<DecviceAbility version=\"2.0\">" + chapters + "</DecviceAbility>";
        m_dir.AddMember("DEFAULT_Gen.xml", full);
        m_dir.AddMember("Model_v31.xml", full);
        m_dir.AddMember("Bare.xml", "<DecviceAbility><Other/></DecviceAbility>");
        AbilityAnalyzeTestSetDirectory(m_dir.Path().c_str());
        ASSERT_TRUE(AbilityAnalyze_Init());
    }
    void TearDown() override { AbilityAnalyzeTestSetDirectory(nullptr); }

    static DeviceConfigRecord Device(uint8_t type) { return Record(type, 0x03010000, "", 4); }

    TempDir m_dir;
};

}  // namespace devabilitytest

#endif  // DEVICE_ABILITY_TEST_UTIL_H
