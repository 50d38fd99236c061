// libFuzzer target: the bytes of one would-be MP3 file through the player's file path.
// Anything checkMp3File finds wrong stops the run like a crash, with the input saved.

#include "mp3file.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const auto problems = tarvelo::fuzz::checkMp3File({ data, size });
    for (const auto &p : problems)
        std::fprintf(stderr, "mp3file: %s\n", p.c_str());
    if (!problems.empty())
        std::abort();
    return 0;
}
