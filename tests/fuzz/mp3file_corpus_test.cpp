#include "mp3file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> filesIn(const fs::path &dir)
{
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.is_regular_file() && e.path().filename().string().front() != '.')
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

void replay(const fs::path &dir)
{
    const auto files = filesIn(dir);
    ASSERT_FALSE(files.empty()) << dir;
    for (const fs::path &file : files) {
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in) << file;
        const std::vector<std::uint8_t> bytes { std::istreambuf_iterator<char>(in), {} };
        for (const auto &problem : tarvelo::fuzz::checkMp3File(bytes))
            ADD_FAILURE() << file.filename() << ": " << problem;
    }
}

} // namespace

// Every seed of the fuzz target passes the checks the fuzzer applies to what it makes.
TEST(Mp3FileFuzzTarget, SeedCorpusPasses)
{
    replay(TARVELO_FUZZ_CORPUS);
}

// So do the decoder's fixtures: longer files, a big ID3v2 tag, text, a picture, noise.
TEST(Mp3FileFuzzTarget, FixturesPass)
{
    replay(TARVELO_FIXTURE_DIR);
}
