// Runs one fuzz target's entry (VV_FUZZ_ENTRY) over its committed corpus
// (VV_FUZZ_CORPUS) and over mutations of every input in it, so that the
// parsers' rules are checked on every build without clang. The mutations are
// drawn from a fixed seed: a failure repeats on every run.
#include <gtest/gtest.h>

#include <stdint.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

int VV_FUZZ_ENTRY(const uint8_t *data, size_t size);

namespace {

std::vector<std::vector<uint8_t>> ReadCorpus() {
    std::vector<std::filesystem::path> files;
    for (const auto &entry : std::filesystem::directory_iterator(VV_FUZZ_CORPUS)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    std::vector<std::vector<uint8_t>> inputs;
    for (const auto &path : files) {
        std::ifstream in(path, std::ios::binary);
        inputs.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    return inputs;
}

// Calls the entry on a copy held in a buffer of exactly the input's size, so
// that AddressSanitizer sees any read past the end.
void RunOne(const std::vector<uint8_t> &input) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[input.size() ? input.size() : 1]);
    std::copy(input.begin(), input.end(), exact.get());
    VV_FUZZ_ENTRY(exact.get(), input.size());
}

TEST(FuzzCorpus, EveryCommittedInputKeepsTheRules) {
    const auto inputs = ReadCorpus();
    ASSERT_FALSE(inputs.empty()) << "corpus folder " << VV_FUZZ_CORPUS << " is empty";
    for (size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE(i);
        RunOne(inputs[i]);
    }
}

// Byte flips, overwrites, cuts, insertions and splices of committed inputs.
TEST(FuzzCorpus, MutatedInputsKeepTheRules) {
    const auto inputs = ReadCorpus();
    ASSERT_FALSE(inputs.empty());
    std::mt19937 random(20260101);
    const int rounds = (int)std::max<size_t>(2000, inputs.size() * 200);
    std::vector<uint8_t> input;
    for (int round = 0; round < rounds; ++round) {
        input = inputs[random() % inputs.size()];
        const int edits = 1 + (int)(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = input.empty() ? 0 : random() % (input.size() + 1);
            switch (random() % 6) {
                case 0:
                    if (at < input.size()) input[at] ^= (uint8_t)(1u << (random() % 8));
                    break;
                case 1:
                    if (at < input.size()) input[at] = (uint8_t)random();
                    break;
                case 2:
                    input.resize(at);
                    break;
                case 3:
                    input.insert(input.begin() + (long)at, (uint8_t)random());
                    break;
                case 4: {
                    static const uint8_t kEdges[] = {0x00, 0x7F, 0x80, 0xFF, '\r', '\n', ' ', ':', ';', '='};
                    if (at < input.size()) input[at] = kEdges[random() % sizeof(kEdges)];
                    break;
                }
                default: {
                    const auto &other = inputs[random() % inputs.size()];
                    if (other.empty()) break;
                    const size_t from = random() % other.size();
                    const size_t count = std::min<size_t>(other.size() - from, 1 + random() % 64);
                    input.insert(input.begin() + (long)at, other.begin() + (long)from,
                                 other.begin() + (long)(from + count));
                    break;
                }
            }
        }
        RunOne(input);
    }
}

}  // namespace
