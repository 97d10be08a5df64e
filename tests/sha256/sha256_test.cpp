// SHA-256: the published test vectors, every way of cutting the input into
// pieces, and the lengths around the padding's block boundary against
// sha256sum when it is installed.
#include "lib/sha256/sha256.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

// Feeds the data to one Sha256 state in consecutive pieces and returns the digest as hex. The
// piece must not be 0, or the loop would never advance. Empty data makes no update call, so the
// result comes from init and final alone.
std::string digest_in_pieces(const std::string& data, size_t piece) {
    Sha256 s;
    sha256_init(&s);
    // The last piece is cut to what remains: 1000000 bytes in pieces of 4096 take 245 updates, the
    // last of 576 bytes.
    for (size_t at = 0; at < data.size(); at += piece)
        sha256_update(&s, data.data() + at, std::min(piece, data.size() - at));
    uint8_t d[SHA256_SIZE];
    sha256_final(&s, d);
    return sha256_hex(d);
}

TEST(Sha256, PublishedVectors) {
    struct Case {
        std::string input, hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sha256_hex_of(c.input.data(), c.input.size()), c.hex) << c.input.size();
        // Pieces that straddle the 64-byte blocks give the same digest.
        for (size_t piece :
             {size_t(1), size_t(7), size_t(63), size_t(64), size_t(65), size_t(4096)})
            EXPECT_EQ(digest_in_pieces(c.input, piece), c.hex) << c.input.size() << "/" << piece;
    }
}

TEST(Sha256, LengthsAroundTheBlockMatchSha256sum) {
    // A non-zero status means the shell finds no such command, so the test is skipped rather than
    // failed.
    if (std::system("command -v sha256sum >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "sha256sum is not installed (coreutils)";
    auto dir = std::filesystem::temp_directory_path() / ("sha256_test_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Padding adds at least 9 bytes, a marker and the 8-byte length: 55 + 9 fills one 64-byte
    // block, while 56 needs a second. 119 and 120 do the same at 128.
    for (size_t n : {55, 56, 57, 63, 64, 65, 119, 120, 128, 1000}) {
        std::string data;
        // 131 is odd, so the bytes (7, 138, 13, ...) repeat only after 256.
        for (size_t i = 0; i < n; i++) data += char((i * 131 + 7) & 0xFF);
        auto file = dir / "data";
        // The temporary stream closes at the end of this statement, so the bytes are on file
        // before sha256sum reads them.
        std::ofstream(file, std::ios::binary) << data;
        std::string cmd = "sha256sum '" + file.string() + "' > '" + (dir / "sum").string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        std::ifstream in(dir / "sum");
        std::string hex;
        in >> hex;
        EXPECT_EQ(sha256_hex_of(data.data(), data.size()), hex) << n;
    }
    std::filesystem::remove_all(dir);
}

} // namespace
