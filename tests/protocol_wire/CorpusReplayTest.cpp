// Runs the fuzz entry over the committed corpus and over generated inputs, so
// that the parsers' rules are checked on every build without clang.
#include <gtest/gtest.h>

#include <stdint.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "ProtocolFuzzEntry.h"

namespace {

TEST(ProtocolCorpus, EveryCommittedInputKeepsTheRules) {
    const std::filesystem::path dir = std::filesystem::path(VV_TEST_DATA_DIR) / "protocol_corpus";
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(dir)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        ProtocolWireFuzzOne(bytes.data(), bytes.size());
        ++files;
    }
    EXPECT_GT(files, 0u) << "corpus folder " << dir << " is empty";
}

// Random bytes, and random bytes behind each header start the peers send.
TEST(ProtocolCorpus, RandomInputsKeepTheRules) {
    std::mt19937 random(20080228);
    const std::vector<std::vector<uint8_t>> starts = {
        {},
        {0xD7, 0xC9, 0xCE, 0xC4, 0x01, 0x14},
        {0xD7, 0xC9, 0xCE, 0xC4, 0x02},
        {0x00, 0x00, 0x00, 0x20, 0x63, 0x00},
        {0x00, 0x00, 0x00, 0x34, 0x5A, 0x01, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0x00, 0x10},
        {0x00, 0x00, 0x00, 0x10},
    };
    std::vector<uint8_t> input;
    for (int round = 0; round < 4000; ++round) {
        const std::vector<uint8_t> &start = starts[(size_t)round % starts.size()];
        input.assign(start.begin(), start.end());
        const size_t extra = random() % 120;
        for (size_t i = 0; i < extra; ++i) input.push_back((uint8_t)random());
        ProtocolWireFuzzOne(input.data(), input.size());
    }
}

}  // namespace
